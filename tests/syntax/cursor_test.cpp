// The cursor: lookahead through invisible groups, groups, end spans,
// errors, and the nesting limit.
#include <functional>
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

// Enters levels of `what` on `c` until one is refused; returns how many
// were entered, and leaves them all.
uint32_t levels_until_refused(Cursor& c, Nest what, Error& err) {
  uint32_t n = 0;
  while (c.enter_level(what)) ++n;
  err = c.nesting_error(what);
  for (uint32_t i = 0; i < n; ++i) c.leave_level(what);
  return n;
}

TEST(Cursor, EachClassNestsToItsLimitAndTheClassesShareOneBudget) {
  Source src("x");
  for (const Nest what :
       {Nest::Types, Nest::Expressions, Nest::Statements, Nest::Patterns, Nest::Items, Nest::UseTrees}) {
    Cursor c = src.cursor();
    Error err;
    EXPECT_EQ(levels_until_refused(c, what, err), nest_limit(what));
    EXPECT_EQ(c.nesting(), 0u);
    // Half the budget spent on one class leaves half of another's levels.
    for (uint32_t i = 0; i < nest_limit(Nest::Statements) / 2; ++i) ASSERT_TRUE(c.enter_level(Nest::Statements));
    const uint32_t rest = levels_until_refused(c, what, err);
    EXPECT_GE(rest, nest_limit(what) / 2 - 1);
    EXPECT_LE(rest, nest_limit(what) / 2 + 1);
  }
  Cursor c = src.cursor();
  Error err;
  levels_until_refused(c, Nest::Patterns, err);
  EXPECT_EQ(src.describe(err), "nesting too deep: patterns nested past the parser's limit @ 1:1");
}

TEST(Cursor, InnerCursorsGoOnWithTheOuterParse) {
  // Cursors over a group's contents, and cursors that continue another's
  // parse, start at its nesting.
  Source src("(x)");
  Cursor c = src.cursor();
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_TRUE(c.enter_level(Nest::Types));
  Cursor inner(src.buffer, 0, 0, src.end);
  Cursor outer = c;
  ASSERT_TRUE(outer.group(tokens::Delimiter::Parenthesis, inner));
  EXPECT_EQ(inner.nesting(), c.nesting());
  Error err;
  EXPECT_EQ(levels_until_refused(inner, Nest::Types, err), nest_limit(Nest::Types) - 1000);
  Cursor later(src.buffer, 1, 2, src.end);
  EXPECT_EQ(later.nesting(), 0u);
  later.continue_from(c);
  EXPECT_EQ(levels_until_refused(later, Nest::Types, err), nest_limit(Nest::Types) - 1000);
}

// Enters a level per call, each call taking about 8 KB of stack, until one
// is refused; returns the stack used by then. (The counted limit would
// allow more levels than the stack guard has room for.)
[[gnu::noinline]] size_t use_stack_until_refused(Cursor& c, uintptr_t top, Error& err) {
  volatile char pad[8192];
  for (size_t i = 0; i < sizeof pad; i += 1024) pad[i] = 0;  // all of it on the stack
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (!c.enter_level(Nest::UseTrees)) {
    err = c.nesting_error(Nest::UseTrees);
    return top - here;
  }
  const size_t used = use_stack_until_refused(c, top, err) + pad[0];
  c.leave_level(Nest::UseTrees);
  return used;
}

// Calls `f` about `bytes` of stack below the caller.
[[gnu::noinline]] void deeper_by(size_t bytes, const std::function<void()>& f) {
  volatile char pad[1024];
  pad[0] = 0;
  if (bytes <= sizeof pad) return f();
  deeper_by(bytes - sizeof pad + pad[0], f);
}

TEST(Cursor, TheStackGuardCatchesFramesTheLimitDoesNotCount) {
  // The safety net under the counted limit: a parse whose levels took far
  // more stack than the grammar's is refused at the guard, counted from
  // where the outer parse began (cursors over a group's contents and
  // cursors that continue it included), not from where they were made.
  static_assert(nest_limit(Nest::UseTrees) * size_t{8192} > parse_stack_guard);
  Error err;
  size_t used = 0;
  size_t inner_used = 0;
  size_t continued_used = 0;
  std::string described;
  testing::on_stack(testing::budget_stack + (size_t{2} << 20), [&] {
    Source src("(x)");
    Cursor c = src.cursor();
    const auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    used = use_stack_until_refused(c, top, err);
    described = src.describe(err);
    deeper_by(size_t{1} << 20, [&] {
      Cursor inner(src.buffer, 0, 0, src.end);  // made here, as the grammar makes them
      Cursor outer = c;
      ASSERT_TRUE(outer.group(tokens::Delimiter::Parenthesis, inner));
      inner_used = use_stack_until_refused(inner, top, err);
      Cursor later(src.buffer, 1, 2, src.end);
      later.continue_from(c);
      continued_used = use_stack_until_refused(later, top, err);
    });
  });
  EXPECT_GE(used, parse_stack_guard - 16384);
  EXPECT_LE(used, parse_stack_guard + 16384);
  EXPECT_EQ(described, "nesting too deep: use trees nested past the parser's stack limit @ 1:1");
  EXPECT_LE(inner_used, parse_stack_guard + 16384);
  EXPECT_LE(continued_used, parse_stack_guard + 16384);
}

}  // namespace
}  // namespace velmor::syntax
