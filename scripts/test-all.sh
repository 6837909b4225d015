#!/usr/bin/env bash
# Runs every test: the C++ unit tests (CMake dev preset + CTest), the cargo
# workspace's tests, the compiler-driven cases of tests/ui, the tools as
# `cargo install` installs them, velmor-expand against the compiler
# (tests/expand_e2e), velmor-routes over tests/routes and against the
# stand-in application, the packaged crates on their own
# (scripts/check-package.sh), and the same C++ and cargo tests with clang,
# plus the core as pedantic C++20 and as one unit with both compilers
# (scripts/check-core.sh), and the stand-ins for the other platforms
# (scripts/check-platforms.sh: libc++, MinGW and wine, -m32, clang-cl, a
# compiler path with a space). It first checks the layout of the sources
# (scripts/check-format.sh; `--fix` rewrites them; VELMOR_CHECK_FORMAT=0
# skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
# What a fresh machine lacks (scripts/packages.txt), installed when it can
# be; then cargo takes the build scripts' registry crates from Debian's
# directory when it has them.
./scripts/setup.sh test
source scripts/cargo-env.sh

source scripts/jobs.sh
start=$(date +%s)

if [ "${VELMOR_CHECK_FORMAT:-1}" = 1 ]; then
  echo "== layout of the sources"
  ./scripts/check-format.sh
fi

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
# Its own target directory, kept between runs: an install builds the tools
# at -O2, which nothing else here does through cargo.
cargo install --path tools --root "$install_root" --target-dir target/install --offline --quiet
for tool in velmor-expand velmor-pattern velmor-syntax velmor-routes; do
  "$install_root/bin/$tool" --version
done
"$install_root/bin/velmor-pattern" '/users/{id}' /users/7 | grep -q -x '"/users/7": match id="7"'
"$install_root/bin/velmor-syntax" --deep tools/src/lib.rs

echo "== velmor-expand against the compiler"
python3 tests/expand_e2e/run.py -j "$jobs" --expand "$install_root/bin/velmor-expand"

echo "== velmor-routes over tests/routes and against the stand-in application"
python3 tests/routes/run.py -j "$jobs" --routes "$install_root/bin/velmor-routes"

echo "== the packaged crates on their own"
./scripts/check-package.sh

echo "== the C++ build the same at every -j, and cached by sccache"
./scripts/check-build-cache.sh

echo "== the core as portable C++20 and as one unit"
./scripts/check-core.sh

echo "== the other platforms, as close as this machine comes"
./scripts/check-platforms.sh

echo "== C++ unit tests with clang"
cmake --preset dev-clang
cmake --build --preset dev-clang -j "$jobs"
ctest --preset dev-clang -j "$jobs"

# The crates compiled with clang++ (their own target directory, so that the
# g++ objects stay where they are), the compiler-driven cases included.
echo "== cargo test and compiler-driven cases with CXX=clang++"
export CXX=clang++ CARGO_TARGET_DIR="$PWD/target/clang"
cargo test --workspace --offline
python3 tests/ui/run.py -j "$jobs"
unset CXX CARGO_TARGET_DIR

echo "test-all: $(( $(date +%s) - start )) s"
