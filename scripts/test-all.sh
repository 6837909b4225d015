#!/usr/bin/env bash
# Runs every test: the C++ unit tests (CMake dev preset + CTest), the cargo
# workspace's tests, the compiler-driven cases of tests/ui, the tools as
# `cargo install` installs them, and velmor-expand against the compiler
# (tests/expand_e2e).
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

echo "== the tools through cargo install"
install_root="$(mktemp -d)"
trap 'rm -rf "$install_root"' EXIT
cargo install --path tools --root "$install_root" --offline --quiet
for tool in velmor-expand velmor-pattern velmor-syntax; do
  "$install_root/bin/$tool" --version
done
"$install_root/bin/velmor-pattern" '/users/{id}' /users/7 | grep -q -x '"/users/7": match id="7"'
"$install_root/bin/velmor-syntax" --deep tools/src/lib.rs

echo "== velmor-expand against the compiler"
python3 tests/expand_e2e/run.py -j "$jobs" --expand "$install_root/bin/velmor-expand"
