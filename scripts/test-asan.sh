#!/usr/bin/env bash
# Builds the C++ unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (CMake asan preset) and runs all of them with CTest, the corpus check
# included. Any sanitizer report fails the run: UBSan does not recover, ASan
# stops at the first error, LeakSanitizer reports at exit.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/jobs.sh

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_init_order=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

echo "== C++ unit tests under ASan + UBSan"
start=$(date +%s)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
echo "asan: $(( $(date +%s) - start )) s"
