#include "platform/base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace velmor::utf8 {

size_t find_invalid(std::string_view text) {
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    // ASCII eight bytes at a time.
    while (n - pos >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + pos, 8);
      if (word & 0x8080808080808080ull) break;
      pos += 8;
    }
    if (pos >= n) break;
    char32_t code;
    const size_t len = decode(text, pos, code);
    if (len == 0) return pos;
    pos += len;
  }
  return n;
}

void append(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace velmor::utf8
