#!/bin/sh
# Packs PNG pictures into one Windows icon file, each as a PNG entry (as
# Windows Vista and later read them):
#
#   ico_from_png.sh OUT.ico SIZE:PICTURE.png...
set -eu
out=$1
shift
le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
{
  printf '\000\000\001\000'
  le16 $#
  offset=$((6 + 16 * $#))
  for entry in "$@"; do
    size=${entry%%:*} png=${entry#*:}
    bytes=$(wc -c <"$png")
    side=$((size >= 256 ? 0 : size))  # 0 stands for 256
    printf "\\$(printf %03o $side)\\$(printf %03o $side)\\000\\000"
    le16 1
    le16 32
    le32 "$bytes"
    le32 "$offset"
    offset=$((offset + bytes))
  done
  for entry in "$@"; do cat "${entry#*:}"; done
} >"$out.new"
mv "$out.new" "$out"
