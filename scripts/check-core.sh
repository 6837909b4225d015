#!/usr/bin/env bash
# Compiles the C++ core the way no build of it does, with every compiler at
# hand (g++ and clang++ by default; VELMOR_CHECK_CXX="a b" chooses):
#  - each file with -std=c++20 -pedantic-errors, so that extensions show;
#  - the whole core as one translation unit: build.rs compiles it as unity
#    units whose partition depends on NUM_JOBS, so file-local names that
#    clash would otherwise show at one -j only.
# Syntax and semantics only (-fsyntax-only): no objects are written.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/jobs.sh
mapfile -t sources < <(find platform router/src codegen/src -name '*.cpp' | LC_ALL=C sort)
unit=$(mktemp --suffix=.cpp)
trap 'rm -f "$unit"' EXIT
for src in "${sources[@]}"; do printf '#include "%s"\n' "$src"; done > "$unit"

status=0
for cxx in ${VELMOR_CHECK_CXX:-g++ clang++}; do
  if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "error: $cxx is not installed" >&2
    status=1
    continue
  fi
  flags=(-std=c++20 -fsyntax-only -I.)
  failed=0
  printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$jobs" sh -c '"$0" -std=c++20 -fsyntax-only -I. -pedantic-errors "$1"' "$cxx" || failed=1
  "$cxx" "${flags[@]}" -I"$PWD" "$unit" || failed=1
  if [ "$failed" -ne 0 ]; then
    echo "error: the core does not compile as portable C++20 (-pedantic-errors) or as one unit with $cxx" >&2
    status=1
  else
    echo "core: ${#sources[@]} files pedantic C++20 and as one unit with $cxx"
  fi
done
exit "$status"
