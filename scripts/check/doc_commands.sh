#!/usr/bin/env bash
# Runs the command blocks of the README and the docs marked with the line
# "<!-- test.sh runs this block -->", as written, each from the top of a
# fresh copy of the tree after ./play.sh: what a newcomer who copies them
# gets. The blocks of one file run in order in the same copy.
#   scripts/check/doc_commands.sh [FILE.md ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
files=("$@")
[ ${#files[@]} -eq 0 ] && files=(README.md docs/*.md)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
# The tree as it stands, without the builds and what git ignores.
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$copy"
export HOME="$copy/.home" XDG_CONFIG_HOME="$copy/.home/config" XDG_DATA_HOME="$copy/.home/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
(cd "$copy" && ./play.sh --version >/dev/null)
failed=0 ran=0
for file in "${files[@]}"; do
  # Each marked block as one record: its first line number, then its lines.
  while IFS= read -r -d '' block; do
    line=${block%%$'\n'*}
    commands=${block#*$'\n'}
    ran=$((ran + 1))
    if out=$(cd "$copy" && timeout 120 bash -euo pipefail -c "$commands" 2>&1); then
      echo "ok    $file:$line"
    else
      failed=$((failed + 1))
      echo "FAIL  $file:$line"
      printf '%s\n' "$commands" | sed 's/^/      $ /'
      printf '%s\n' "$out" | tail -20 | sed 's/^/      /'
    fi
  done < <(awk '
    /^<!-- test\.sh runs this block -->$/ { marked = 1; next }
    marked && /^```/ { if (inside) { printf "%s", text; printf "%c", 0; inside = 0; marked = 0 }
                       else { inside = 1; text = (NR + 1) "\n" } next }
    inside { text = text $0 "\n"; next }
    { marked = 0 }' "$file")
done
if [ "$ran" -eq 0 ]; then
  echo "doc_commands.sh: no marked block in ${files[*]}" >&2
  exit 1
fi
[ "$failed" -eq 0 ] && echo "all $ran marked command blocks ran" || { echo "$failed of $ran marked command blocks failed"; exit 1; }
