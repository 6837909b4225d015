// Error: a one-pointer handle to its messages; copies are deep, moves and
// combining keep every message in order, an empty Error has no messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/tokens/error.hpp"
#include "platform/tokens/token.hpp"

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

// What to_compile_error appends is read back by tools that report the
// messages: found at the start of each message's tokens, and nowhere else.
TEST(Error, CompileErrorLiteralFindsEachMessage) {
  Error error("first", Span{1}, Span{2});
  error.combine(Error("second", Span{3}));
  TokenStream out;
  out.push_ident("x", Span{9});
  error.to_compile_error(out);
  std::string found;
  for (size_t i = 0; i < out.size(); ++i)
    if (const Token* literal = Error::compile_error_literal(out, i))
      found += std::to_string(i) + ":" + literal->text.str() + "@" + std::to_string(literal->span.id) + " ";
  EXPECT_EQ(found, "1:\"first\"@2 11:\"second\"@3 ");
  out.tokens.pop_back();  // the last message cut short
  EXPECT_EQ(Error::compile_error_literal(out, 11), nullptr);
}

}  // namespace
}  // namespace velmor::tokens
