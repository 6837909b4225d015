#!/usr/bin/env bash
# Runs one libFuzzer target over its seed corpus.
#   fuzz/run.sh TARGET [SECONDS] [extra libFuzzer flags...]
# TARGET is lexer, syntax, expand, regex_parse or resource. The binaries come
# from the fuzz preset (cmake --preset fuzz once); the target is brought up
# to date here before it runs, so that it fuzzes the sources as they are.
# FUZZ_BUILD overrides their folder. New inputs go to $FUZZ_BUILD/corpus/TARGET,
# crashes, leaks and timeouts to $FUZZ_BUILD/artifacts/TARGET/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:?usage: fuzz/run.sh TARGET [SECONDS] [flags...]}"
seconds="${2:-900}"
shift $(( $# >= 2 ? 2 : 1 ))
build="${FUZZ_BUILD:-$here/../build/fuzz}"

case "$target" in
  regex_parse|resource) max_len=256 ;;
  *) max_len=4096 ;;
esac
# The resource target's inputs with runs stand for patterns of up to half a
# megabyte, a thousand times as slow as the others: scheduled by their time,
# they leave the short ones fuzzed at speed (about ten times the executions).
schedule=()
if [ "$target" = resource ]; then schedule=(-entropic_scale_per_exec_time=1); fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "fuzz/run.sh: no fuzz build in $build (cmake --preset fuzz first)" >&2
  exit 2
fi
cmake --build "$build" --target "fuzz_$target" >/dev/null

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
dict=()
if [ -f "$here/dict/$target.dict" ]; then dict=(-dict="$here/dict/$target.dict"); fi

exec "$build/fuzz_$target" "$corpus" "$here/seeds/$target" \
  -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len="$max_len" \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "${schedule[@]}" "$@"
