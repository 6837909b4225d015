// The limits of the regex engine, with the defaults of Rust's `regex` crate.
// Each is defined here once; the options of regex.hpp and of the stages
// that enforce them start from these.
#pragma once

#include <cstdint>

namespace velmor::regex {

// Nesting depth of groups, classes and repetitions (the parser).
inline constexpr uint32_t kDefaultNestLimit = 250;
// The deepest nesting honoured whatever the options ask: the translator
// and the compiler recurse once per level, and that must stay shallow.
inline constexpr uint32_t kMaxNestLimit = 1000;

// Bytes of program, as the crate accounts them (the compiler).
inline constexpr uint64_t kDefaultSizeLimit = 10 * (1 << 20);
// Bytes of program an instruction takes, as the crate accounts them. A
// literal character is an instruction per byte of its UTF-8 in the programs
// over bytes and one in the program over code points: literal text takes
// this much of the size limit per byte, whatever its characters.
inline constexpr uint64_t kInstSize = 32;

}  // namespace velmor::regex
