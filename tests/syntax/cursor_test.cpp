// The cursor: lookahead through invisible groups, groups, end spans,
// errors, and the nesting limit.
#include <string>

#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax {
namespace {

using testing::Source;
using tokens::Delimiter;

// `a ⟦b c⟧ d ⟦⟧` with ⟦⟧ an invisible group; spans 1..6 by position.
Buffer invisible_stream() {
  TokenStream s;
  s.push_ident("a", Span{1});
  const size_t g = s.open_group(Delimiter::None, Span{2});
  s.push_ident("b", Span{3});
  s.push_ident("c", Span{4});
  s.close_group(g);
  s.push_ident("d", Span{5});
  const size_t e = s.open_group(Delimiter::None, Span{6});
  s.close_group(e);
  return velmor::share<const TokenStream>(std::move(s));
}

TEST(Cursor, LooksThroughInvisibleGroups) {
  Cursor c(invisible_stream(), Span{9});
  ASSERT_TRUE(c.peek(3));
  EXPECT_EQ(c.peek(0)->text, "a");
  EXPECT_EQ(c.peek(1)->text, "b");
  EXPECT_EQ(c.peek(2)->text, "c");
  EXPECT_EQ(c.peek(3)->text, "d");
  EXPECT_EQ(c.peek(4), nullptr);
  EXPECT_EQ(c.next_token().text, "a");
  EXPECT_TRUE(c.peek_raw()->is_open(Delimiter::None));
  EXPECT_EQ(c.next_token().text, "b");
  EXPECT_EQ(c.next_token().text, "c");
  EXPECT_EQ(c.peek_raw()->text, "d");  // the invisible Close was stepped over
  EXPECT_FALSE(c.at_end());
  c.next_token();
  EXPECT_TRUE(c.at_end());  // only an empty invisible group is left
  EXPECT_EQ(c.span(), Span{9});
}

TEST(Cursor, NextTreeTakesAWholeInvisibleGroup) {
  Cursor c(invisible_stream());
  c.next_token();
  const uint32_t start = c.position();
  EXPECT_TRUE(c.next_tree().is_open(Delimiter::None));
  EXPECT_EQ(c.peek()->text, "d");
  EXPECT_EQ(c.slice_from(start).to_stream().size(), 4u);
}

TEST(Cursor, GroupsAndEndSpans) {
  Source src("f(a, b) [x]");
  Cursor c = src.cursor();
  c.next_token();
  Cursor inner = c;
  EXPECT_FALSE(c.group(Delimiter::Bracket, inner));
  ASSERT_TRUE(c.group(Delimiter::Parenthesis, inner));
  EXPECT_EQ(inner.depth(), 1u);
  EXPECT_EQ(src.at(inner.end_span()), "1:7");  // the `)`
  inner.next_token();
  inner.next_token();
  inner.next_token();
  EXPECT_TRUE(inner.at_end());
  EXPECT_EQ(src.describe(inner.error("expected `,`")), "unexpected end of input, expected `,` @ 1:7");
  EXPECT_EQ(src.describe(c.error("expected `;`")), "expected `;` @ 1:9");
  Cursor bracket = c;
  ASSERT_TRUE(c.group(Delimiter::Bracket, bracket));
  EXPECT_TRUE(c.at_end());
  EXPECT_EQ(c.end_span(), src.end);
  // A whole stream made without an end span ends at the call site.
  Cursor whole = Cursor::over(TokenStream());
  EXPECT_EQ(whole.error("expected string literal").first().start, Span::call_site());
}

TEST(Cursor, ForkAndAdvance) {
  Source src("a b c");
  Cursor c = src.cursor();
  Cursor f = c.fork();
  f.next_token();
  f.next_token();
  EXPECT_TRUE(c.peek_ident("a"));
  c.advance_to(f);
  EXPECT_TRUE(c.peek_ident("c"));
}

TEST(Cursor, NestingLimit) {
  Source src("x");
  Cursor c = src.cursor();
  Error err;
  for (uint32_t i = 0; i < max_nesting_depth; ++i) ASSERT_TRUE(c.enter_level(err));
  EXPECT_FALSE(c.enter_level(err));
  EXPECT_EQ(src.describe(err), "nesting limit of " + std::to_string(max_nesting_depth) + " reached @ 1:1");
  c.leave_level();
  EXPECT_TRUE(c.enter_level(err));
}

}  // namespace
}  // namespace velmor::syntax
