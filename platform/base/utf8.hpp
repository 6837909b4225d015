// UTF-8: decoding, validation and encoding of Unicode scalar values, for
// the lexer, the regex engine and the wire format of the host bridge.
//
// Well-formed UTF-8 is the shortest encoding of a scalar value (U+0000 to
// U+10FFFF, surrogates excluded) in one to four bytes, as Rust's `str`
// holds it. A continuation byte without its lead, a lead byte without its
// continuations, an overlong form, a surrogate and a value past U+10FFFF
// are invalid. Decoding comes in the two forms the callers need: one that
// stops at invalid bytes (the lexer refuses them) and one that steps over
// them (a search reads any text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/check.hpp"

namespace velmor::utf8 {

// One past the last scalar value: what decode_or_invalid gives for an
// invalid byte, equal to no character.
inline constexpr char32_t kInvalid = 0x110000;

// Whether `value` is a scalar value: at most U+10FFFF, not a surrogate.
inline constexpr bool is_scalar_value(uint64_t value) {
  return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

namespace detail {
// Decodes the sequence at `s`, of which `left` (> 0) bytes are there: its
// length, or 0 when it is not well-formed.
inline size_t decode_sequence(const unsigned char* s, size_t left, char32_t& code) {
  const unsigned char b0 = s[0];
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  size_t len;
  char32_t value;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {  // 0xC0 and 0xC1 only begin overlong forms
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (left < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const unsigned char b = s[i];
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || !is_scalar_value(value)) return 0;
  code = value;
  return len;
}
}  // namespace detail

// Decodes the sequence at `at`: returns its length in bytes (1 to 4) and
// sets `code`, or returns 0 and leaves `code` alone when the bytes there
// are not well-formed or `at` is at or past the end.
inline size_t decode(std::string_view text, size_t at, char32_t& code) {
  if (at >= text.size()) return 0;
  return detail::decode_sequence(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, code);
}

// Decodes the sequence at `at` (< text.size()) for a scan that reads every
// byte: as decode, but a byte where no well-formed sequence begins decodes
// as kInvalid, of length 1.
inline size_t decode_or_invalid(std::string_view text, size_t at, char32_t& code) {
  VELMOR_DCHECK(at < text.size());
  const size_t len =
      detail::decode_sequence(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, code);
  if (len != 0) return len;
  code = kInvalid;
  return 1;
}

// The scalar value whose encoding ends just before `at` (> 0), or kInvalid
// when the bytes there do not end a well-formed sequence.
inline char32_t decode_before(std::string_view text, size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t limit = at >= 4 ? at - 4 : 0;
  size_t start = at - 1;
  while (start > limit && (s[start] & 0xC0) == 0x80) --start;
  char32_t code = kInvalid;
  if (decode(text, start, code) != at - start) return kInvalid;
  return code;
}

// The offset of the first byte of `text` that is not part of a well-formed
// sequence, or text.size() when there is none.
size_t find_invalid(std::string_view text);

// Whether all of `text` is well-formed UTF-8.
inline bool is_utf8(std::string_view text) { return find_invalid(text) == text.size(); }

// The length in bytes of the encoding of the scalar value `code`.
inline size_t encoded_length(char32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

// Writes the encoding of the scalar value `code` to `out` and returns its
// length in bytes.
inline size_t encode(char32_t code, unsigned char out[4]) {
  if (code < 0x80) {
    out[0] = static_cast<unsigned char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  return 4;
}

// Appends the encoding of the scalar value `code`.
inline void append(std::string& out, char32_t code) {
  unsigned char bytes[4];
  out.append(reinterpret_cast<const char*>(bytes), encode(code, bytes));
}

}  // namespace velmor::utf8
