// Scanning literal tokens in source text: where a literal ends, what kind it
// is, and whether it is well formed (escapes, digits, suffix), the way the
// compiler's lexer decides it. Shared by the lexer and by literal.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tokens/literal.hpp"

namespace velmor::tokens::scan {

// Which escapes and characters a literal body allows.
enum class Body : uint8_t {
  Char,  // 'x' and "...": \x up to 7F, \u{...}
  Byte,  // b'x' and b"...": ASCII only, \x up to FF, no \u
  CStr,  // c"...": \x up to FF, \u{...}, no NUL
};

struct Escape {
  enum class Kind : uint8_t { Invalid, Value, Continuation };
  Kind kind = Kind::Invalid;
  size_t end = 0;      // one past the escape (a continuation: past the whitespace it skips)
  char32_t value = 0;  // a code point, or a byte value for \x in Byte and CStr bodies
  bool byte = false;   // `value` is a byte (\x in Byte and CStr bodies)
};

// Reads the escape whose backslash is at `pos`. `in_string` allows the line
// continuation (a backslash before a newline).
Escape read_escape(std::string_view text, size_t pos, Body body, bool in_string);

struct Literal {
  bool ok = false;
  LiteralKind kind = LiteralKind::Invalid;
  bool raw = false;       // r"..." and the like
  uint32_t hashes = 0;    // raw strings: number of #
  size_t body_begin = 0;  // strings and chars: first byte after the opening quote
  size_t body_end = 0;    // ... and the closing quote
  size_t suffix_begin = 0;
  size_t end = 0;          // one past the suffix
  bool has_crlf = false;   // holds CR LF pairs, which the compiler reads as LF
  size_t error_begin = 0;  // when !ok: the offending bytes
  size_t error_end = 0;
};

// Whether a literal other than a char literal starts at `pos`: a digit, `"`,
// or one of the prefixes r" r# b' b" br" br# c" cr" cr#. (r# before an
// identifier starts a raw identifier instead.)
bool starts_literal(std::string_view text, size_t pos);

// Scans the literal starting at `pos`: a number, a string of any form, or
// (when text[pos] is ') a char literal. The caller has checked
// starts_literal, or that a char literal rather than a lifetime is due.
Literal scan_literal(std::string_view text, size_t pos);

// The identifier characters starting at `pos` (none if no identifier starts
// there): its end. Text must be well-formed UTF-8.
size_t scan_ident(std::string_view text, size_t pos);
// The end of the run of identifier-continuing characters at `pos`.
size_t scan_ident_rest(std::string_view text, size_t pos);
bool ident_starts_at(std::string_view text, size_t pos);

// Appends `\u{..}` with the code point in lower-case hex, no leading zeros.
void append_unicode_escape(std::string& out, char32_t code);

}  // namespace velmor::tokens::scan
