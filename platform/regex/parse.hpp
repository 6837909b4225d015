// The parser: pattern text to abstract syntax (ast.hpp).
//
// It reads the dialect of Rust's `regex` crate with an explicit stack, so
// deep nesting costs heap, not C++ stack; the nesting limit is checked on
// the finished tree, after every syntax error has had its say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/regex/ast.hpp"
#include "platform/regex/limits.hpp"

namespace velmor::regex {

struct ParseOptions {
  bool octal = false;                       // \141 is a character; otherwise \1 is a backreference error
  uint32_t nest_limit = kDefaultNestLimit;  // nested groups, classes, repetitions, ...; at most kMaxNestLimit
};

// The tree, or a one-line message.
Result<Ast, std::string> parse(std::string_view pattern, const ParseOptions& options);

// The messages of the parser, in the wording of the crate.
namespace messages {
inline constexpr const char* kClassEscapeInvalid = "invalid escape sequence found in character class";
inline constexpr const char* kClassRangeInvalid = "invalid character class range, the start must be <= the end";
inline constexpr const char* kClassRangeLiteral = "invalid range boundary, must be a literal";
inline constexpr const char* kClassUnclosed = "unclosed character class";
inline constexpr const char* kDecimalInvalid = "decimal literal invalid";
inline constexpr const char* kEscapeHexEmpty = "hexadecimal literal empty";
inline constexpr const char* kEscapeHexInvalid = "hexadecimal literal is not a Unicode scalar value";
inline constexpr const char* kEscapeHexInvalidDigit = "invalid hexadecimal digit";
inline constexpr const char* kEscapeUnexpectedEof = "incomplete escape sequence, reached end of pattern prematurely";
inline constexpr const char* kEscapeUnrecognized = "unrecognized escape sequence";
inline constexpr const char* kFlagDanglingNegation = "dangling flag negation operator";
inline constexpr const char* kFlagDuplicate = "duplicate flag";
inline constexpr const char* kFlagRepeatedNegation = "flag negation operator repeated";
inline constexpr const char* kFlagUnexpectedEof = "expected flag but got end of regex";
inline constexpr const char* kFlagUnrecognized = "unrecognized flag";
inline constexpr const char* kGroupNameDuplicate = "duplicate capture group name";
inline constexpr const char* kGroupNameEmpty = "empty capture group names are not allowed";
inline constexpr const char* kGroupNameInvalid = "invalid group name";
inline constexpr const char* kGroupNameUnexpectedEof = "unclosed capture group name";
inline constexpr const char* kGroupUnclosed = "unclosed group";
inline constexpr const char* kGroupUnopened = "unopened group";
inline constexpr const char* kRepetitionCountInvalid = "invalid repetition count range, the start must be <= the end";
inline constexpr const char* kRepetitionCountDecimalEmpty = "repetition quantifier expects a valid decimal";
inline constexpr const char* kRepetitionCountUnclosed = "unclosed counted repetition";
inline constexpr const char* kRepetitionMissing = "repetition operator missing expression";
inline constexpr const char* kSpecialWordBoundaryUnclosed =
    "special word boundary assertion is either unclosed or contains an invalid character";
inline constexpr const char* kSpecialWordBoundaryUnrecognized =
    "unrecognized special word boundary assertion, valid choices are: start, end, start-half or end-half";
inline constexpr const char* kSpecialWordOrRepetitionUnexpectedEof =
    "found either the beginning of a special word boundary or a bounded repetition on a \\b with an opening "
    "brace, but no closing brace";
inline constexpr const char* kUnicodeClassInvalid = "invalid Unicode character class";
inline constexpr const char* kUnsupportedBackreference = "backreferences are not supported";
inline constexpr const char* kUnsupportedLookAround =
    "look-around, including look-ahead and look-behind, is not supported";
inline constexpr const char* kInvalidPatternUtf8 = "regex pattern is not valid UTF-8";
std::string nest_limit_exceeded(uint32_t limit);
}  // namespace messages

}  // namespace velmor::regex
