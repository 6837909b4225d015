#!/usr/bin/env bash
# Builds and tests the crate and its C++ core as close to other platforms as
# this Debian machine allows (the real builds here are Linux x86_64 ones,
# with libstdc++):
#
#   libcxx     macOS's C++ library: the workspace's tests and the example
#              application with clang++ on libc++, and the macro library
#              needing libc++, not libstdc++.
#   mingw      Windows with GCC: the macro crate's build script, run as
#              cargo runs it for a x86_64-pc-windows-gnu host, with Debian's
#              MinGW compilers in both thread models (posix, win32), and the
#              archive it makes linked into a DLL (no undefined symbol); the
#              crate's sources as one unit after <windows.h>.
#   wine       the C++ unit tests cross-built with MinGW (posix: the tests
#              use std::thread) and run under wine64.
#   m32        32-bit: the C++ unit tests built and run with -m32.
#   clang-cl   Windows with clang-cl: the build script run for a
#              x86_64-pc-windows-msvc host with clang-cl as the compiler,
#              and the crate's sources as one unit after <windows.h>. See
#              clang_cl_flags for what this proves and what it cannot.
#   cxx-space  CXX naming a compiler through a path with a space.
#
# Usage: scripts/check-platforms.sh [-j N] [step...]   (no step: all of them)
# (-j N, or JOBS=N: how many jobs each step runs at once; scripts/jobs.sh)
#
# Build trees are kept, and reused, under build/platforms/ and
# target/platforms/ (wine's prefix under ~/.cache/velmor_web_codegen/).
# Each step prints its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# cargo takes the build scripts' registry crates from Debian's directory
# when it has them.
source scripts/cargo-env.sh

steps=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j) export JOBS=$2; shift 2 ;;
    -j*) export JOBS=${1#-j}; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) steps+=("$1"); shift ;;
  esac
done
# $jobs: JOBS (or -j), as for every test script.
source scripts/jobs.sh
all_steps=(libcxx mingw wine m32 clang-cl cxx-space)
if [ "${#steps[@]}" -eq 0 ]; then steps=("${all_steps[@]}"); fi

builds=$root/build/platforms
targets=$root/target/platforms
mkdir -p "$builds" "$targets"

# ---------------------------------------------------------------------------
# What the crate's build compiles.

# The C++ sources that a run of the build script compiled, as the units it
# wrote into its output directory $1 include them: what the crate's build
# compiles, in its order.
built_sources() {
  local sources
  sources=$(cat "$1"/*-units/*.cpp 2>/dev/null | sed -n 's/^#include "\(.*\.cpp\)"$/\1/p')
  if [ -z "$sources" ]; then
    echo "check-platforms: no sources found in the units of $1" >&2
    return 1
  fi
  echo "$sources"
}

# Writes to $2 a translation unit that includes the sources that the build
# script compiled into $1, the lock's (which includes <windows.h> on
# Windows) first: in the build's unity units every source after it sees the
# macros <windows.h> defines.
write_windows_unit() {
  local sources
  sources=$(built_sources "$1")
  {
    echo '#include "platform/base/sync.cpp"'
    grep -v -x -F 'platform/base/sync.cpp' <<<"$sources" | sed 's/.*/#include "&"/'
  } >"$2"
}

# The command line with which the build script whose output is $1 compiled
# its first unit, without the file and the object (NUL after each word):
# the build's own flags for the one-unit checks.
build_command() {
  python3 - "$1" <<'PY'
import re, shlex, sys
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if not line.startswith("running: "):
        continue
    words = shlex.split(line[len("running: "):])
    while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
        words.pop(0)  # the variables the command ran with
    if "-c" not in words:
        continue  # the archiver
    command, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word == "-c" or word.startswith("-Fo") or word.endswith(".cpp"):
            pass
        else:
            command.append(word)
    sys.stdout.write("".join(word + "\0" for word in command))
    sys.exit(0)
sys.exit("check-platforms: no compiler command in " + sys.argv[1])
PY
}

# The macro crate's build script, built by cargo (in its default target
# directory, which the test script's `cargo test` shares).
build_script() {
  cargo build -p velmor_web_codegen --offline -j "$jobs" --message-format=json | python3 -c '
import json, sys
manifest = sys.argv[1]
scripts = []
for line in sys.stdin:  # all of it: cargo goes on writing after the build script
    message = json.loads(line)
    if (message.get("reason") == "compiler-artifact" and message.get("manifest_path") == manifest
            and message["target"]["kind"] == ["custom-build"]):
        scripts.append(message["filenames"][0])
if not scripts:
    sys.exit("check-platforms: cargo named no build script of the macro crate")
print(scripts[0])
' "$root/Cargo.toml"
}

# Runs the build script $1 as cargo runs it for a proc macro on the Windows
# host triple $2 (a proc macro's target is its host), with its output directory
# $3 and the variables given after them (CXX=..., AR=..., CXXFLAGS=...);
# prints the cargo directives to $3.log, the compiler's messages too.
# $manifest_dir, when set, stands for the package's directory.
run_windows_build_script() {
  local script=$1 triple=$2 out=$3
  shift 3
  local os=${triple#*-*-}
  os=${os%%-*}
  local env_abi=${triple##*-}
  rm -rf "$out"
  mkdir -p "$out"
  env -i PATH="$PATH" HOME="${HOME:-/tmp}" \
    CARGO_MANIFEST_DIR="${manifest_dir:-$root}" CARGO_PKG_NAME=velmor_web_codegen OUT_DIR="$out" \
    TARGET="$triple" HOST="$triple" OPT_LEVEL=0 DEBUG=false PROFILE=debug NUM_JOBS="$jobs" \
    CARGO_CFG_TARGET_ARCH=x86_64 CARGO_CFG_TARGET_OS="$os" CARGO_CFG_TARGET_FAMILY=windows \
    CARGO_CFG_TARGET_ENV="$env_abi" CARGO_CFG_TARGET_VENDOR=pc CARGO_CFG_TARGET_ENDIAN=little \
    CARGO_CFG_TARGET_POINTER_WIDTH=64 CARGO_CFG_TARGET_FEATURE=fxsr,sse,sse2 \
    RUSTC="$(command -v rustc)" "$@" "$script" >"$out.log" 2>&1
}

# The static libraries that the directives in $1 (a build script's output)
# link, as paths.
linked_archives() {
  local log=$1 dirs name dir found
  dirs=$(sed -n 's/^cargo:rustc-link-search=\(native=\)\{0,1\}//p' "$log")
  for name in $(sed -n 's/^cargo:rustc-link-lib=static=//p' "$log"); do
    found=
    for dir in $dirs; do
      for file in "$dir/lib$name.a" "$dir/$name.lib"; do
        if [ -f "$file" ]; then found=$file; fi
      done
    done
    if [ -z "$found" ]; then
      echo "check-platforms: the archive $name that $log links is not in $dirs" >&2
      return 1
    fi
    echo "$found"
  done
}

# Fails unless every member of the archive $1 is a 64-bit Windows object.
expect_windows_objects() {
  local formats
  formats=$(x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p' | sort -u)
  if [ "$formats" != pe-x86-64 ]; then
    echo "check-platforms: $1 holds objects of format ${formats:-none}, not only pe-x86-64" >&2
    return 1
  fi
}

require() {
  local program
  for program in "$@"; do
    if ! command -v "$program" >/dev/null 2>&1 && [ ! -x "$program" ]; then
      echo "check-platforms: $program is not installed (.ci/run lists the packages)" >&2
      return 1
    fi
  done
}

# GoogleTest built from Debian's sources into $1/prefix with the CMake
# arguments after it (Debian packages it for the build's own platform only).
build_googletest() {
  local dir=$1
  shift
  cmake -S /usr/src/googletest -B "$dir/build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_GMOCK=OFF \
    -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$dir/prefix" "$@" >"$dir.log"
  cmake --build "$dir/build" -j "$jobs" >>"$dir.log"
  cmake --install "$dir/build" >>"$dir.log"
}

# The dev preset's options: debug, with the containers' checks, warnings as
# errors; no debug information, which only costs these builds time.
cmake_dev_options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DVELMOR_DCHECKS=ON -DVELMOR_WERROR=ON)

# ---------------------------------------------------------------------------
# The steps.

step_libcxx() {
  require clang++
  # Another compiler, another target directory; the transitive includes of
  # libc++ removed, so that a missing include shows.
  export CXX=clang++ CXXFLAGS="-stdlib=libc++ -D_LIBCPP_REMOVE_TRANSITIVE_INCLUDES" CXXSTDLIB=c++
  export CARGO_TARGET_DIR=$targets/libcxx
  cargo test --workspace --offline -j "$jobs"
  cargo run -p hello --offline -j "$jobs" >"$targets/libcxx-hello.log"
  echo "hello: $(wc -l <"$targets/libcxx-hello.log") lines"
  local library needed
  library=$(cargo build -p velmor_web_codegen --offline -j "$jobs" --message-format=json 2>/dev/null |
    python3 -c '
import json, sys
for line in sys.stdin:
    message = json.loads(line)
    if message.get("reason") == "compiler-artifact" and message["target"]["kind"] == ["proc-macro"] \
            and message["target"]["name"] == "velmor_web_codegen":
        print(message["filenames"][0])
')
  needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  if ! grep -q -w 'libc++\.so\.[0-9]*' <<<"$needed" || grep -q 'libstdc++' <<<"$needed"; then
    echo "check-platforms: the macro library needs $needed; libc++ was asked for" >&2
    return 1
  fi
  echo "macro library: needs $needed"
}

step_mingw() {
  require x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-ar x86_64-w64-mingw32-objdump
  local script model pids=() failed=0
  script=$(build_script)
  # Both compilers at once, each in a subshell of its own.
  for model in posix win32; do
    (
      out=$builds/mingw-$model
      cxx=x86_64-w64-mingw32-g++-$model
      if ! run_windows_build_script "$script" x86_64-pc-windows-gnu "$out/out" CXX="$cxx" AR=x86_64-w64-mingw32-ar; then
        cat "$out/out.log"
        echo "check-platforms: the build script failed with $cxx" >&2
        exit 1
      fi
      archives=$(linked_archives "$out/out.log")
      for archive in $archives; do expect_windows_objects "$archive"; done
      # A DLL links only when every symbol is found: the crate's sources
      # call nothing that the build leaves out.
      # shellcheck disable=SC2086
      "$cxx" -shared -static -o "$out/core.dll" -Wl,--whole-archive $archives -Wl,--no-whole-archive
      write_windows_unit "$out/out" "$out/unit.cpp"
      build_command "$out/out.log" >"$out/command"
      mapfile -d '' command <"$out/command"
      "${command[@]}" -fsyntax-only "$out/unit.cpp"
      # shellcheck disable=SC2086
      echo "mingw $model: $(grep -c . <<<"$archives") archive(s) of $(x86_64-w64-mingw32-ar t $archives | wc -l) objects, linked into a DLL; one unit after <windows.h>"
    ) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  return "$failed"
}

step_wine() {
  local wine
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  require x86_64-w64-mingw32-g++-posix "$wine"
  local toolchain=$root/cmake/mingw-w64-x86_64.cmake
  build_googletest "$builds/gtest-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  cmake -S . -B "$builds/mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${cmake_dev_options[@]}" \
    -DVELMOR_TOOLS=OFF -DCMAKE_PREFIX_PATH="$builds/gtest-mingw/prefix" >"$builds/mingw.log"
  cmake --build "$builds/mingw" -j "$jobs" >>"$builds/mingw.log" || {
    tail -50 "$builds/mingw.log"
    return 1
  }
  # Wine's own files in a prefix of their own, not in ~/.wine, and outside
  # the repository: its drive Z: links to /, and cargo lists every file of
  # the macro crate's package (the repository) to see what changed.
  export WINEPREFIX=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/velmor_web_codegen/wine WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  # The prefix set up (a few seconds, the first time) before the tests
  # start in parallel.
  "$wine" wineboot --init 2>>"$builds/mingw.log"
  ctest --test-dir "$builds/mingw" -L unit -j "$jobs" --output-on-failure
}

step_m32() {
  require g++
  build_googletest "$builds/gtest-m32" -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_C_FLAGS=-m32
  cmake -S . -B "$builds/m32" -DCMAKE_CXX_FLAGS=-m32 "${cmake_dev_options[@]}" \
    -DGTest_DIR="$builds/gtest-m32/prefix/lib/cmake/GTest" >"$builds/m32.log"
  cmake --build "$builds/m32" -j "$jobs" >>"$builds/m32.log" || {
    tail -50 "$builds/m32.log"
    return 1
  }
  ctest --test-dir "$builds/m32" -L unit -j "$jobs" --output-on-failure
}

# There are no MSVC headers on Linux. clang-cl compiles for the MSVC target
# here (its ABI, its predefined macros, _MSC_VER among them, MS-compatible
# parsing, and the build script's cl-style flags) against the closest
# headers Debian has: libc++ in its MSVC mode for the C++ library, and
# Wine's reimplementation of the Microsoft C runtime and of the Windows
# SDK's headers (libwine-dev) for the rest, with the few declarations that
# libc++ needs and Wine's older runtime headers lack (scripts/msvc-shim).
# What it cannot show: whether MSVC's own compiler (cl.exe) accepts the
# core, and whether MSVC's standard library, whose headers include one
# another differently, finds every name the core uses.
clang_cl_flags() {
  # Each directory joined to its option: alone, a word that begins with /
  # is an option to clang-cl.
  echo "--target=x86_64-pc-windows-msvc /D_LIBCPP_NO_VCRUNTIME" \
    "/imsvc$(clang_cl_libcxx) /imsvc$root/scripts/msvc-shim" \
    "/imsvc/usr/include/wine/wine/msvcrt /imsvc/usr/include/wine/wine/windows"
}

clang_cl_libcxx() {
  local dir
  dir=$(dirname "$(readlink -f "$(clang_cl)")")/../include/c++/v1
  readlink -f "$dir"
}

# The clang-cl of the default clang, by that name: the build script knows
# the compiler family by it.
clang_cl() {
  local clang
  clang=$(readlink -f "$(command -v clang)")
  echo "$(dirname "$clang")/clang-cl"
}

step_clang_cl() {
  local cl lib script out
  cl=$(clang_cl)
  lib=$(dirname "$cl")/llvm-lib
  require "$cl" "$lib" x86_64-w64-mingw32-objdump
  if [ ! -d /usr/include/wine/wine/msvcrt ] || [ ! -f "$(clang_cl_libcxx)/string" ]; then
    echo "check-platforms: clang-cl needs Wine's headers (libwine-dev) and libc++'s (libc++-14-dev)" >&2
    return 1
  fi
  script=$(build_script)
  # Paths relative to the package: outside Windows, clang-cl reads a word
  # that begins with / as an option when one matches (a file under /work as
  # /wo), the file names of the command line included.
  local out=build/platforms/clang-cl
  mkdir -p "$out"
  if ! manifest_dir=. run_windows_build_script "$script" x86_64-pc-windows-msvc "$out/out" CXX="$cl" AR="$lib" \
    CXXFLAGS="$(clang_cl_flags)"; then
    cat "$out/out.log"
    echo "check-platforms: the build script failed with clang-cl" >&2
    return 1
  fi
  local archives
  archives=$(linked_archives "$out/out.log")
  for archive in $archives; do expect_windows_objects "$archive"; done
  write_windows_unit "$out/out" "$out/unit.cpp"
  local command
  build_command "$out/out.log" >"$out/command"
  mapfile -d '' command <"$out/command"
  "${command[@]}" /Zs "$out/unit.cpp"
  echo "clang-cl: $(grep -c . <<<"$archives") archive(s) for x86_64-pc-windows-msvc; one unit after <windows.h>"
}

step_cxx_space() {
  require g++
  # The compiler: a script that notes each call, in a directory whose name
  # has a space, so that what the build ran is known.
  local dir="$builds/compiler dir"
  mkdir -p "$dir"
  printf '#!/bin/sh\necho called >>"$(dirname "$0")/calls"\nexec g++ "$@"\n' >"$dir/g++"
  chmod +x "$dir/g++"
  rm -f "$dir/calls"
  export CXX="$dir/g++" CARGO_TARGET_DIR=$targets/cxx-space
  # The macro crate's own artifacts, so that its build script runs again;
  # its dependencies stay built.
  cargo clean -q -p velmor_web_codegen --offline
  cargo build -p velmor_web_codegen --offline -j "$jobs"
  if [ ! -s "$dir/calls" ]; then
    echo "check-platforms: the build never ran the compiler at $dir/g++" >&2
    return 1
  fi
  echo "cxx-space: the crate built, the compiler at \"$dir/g++\" run $(wc -l <"$dir/calls") times"
}

for step in "${steps[@]}"; do
  case "$step" in
    libcxx | mingw | wine | m32 | clang-cl | cxx-space) ;;
    *) echo "check-platforms: no step $step (steps: ${all_steps[*]})" >&2; exit 2 ;;
  esac
done

status=0
summary=()
for step in "${steps[@]}"; do
  echo "== platforms: $step"
  started=$(date +%s%N)
  # In a subshell outside any condition, so that `set -e` holds in the step
  # and what it exports stays there.
  set +e
  (
    set -e
    "step_${step//-/_}"
  )
  result=$?
  set -e
  elapsed=$((($(date +%s%N) - started) / 100000000))
  line="platforms: $step $([ "$result" = 0 ] && echo ok || echo FAILED) in $((elapsed / 10)).$((elapsed % 10)) s"
  echo "$line"
  summary+=("$line")
  if [ "$result" != 0 ]; then status=1; fi
done
printf '%s\n' "${summary[@]}"
exit "$status"
