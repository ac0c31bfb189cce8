#!/usr/bin/env bash
# An online backup of the board's store, taken while boards run, and its
# restore (see docs/board.md, Backups).
#   scripts/ops/board_backup.sh STORE BACKUP             backs STORE up into the file BACKUP
#   scripts/ops/board_backup.sh --restore BACKUP STORE   restores it into STORE, which is new
# STORE is what --db takes: an SQLite file (backed up with SQLite's online
# backup, a consistent copy while boards write), or a postgresql:// URI
# (pg_dump's custom format, one consistent snapshot; restored with
# pg_restore into an empty database).
set -euo pipefail

usage() {
  echo "usage: $0 STORE BACKUP | $0 --restore BACKUP STORE" >&2
  exit 2
}

is_postgres() { [[ "$1" == postgresql://* || "$1" == postgres://* ]]; }

# SQLite's dot-commands take a quoted file name; a quote in it would end it.
sqlite_name() {
  [[ "$1" != *\"* ]] || { echo "board_backup: no double quotes in a file name: $1" >&2; exit 2; }
}

if [ "${1:-}" = "--restore" ]; then
  [ $# -eq 3 ] || usage
  backup=$2 store=$3
  [ -f "$backup" ] || { echo "board_backup: $backup: no such backup" >&2; exit 1; }
  if is_postgres "$store"; then
    pg_restore --exit-on-error --no-owner --dbname="$store" "$backup"
  else
    [ ! -e "$store" ] || { echo "board_backup: $store exists; restore into a new file" >&2; exit 1; }
    sqlite_name "$backup"
    sqlite3 "$store" ".restore \"$backup\""
  fi
  echo "board_backup: restored $backup into $store"
  exit 0
fi

[ $# -eq 2 ] || usage
store=$1 backup=$2
tmp="$backup.partial"
if is_postgres "$store"; then
  pg_dump --format=custom --no-owner --file="$tmp" "$store"
else
  [ -f "$store" ] || { echo "board_backup: $store: no such store" >&2; exit 1; }
  sqlite_name "$tmp"
  sqlite3 "$store" ".timeout 10000" ".backup \"$tmp\""
fi
# Whole or not at all: a backup cut off midway never takes the name.
mv -f "$tmp" "$backup"
echo "board_backup: $store backed up into $backup"
