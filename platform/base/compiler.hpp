// Hints for the compiler that the language has no portable spelling of,
// written once for each compiler that knows them and empty for any other.
#pragma once

// A function that stays out of line: its callers keep small frames and
// little code.
#if defined(__GNUC__) || defined(__clang__)
#define VELMOR_OUT_OF_LINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define VELMOR_OUT_OF_LINE __declspec(noinline)
#else
#define VELMOR_OUT_OF_LINE
#endif

// A rare path (errors): out of line, and optimised for size where the
// compiler can be told so.
#if defined(__GNUC__) || defined(__clang__)
#define VELMOR_COLD [[gnu::cold, gnu::noinline]]
#else
#define VELMOR_COLD VELMOR_OUT_OF_LINE
#endif

// A function small enough and called often enough that it should be inlined
// even at the levels that inline nothing on their own (g++ -Og, clang -O0).
#if defined(__GNUC__) || defined(__clang__)
#define VELMOR_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define VELMOR_INLINE __forceinline
#else
#define VELMOR_INLINE inline
#endif
