#!/usr/bin/env bash
# Checks the layout of the tracked sources: C++ with clang-format (the style
# of .clang-format; clang-format 14, Debian's clang-format-14, is what the
# check is made for: other versions lay some constructs out differently)
# and Rust with rustfmt (rustfmt.toml).
#
# Usage: scripts/check-format.sh [--diff] [--fix]
#   --diff  print what would change in each file, not only its name
#   --fix   rewrite the files in place instead of checking them
#
# Left out, by the lists below:
#   - generated tables, which their generators lay out (regenerate them
#     instead of formatting them);
#   - the compiler-driven cases of tests/ui: their expected files pin
#     line:column positions (fail/*.stderr, log/*.log), the text of the
#     expansion (expand/*.expanded), or nest deeper than rustfmt can go
#     (deep/), so moving a token there changes what the test checks;
#   - the crates of tests/routes, whose expected files pin line:column
#     positions too, and some of whose files do not parse on purpose.
# CLANG_FORMAT and RUSTFMT choose other programs.
set -euo pipefail
cd "$(dirname "$0")/.."

CPP_GENERATED=(
  platform/regex/unicode_tables.cpp  # platform/regex/gen_unicode_tables.py
  platform/tokens/unicode_tables.cpp  # platform/tokens/gen_xid_tables.py
)
RUST_EXCLUDED_DIRS=(
  tests/ui/
  tests/routes/
)

diff_mode=0
fix=0
for arg in "$@"; do
  case "$arg" in
    --diff) diff_mode=1 ;;
    --fix) fix=1 ;;
    *) echo "usage: $0 [--diff] [--fix]" >&2; exit 2 ;;
  esac
done

clang_format="${CLANG_FORMAT:-}"
if [ -z "$clang_format" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then clang_format=$candidate; break; fi
  done
fi
if [ -z "$clang_format" ]; then
  echo "check-format: no clang-format (apt-get install clang-format-14, or set CLANG_FORMAT)" >&2
  exit 2
fi
if ! "$clang_format" --version | grep -q 'version 14\.'; then
  echo "check-format: note: $("$clang_format" --version) is not clang-format 14; its layout may differ" >&2
fi
rustfmt="${RUSTFMT:-rustfmt}"
if ! command -v "$rustfmt" >/dev/null 2>&1; then
  echo "check-format: no rustfmt (rustup component add rustfmt, or set RUSTFMT)" >&2
  exit 2
fi

mapfile -t cpp_files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc' | grep -v -x -F -f <(printf '%s\n' "${CPP_GENERATED[@]}"))
mapfile -t rust_files < <(git ls-files -- '*.rs' | grep -v -F -f <(printf '%s\n' "${RUST_EXCLUDED_DIRS[@]}"))

if [ "$fix" = 1 ]; then
  "$clang_format" -i --style=file "${cpp_files[@]}"
  # Each file on its own command line: rustfmt also formats the modules a
  # file declares, which are in the list anyway.
  "$rustfmt" --edition 2021 "${rust_files[@]}"
  echo "check-format: formatted ${#cpp_files[@]} C++ and ${#rust_files[@]} Rust files"
  exit 0
fi

bad_cpp=0
bad_cpp_lines=0
for file in "${cpp_files[@]}"; do
  if ! formatted_diff=$("$clang_format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -); then
    changed=$(tail -n +3 <<<"$formatted_diff" | grep -c '^-' || true)
    bad_cpp=$((bad_cpp + 1))
    bad_cpp_lines=$((bad_cpp_lines + changed))
    if [ "$diff_mode" = 1 ]; then printf '%s\n' "$formatted_diff"; else echo "C++: $file ($changed lines)"; fi
  fi
done

bad_rust=0
if [ "$diff_mode" = 1 ]; then
  "$rustfmt" --edition 2021 --check "${rust_files[@]}" || true
fi
rust_status=0
rust_listed=$("$rustfmt" --edition 2021 --check -l "${rust_files[@]}") || rust_status=$?
mapfile -t rust_bad_files < <(printf '%s' "$rust_listed" | xargs -r realpath --relative-to=. | sort -u)
if [ "$rust_status" != 0 ] && [ "${#rust_bad_files[@]}" = 0 ]; then
  echo "check-format: rustfmt failed (status $rust_status)" >&2
  exit 2
fi
for file in "${rust_bad_files[@]}"; do
  [ "$diff_mode" = 1 ] || echo "Rust: $file"
  bad_rust=$((bad_rust + 1))
done

echo "check-format: C++ ${bad_cpp} of ${#cpp_files[@]} files to reformat (${bad_cpp_lines} lines), Rust ${bad_rust} of ${#rust_files[@]} files"
if [ "$bad_cpp" -gt 0 ] || [ "$bad_rust" -gt 0 ]; then
  echo "check-format: scripts/check-format.sh --fix rewrites them" >&2
  exit 1
fi
