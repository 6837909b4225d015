#!/usr/bin/env bash
# The C++ part of the macro crate's build is the same on every machine:
# clean builds at -j 1 and at -j JOBS (scripts/jobs.sh), in different
# target directories, make the
# same core archive and the same macro library, byte for byte; and with
# CXX="sccache c++" a second clean build in a fresh target directory
# compiles no C++ unit (every one a cache hit), when sccache is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cargo-env.sh
source scripts/jobs.sh
work=$(mktemp -d)
trap 'sccache --stop-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
unset RUSTC_WRAPPER

build() {  # target directory, -j, extra environment...
  local target=$1 jobs=$2; shift 2
  env CARGO_TARGET_DIR="$target" "$@" cargo build -j "$jobs" -p velmor_web_codegen --offline --quiet
}
build "$work/j1" 1
build "$work/jN" "$jobs"
for file in "out/libvelmor_core.a" ""; do
  if [ -n "$file" ]; then
    a=$(ls "$work"/j1/debug/build/velmor_web_codegen-*/"$file") b=$(ls "$work"/jN/debug/build/velmor_web_codegen-*/"$file")
  else
    a=$(ls "$work"/j1/debug/deps/libvelmor_web_codegen-*.so) b=$(ls "$work"/jN/debug/deps/libvelmor_web_codegen-*.so)
  fi
  if ! cmp -s "$a" "$b"; then
    echo "error: clean builds at -j 1 and -j $jobs differ: $a $b" >&2
    exit 1
  fi
done
echo "build: the core archive and the macro library are the same at -j 1 and -j $jobs"

if ! command -v sccache >/dev/null 2>&1; then
  echo "build: sccache is not installed; its check is skipped"
  exit 0
fi
export SCCACHE_DIR="$work/sccache"
sccache --stop-server >/dev/null 2>&1 || true
sccache --start-server >/dev/null
build "$work/cache1" "$jobs" CXX="sccache c++"
sccache --zero-stats >/dev/null
build "$work/cache2" "$jobs" CXX="sccache c++"
stats=$(sccache --show-stats)
hits=$(awk '/^Cache hits \(C\/C\+\+\)/ {print $NF}' <<< "$stats")
misses=$(awk '/^Cache misses \(C\/C\+\+\)/ {print $NF}' <<< "$stats")
if [ "${misses:-0}" != 0 ] || [ "${hits:-0}" = 0 ]; then
  echo "$stats" >&2
  echo "error: a second clean build through sccache compiled C++ again (hits ${hits:-0}, misses ${misses:-0})" >&2
  exit 1
fi
echo "build: a second clean build through sccache compiled no C++ unit ($hits cache hits)"
