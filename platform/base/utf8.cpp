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
    if (static_cast<unsigned char>(text[pos]) < 0x80) {  // the short tail of most texts
      ++pos;
      continue;
    }
    char32_t code;
    const size_t len = decode(text, pos, code);
    if (len == 0) return pos;
    pos += len;
  }
  return n;
}

}  // namespace velmor::utf8
