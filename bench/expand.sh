#!/usr/bin/env bash
# Builds bench/expand.cpp the way a user's build compiles the core (g++ with
# -Og and the spare-pass list of codegen/core_build.rs), and with -O2, and runs
# both: the in-process cost of one expansion. With --instructions, counts
# the instructions of one expansion under valgrind instead (steady on a
# busy machine; the mean over a few hundred expansions).
#
# usage: bench/expand.sh [ROOT] [--instructions] [benchmark flags...]
#        (ROOT: a checkout, default this one)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=$here
if [ $# -gt 0 ] && [ -d "$1" ]; then root=$(cd "$1" && pwd); shift; fi
count=0
if [ "${1:-}" = "--instructions" ]; then count=1; shift; fi
# g++'s flags at the expansion level, as codegen/core_build.rs gives them
# (codegen/build.rs in checkouts from before it): the spare-pass list and the
# level of (Level::Expansion, Family::Gcc).
build_rs=$root/codegen/core_build.rs
[ -f "$build_rs" ] || build_rs=$root/codegen/build.rs
spare=$(sed -n '/^\(pub \)\?const GCC_SPARE_PASSES/,/^];/p' "$build_rs" | grep -o '"-f[^"]*"' | tr -d '"' | tr '\n' ' ' || true)
level=$(grep -o '(Level::Expansion, Family::Gcc) => "[^"]*"' "$build_rs" | grep -o '"[^"]*"$' | tr -d '"' || true)
if [ -n "$level" ]; then
  level=-O$level
else
  # the older layout: the level pushed right before the spare passes
  level=$(grep -B1 'extend_from_slice(GCC_SPARE_PASSES)' "$build_rs" | grep -o '"-O[^"]*"' | tr -d '"' || true)
fi
if [ -z "$spare" ] || [ -z "$level" ]; then
  echo "bench/expand.sh: no GCC_SPARE_PASSES or expansion level for g++ in $build_rs" >&2
  exit 1
fi
out=${VELMOR_BENCH_DIR:-$root/build/bench-expand}
for flags in "$level $spare" "-O2"; do
  name=$(echo "$flags" | cut -d' ' -f1 | tr -d -- '-')
  dir="$out/$name"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS="$flags" \
    -DVELMOR_BENCH=ON -DVELMOR_TESTS=OFF >/dev/null
  cmake --build "$dir" --target bench_expand -j 8 >/dev/null
  label="g++ -$name"
  [ "$flags" != "${flags%% *}" ] && label="$label + the spare-pass list"
  if [ $count = 0 ]; then
    echo "== $label"
    "$dir/bench_expand" --benchmark_min_time=0.3 "$@" 2>&1 | grep -E '^BM_|^Benchmark'
    continue
  fi
  echo "== $label: instructions per expansion"
  for arg in 0 80 980 undocumented; do
    if [ "$arg" = undocumented ]; then
      filter='^BM_ExpandUndocumentedGetHandler$'
      label="body of 20 lines, no doc comment"
    else
      filter="^BM_ExpandGetHandler/$arg\$"
      label="body of $((20 + arg)) lines"
    fi
    cg=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$cg" --toggle-collect='velmor::host::expand(*' \
      "$dir/bench_expand" --benchmark_filter="$filter" --benchmark_min_time=0.2 >/dev/null 2>&1
    python3 - "$cg" "$label" <<'PY'
import re, sys
data = open(sys.argv[1]).read()
total = int(re.search(r"^summary: (\d+)", data, re.M).group(1))
# calls of host::expand: the call lines that name it
names = dict(re.findall(r"\((\d+)\) (velmor::host::expand\(velmor::codegen::MacroDeclaration[^\n]*)", data))
ids = set(names)
n = 0
for m in re.finditer(r"cfn=\((\d+)\)[^\n]*\ncalls=(\d+)", data):
    if m.group(1) in ids:
        n += int(m.group(2))
print(f"  {sys.argv[2]}: {total / max(n, 1):,.0f} instructions ({n} expansions)")
PY
    rm -f "$cg"
  done
done
