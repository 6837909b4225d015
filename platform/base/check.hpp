// VELMOR_DCHECK(condition): a debug-build check of an invariant the caller
// must keep, such as an index below the size of a Vec.
//
// The containers of platform/base replace the standard ones, and with them
// went the checks that libstdc++'s assertions make. These checks are on in
// the development, sanitizer and fuzzing builds (VELMOR_DCHECKS=1, set by
// their CMake presets) and off in the crate's build, where a failed check
// could only end the compiler: there the condition is compiled, so that a
// check cannot rot unseen, but never evaluated (an operand of sizeof).
#pragma once

#if defined(VELMOR_DCHECKS) && VELMOR_DCHECKS
#include <cstdio>
#include <cstdlib>

namespace velmor {
// Prints the failed condition and where it stands, then aborts.
[[noreturn]] inline void dcheck_failed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}
}  // namespace velmor
#define VELMOR_DCHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::velmor::dcheck_failed(#condition, __FILE__, __LINE__))
#else
#define VELMOR_DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#endif
