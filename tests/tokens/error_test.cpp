// Error: a one-pointer handle to its messages; copies are deep, moves and
// combining keep every message in order, an empty Error has no messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/tokens/error.hpp"

namespace velmor::tokens {
namespace {

std::string texts(const Error& e) {
  std::string out;
  for (const Message& m : e.messages()) out += (out.empty() ? "" : ",") + m.text;
  return out;
}

TEST(Error, CopiesMovesAndCombinesKeepTheMessages) {
  Error first("first", Span{1}, Span{2});
  Error copy = first;
  copy.combine(Error("second", Span{3}));
  EXPECT_EQ(texts(first), "first");
  EXPECT_EQ(texts(copy), "first,second");
  EXPECT_EQ(copy.messages()[1].start, Span{3});
  EXPECT_EQ(copy.messages()[1].end, Span{3});

  Error empty;
  empty.combine(copy);  // into an empty Error: takes the messages over
  EXPECT_EQ(texts(empty), "first,second");
  empty.combine(Error());
  EXPECT_EQ(texts(empty), "first,second");

  Error moved = std::move(empty);
  EXPECT_EQ(texts(moved), "first,second");
  moved = std::move(first);
  EXPECT_EQ(texts(moved), "first");
  EXPECT_TRUE(first.messages().empty());  // NOLINT: moved-from is empty
  const Error& self = moved;              // through a reference: the compiler warns at `moved = moved`
  moved = self;                           // self-assignment keeps it
  EXPECT_EQ(texts(moved), "first");
  EXPECT_EQ(moved.first().end, Span{2});
}

TEST(Error, AFailedResultHoldsItsMessages) {
  const Error none;
  EXPECT_TRUE(none.messages().empty());
  Result<int> failed = Error("failed", Span{7});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().first().text, "failed");
  EXPECT_EQ(failed.error().first().start, Span{7});
}

}  // namespace
}  // namespace velmor::tokens
