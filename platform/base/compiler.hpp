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
// even at g++'s -Og, which inlines little of its own accord. Not in
// unoptimised builds: there every inlined copy keeps stack slots of its own,
// and the parser's frames would grow past what its stack budget allows for
// (cursor.hpp). Other compilers decide for themselves.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__OPTIMIZE__)
#define VELMOR_INLINE [[gnu::always_inline]] inline
#else
#define VELMOR_INLINE inline
#endif
