/*
 * Joins text pieces with one up-front reservation, and formats integers without allocating.
 */
#include "platform/base/concat.hpp"

namespace velmor {

std::string concat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

// Digits fill backwards: 42 stores '2', then '4', leaving start_ at 18. Zero still gets one digit.
Decimal::Decimal(uint64_t value) noexcept : start_(sizeof digits_) {
  do {
    digits_[--start_] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
}

}  // namespace velmor
