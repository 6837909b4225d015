#!/usr/bin/env bash
# Corpus check of the syntax layer: every .rs file of a set of large
# general-purpose crates must parse item by item with `velmor-syntax --deep`
# and print back token for token, span for span.
#
# The crates come from Debian's packages (installed by .ci/run):
#   librust-syn-dev librust-regex-syntax-dev librust-serde-dev librust-regex-dev
#   librust-tokio-dev librust-nom-dev librust-itertools-dev librust-hashbrown-dev
#   librust-serde-json-dev librust-chrono-dev
#
# usage: run.sh [PATH-TO-velmor-syntax]
# Files listed in excluded.txt (crate/path, with the reason) are skipped.
# With VELMOR_CORPUS=1 a missing crate is a failure; otherwise the check
# runs over the crates that are installed and is skipped when none is.
set -u

here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:-${VELMOR_SYNTAX:-}}"
if [ -z "$tool" ]; then
  for candidate in "$here/../../build/syntax/velmor-syntax" "$here/../../build/dev/velmor-syntax" \
                   "$here/../../build/release/velmor-syntax"; do
    if [ -x "$candidate" ]; then tool="$candidate"; break; fi
  done
fi
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
  echo "corpus: velmor-syntax not found (pass its path)" >&2
  exit 2
fi

registry="${VELMOR_CARGO_REGISTRY:-/usr/share/cargo/registry}"
crates="syn regex-syntax serde regex tokio nom itertools hashbrown serde_json chrono"

list="$(mktemp)"
trap 'rm -f "$list"' EXIT
missing=""
found=0
excluded=0
for crate in $crates; do
  dir="$(ls -d "$registry/$crate"-[0-9]* 2>/dev/null | sort -V | tail -n 1)"
  if [ -z "$dir" ]; then
    missing="$missing $crate"
    continue
  fi
  found=$((found + 1))
  while IFS= read -r file; do
    rel="$crate/${file#"$dir"/}"
    if grep -q -x -F -e "$rel" <(sed -e 's/[[:space:]]*#.*$//' -e '/^$/d' "$here/excluded.txt"); then
      excluded=$((excluded + 1))
      continue
    fi
    printf '%s\n' "$file" >> "$list"
  done < <(find "$dir" -name '*.rs' -type f | sort)
done

if [ -n "$missing" ]; then
  if [ "${VELMOR_CORPUS:-0}" = "1" ]; then
    echo "corpus: FAILED: crates missing from $registry:$missing" >&2
    exit 1
  fi
  if [ "$found" -eq 0 ]; then
    echo "corpus: skipped: none of the corpus crates is installed (set VELMOR_CORPUS=1 to require them)"
    exit 0
  fi
  echo "corpus: note: not installed:$missing"
fi

out="$(xargs -d '\n' "$tool" --deep --quiet < "$list")"
status=$?
printf '%s\n' "$out" | grep -v '^files: ' | head -n 50
files="$(wc -l < "$list")"
rejected="$(printf '%s\n' "$out" | grep -c -v '^files: ' || true)"
items="$(printf '%s\n' "$out" | sed -n 's/^files: .*items: \([0-9]*\).*/\1/p' | awk '{s += $1} END {print s + 0}')"
echo "corpus: crates: $found, files: $files, excluded: $excluded, items: $items, rejected: $rejected"
if [ "$status" -ne 0 ] || [ "$rejected" -ne 0 ]; then
  echo "corpus: FAILED"
  exit 1
fi
echo "corpus: ok"
