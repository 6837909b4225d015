# Sourced by the test scripts: how many jobs they run at once, `$jobs`.
# JOBS chooses (cargo's CARGO_BUILD_JOBS too, when JOBS is not set); the
# default is the machine's cores, at most 8. Every step keeps to it: make
# and CTest through -j, cargo through CARGO_BUILD_JOBS (its compilers and
# the build scripts' C++ compilers share its jobserver) and
# RUST_TEST_THREADS, the Python runners through -j.
jobs=${JOBS:-${CARGO_BUILD_JOBS:-}}
if [ -z "$jobs" ]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ "$jobs" -gt 8 ]; then jobs=8; fi
fi
if ! [ "$jobs" -ge 1 ] 2>/dev/null; then
  echo "error: JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
export CARGO_BUILD_JOBS="$jobs"
export RUST_TEST_THREADS="${RUST_TEST_THREADS:-$jobs}"
