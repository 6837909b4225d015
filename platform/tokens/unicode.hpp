// Unicode support for the lexer: UTF-8, character properties, NFC.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::tokens::unicode {

// Decodes the UTF-8 sequence at `pos` (which must be < text.size()). Returns
// its length in bytes and sets `code`, or returns 0 for a malformed,
// overlong, truncated or surrogate sequence.
size_t decode_utf8(std::string_view text, size_t pos, char32_t& code);

// Offset of the first byte of `text` that is not part of well-formed UTF-8,
// or text.size() when all of it is.
size_t find_invalid_utf8(std::string_view text);

// Appends `code` (a Unicode scalar value) encoded as UTF-8.
void append_utf8(std::string& out, char32_t code);

bool is_xid_start(char32_t code);
bool is_xid_continue(char32_t code);
// The compiler's identifier classes: `_` or XID_Start, then XID_Continue.
inline bool is_ident_start(char32_t code) { return code == U'_' || is_xid_start(code); }
inline bool is_ident_continue(char32_t code) { return is_xid_continue(code); }

// Pattern_White_Space.
inline bool is_pattern_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

bool is_grapheme_extend(char32_t code);
// Whether the compiler's debug escaping writes `code` as itself rather than
// as \u{..}: false for controls, format characters, surrogates, private use,
// unassigned code points and separators other than the ASCII space.
bool is_printable(char32_t code);

// Canonical combining class (0 for starters).
unsigned combining_class(char32_t code);

// `text` (well-formed UTF-8) in Normalization Form C.
std::string to_nfc(std::string_view text);

}  // namespace velmor::tokens::unicode
