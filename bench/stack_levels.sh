#!/usr/bin/env bash
# Compiles bench/stack_levels.cpp with the syntax layer in each build whose
# frames the nesting limit must fit (platform/syntax/cursor.hpp), and runs
# it: the deepest nesting each construct may reach, and the stack it takes
# there. The builds: the crate's (g++ -Og with the spare passes of
# codegen/core_build.rs, clang -O0), both at -m32 (needs g++-multilib), the
# optimised one (-O2), and the test builds (g++ -O0, ASan).
#
#   bench/stack_levels.sh [BUILD ...]     builds: gcc-og clang-o0 gcc-og-m32
#                                         clang-o0-m32 gcc-o2 gcc-o0 asan
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${TMPDIR:-/tmp}/velmor-stack-levels"
mkdir -p "$out"
spare="$(sed -n '/GCC_SPARE_PASSES: &\[&str\] = &\[/,/^\];/p' "$root/codegen/core_build.rs" | grep -o '"-f[^"]*"' | tr -d '"' | tr '\n' ' ')"
sources="$(ls "$root"/platform/base/*.cpp "$root"/platform/tokens/*.cpp "$root"/platform/syntax/*.cpp | grep -v source_map)"
builds=("$@")
[ "${#builds[@]}" -gt 0 ] || builds=(gcc-og clang-o0 gcc-og-m32 clang-o0-m32 gcc-o2 gcc-o0 asan)
for build in "${builds[@]}"; do
  case "$build" in
    gcc-og) cmd=(g++ -Og $spare) ;;
    clang-o0) cmd=(clang++ -O0) ;;
    gcc-og-m32) cmd=(g++ -m32 -Og $spare) ;;
    clang-o0-m32) cmd=(clang++ -m32 -O0) ;;
    gcc-o2) cmd=(g++ -O2) ;;
    gcc-o0) cmd=(g++ -O0) ;;
    asan) cmd=(g++ -O0 -fsanitize=address,undefined -fno-omit-frame-pointer) ;;
    *) echo "unknown build $build" >&2; exit 2 ;;
  esac
  # shellcheck disable=SC2086
  "${cmd[@]}" -std=c++20 -I"$root" $sources "$root/bench/stack_levels.cpp" -o "$out/$build" -lpthread
  echo "== $build: ${cmd[*]}"
  "$out/$build"
done
