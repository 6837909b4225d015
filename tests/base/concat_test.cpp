// Messages built out of line: the pieces in order, numbers as
// std::to_string writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/base/concat.hpp"

namespace {

using velmor::concat;
using velmor::Decimal;

TEST(Decimal, WritesAsToString) {
  for (uint64_t n : {uint64_t{0}, uint64_t{7}, uint64_t{10}, uint64_t{4294967296}, uint64_t{1000000000000000000},
                     std::numeric_limits<uint64_t>::max()})
    EXPECT_EQ(std::string_view(Decimal(n)), std::to_string(n)) << n;
}

TEST(Concat, JoinsPiecesInOrder) {
  EXPECT_EQ(concat({}), "");
  EXPECT_EQ(concat({"", "", ""}), "");
  // A long result, past any inline buffer, with numbers and a piece that
  // holds a NUL.
  const std::string long_piece(100, 'x');
  EXPECT_EQ(concat({"tree count ", Decimal(12), " exceeds ", long_piece, std::string_view("\0!", 2)}),
            "tree count 12 exceeds " + long_piece + std::string("\0!", 2));
}

}  // namespace
