// UTF-8 decoding and encoding for the parser, the compiler and the matcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor::regex::utf8 {

// A value no class contains: what an invalid byte of the text decodes to.
inline constexpr uint32_t kInvalid = 0x110000;

// Decodes the scalar value at `at` (< text.size()) and returns its length in
// bytes. An invalid or truncated sequence decodes as kInvalid of length 1.
inline size_t decode(std::string_view text, size_t at, uint32_t& cp) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  unsigned char b0 = s[at];
  cp = kInvalid;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  uint32_t value;
  uint32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    value = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    value = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    value = b0 & 0x07;
    min = 0x10000;
  } else {
    return 1;
  }
  if (n - at < len) return 1;
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = s[at + i];
    if ((b & 0xC0) != 0x80) return 1;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  cp = value;
  return len;
}

// Decodes the scalar value that ends just before `at` (> 0).
inline uint32_t decode_before(std::string_view text, size_t at) {
  size_t start = at - 1;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t limit = at >= 4 ? at - 4 : 0;
  while (start > limit && (s[start] & 0xC0) == 0x80) --start;
  uint32_t cp;
  size_t len = decode(text, start, cp);
  if (start + len != at) return kInvalid;
  return cp;
}

inline size_t encoded_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

inline void append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace velmor::regex::utf8
