// Messages built out of line. A message of several pieces written with
// std::string's operator+ inlines a temporary, its growth and its cleanup
// for every `+`, at every place that builds one; messages are on rare paths,
// so they are built here once instead:
//
//   fail(concat({"tree count ", Decimal(n), " exceeds the bytes left"}));
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmor {

// The pieces one after the other.
std::string concat(std::initializer_list<std::string_view> pieces);

// A number in decimal, as std::to_string writes it, held without
// allocating; it lives until the end of the expression that made it.
class Decimal {
 public:
  explicit Decimal(uint64_t value) noexcept;
  operator std::string_view() const noexcept { return std::string_view(digits_ + start_, sizeof digits_ - start_); }

 private:
  char digits_[20];
  unsigned char start_;
};

}  // namespace velmor
