// TokenStream's group bookkeeping, against the partner offsets the lexer
// sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/text.hpp"

namespace velmor::tokens {
namespace {

TokenStream lexed(std::string_view text) {
  auto s = lex(text, Span::call_site());
  EXPECT_TRUE(s.ok()) << text;
  return s.ok() ? std::move(s).value() : TokenStream();
}

void expect_same_partners(const TokenStream& got, const TokenStream& want, std::string_view what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].partner, want[i].partner) << what << " @" << i;
}

TEST(TokenStream, RelinkGroupsAfterContentsChangeLength) {
  // Tokens dropped from `before` (by index) give `after`; relinking from
  // `from`, the start of a run of whole trees, must give after's partners
  // and leave the trees before `from` alone.
  struct Case {
    std::string_view before;
    std::vector<size_t> dropped;
    std::string_view after;
    size_t from;
  };
  const std::vector<Case> cases = {
      {"(a)", {1}, "()", 0},
      {"a (b [c d] {e}) f", {4, 5}, "a (b [] {e}) f", 0},
      {"{{{x}}} y", {3}, "{{{}}} y", 0},
      {"(x) [(y z) {}] w", {5}, "(x) [(y) {}] w", 3},  // only the second tree changed
      {"a b", {0}, "b", 0},
  };
  for (const Case& c : cases) {
    const TokenStream before = lexed(c.before);
    TokenStream edited;
    for (size_t i = 0; i < before.size(); ++i)
      if (std::find(c.dropped.begin(), c.dropped.end(), i) == c.dropped.end()) edited.tokens.push_back(before[i]);
    edited.relink_groups(c.from);
    expect_same_partners(edited, lexed(c.after), c.before);
  }
}

// A text against a keyword, in each of the forms the parser compares with
// (a literal, a view, a NUL-terminated name): texts held inline and on the
// heap, a prefix either way, and a NUL inside the text, which a
// NUL-terminated name never matches.
TEST(Text, ComparesWithNames) {
  struct Case {
    std::string_view text;
    const char* name;
    bool equal;
  };
  const std::string_view long_name = "a_name_longer_than_the_inline_room";
  const std::vector<Case> cases = {
      {"fn", "fn", true},
      {"fn", "f", false},
      {"f", "fn", false},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"mod", "mud", false},
      {long_name, "a_name_longer_than_the_inline_room", true},
      {long_name, "a_name_longer_than_the_inline_roo", false},
      {long_name, "a_name_longer_than_the_inline_rooms", false},
      {std::string_view("a\0b", 3), "a", false},
  };
  for (const Case& c : cases) {
    const Text text(c.text);
    EXPECT_EQ(text.is(c.name), c.equal) << c.name;
    EXPECT_EQ(text == std::string_view(c.name), c.equal) << c.name;
    EXPECT_EQ(text == c.name, c.equal) << c.name;
  }
}

}  // namespace
}  // namespace velmor::tokens
