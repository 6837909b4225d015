#!/usr/bin/env bash
# Builds bench/expand.cpp the way a user's build compiles the core (g++ with
# -Og and the spare-pass list of codegen/build.rs), and with -O2, and runs
# both (the in-process cost of one expansion).
#
# usage: bench/expand.sh [ROOT] [benchmark flags...]   (ROOT: a checkout, default this one)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=$here
if [ $# -gt 0 ] && [ -d "$1" ]; then root=$(cd "$1" && pwd); shift; fi
spare=$(sed -n '/^const GCC_SPARE_PASSES/,/^];/p' "$root/codegen/build.rs" | grep -o '"-f[^"]*"' | tr -d '"' | tr '\n' ' ')
level=$(grep -o 'pub const OPT_LEVEL: &str = "[^"]*"' "$root/codegen/build.rs" | grep -o '"-O[^"]*"' | tr -d '"')
out=${VELMOR_BENCH_DIR:-$root/build/bench-expand}
for flags in "$level $spare" "-O2"; do
  dir="$out/$(echo "$flags" | cut -c1-3 | tr -d ' -')"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS="$flags" \
    -DVELMOR_BENCH=ON -DVELMOR_TESTS=OFF >/dev/null
  cmake --build "$dir" --target bench_expand -j 8 >/dev/null
  echo "== g++ ${flags%% *}$([ -n "${flags#* }" ] && [ "${flags#* }" != "$flags" ] && echo ' + the spare-pass list')"
  "$dir/bench_expand" --benchmark_min_time=0.3 "$@" 2>&1 | grep -E '^BM_|^Benchmark'
done
