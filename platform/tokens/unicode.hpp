// Unicode support for the lexer: character properties and NFC (UTF-8 itself
// is platform/base/utf8.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::tokens::unicode {

bool is_xid_start(char32_t code);
bool is_xid_continue(char32_t code);
// The compiler's identifier classes: `_` or XID_Start, then XID_Continue.
inline bool is_ident_start(char32_t code) { return code == U'_' || is_xid_start(code); }
inline bool is_ident_continue(char32_t code) { return is_xid_continue(code); }

// Pattern_White_Space.
inline bool is_pattern_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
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
