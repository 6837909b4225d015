#!/usr/bin/env bash
# Runs every test: the C++ unit tests (CMake dev preset + CTest), the cargo
# workspace's tests, the compiler-driven cases of tests/ui, and velmor-expand
# against the compiler (tests/expand_e2e).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$jobs" -gt 8 ]; then jobs=8; fi

echo "== C++ unit tests"
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== cargo test"
cargo test --workspace --offline

echo "== compiler-driven cases"
python3 tests/ui/run.py -j "$jobs"

echo "== velmor-expand against the compiler"
python3 tests/expand_e2e/run.py -j "$jobs" --expand build/dev/velmor-expand
