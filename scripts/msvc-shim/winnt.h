// Part of the stand-in for the Windows SDK's headers (see math.h here):
// Wine's <winnt.h> defines _InterlockedCompareExchange128 as an inline
// function where clang has it built in, which clang rejects; under another
// name it is only one more function.
#pragma once

#define _InterlockedCompareExchange128 velmor_shim_InterlockedCompareExchange128
#include_next <winnt.h>
#undef _InterlockedCompareExchange128
