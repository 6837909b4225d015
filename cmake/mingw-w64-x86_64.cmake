# Cross build for 64-bit Windows with Debian's mingw-w64 compilers, whose
# tests run under wine:
#
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# VELMOR_MINGW_THREADS chooses the compilers' thread model: posix (the
# default here: std::thread, which the tests use, needs it with GCC 12) or
# win32 (Debian's default flavour, which has no <mutex> or <thread>).
# GoogleTest is not packaged for Windows: build it from /usr/src/googletest
# with this same file and give its install prefix in CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMOR_MINGW_THREADS posix CACHE STRING "Thread model of the mingw-w64 compilers: posix or win32")
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-${VELMOR_MINGW_THREADS})
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-${VELMOR_MINGW_THREADS})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Programs are static, so that wine needs none of the compiler's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# BOTH: CMAKE_PREFIX_PATH names the GoogleTest built for this target.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# CTest runs the test programs through wine (Debian's wine64 package).
find_program(VELMOR_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VELMOR_WINE64 NAMES wine64)
if(VELMOR_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMOR_WINE64})
endif()
