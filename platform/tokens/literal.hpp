// Reading and writing literal tokens.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/opt.hpp"

namespace velmor::tokens {

enum class LiteralKind : uint8_t {
  Str,      // "..." and r#"..."#
  ByteStr,  // b"..." and br"..."
  CStr,     // c"..." and cr"..."
  Char,     // 'x'
  Byte,     // b'x'
  Int,      // 1, 0x1F, 1u8
  Float,    // 1.0, 1e10, 1.0f64
  Invalid,  // not a literal
};

// The kind of a literal token's text as written; Invalid unless the whole
// text is one well-formed literal. A decimal integer with the suffix f32 or
// f64 (`1f32`) is a Float; a leading `-` (a negative number made by a macro)
// is accepted on Int and Float.
LiteralKind literal_kind(std::string_view text);

// Whether `text` is a plain string literal "..." of printable ASCII without
// `"` or `\\` inside (nearly every path and name): its value is then the text
// between the quotes, and it has no suffix.
bool is_plain_string(std::string_view text);

// A string literal (plain or raw, with or without suffix) taken apart.
struct StrLiteral {
  std::string value;   // escapes resolved, line continuations removed
  std::string suffix;  // identifier directly after the closing quote, or ""
  bool raw = false;
};

// Reads the text of a `Str` literal token. Returns nothing when the text is
// no valid string literal.
Opt<StrLiteral> read_str_literal(std::string_view text);

// The text of a plain string literal ("...") whose value is exactly `value`,
// escaped so that the compiler reads back that value: `"` `\` and control
// characters escaped (\n \r \t \0, others as \u{..}), as are the
// characters that change text direction; everything else as it is. Bytes
// that are not UTF-8 become U+FFFD.
std::string write_str_literal(std::string_view value);

}  // namespace velmor::tokens
