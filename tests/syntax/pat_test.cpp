// Patterns: the stable forms, where a pattern ends, and the rejected forms.
#include <string>
#include <vector>

#include "tests/syntax/expr_test_support.hpp"

namespace velmor::syntax {
namespace {

using testing::outcome;
using testing::parse_one_pat;
using testing::Source;

// Runs the pattern parser over three kinds of text: forms that must parse, patterns followed by
// other tokens, where the first token left shows the stopping point, and malformed input with its
// exact message and position. The first and last kind go through parse_one_pat and compare the
// string from outcome(). The middle one calls the parsers on a cursor directly, because leftovers
// are the point there.
TEST(Pat, StableFormsParse) {
  const std::vector<std::string> pats = {
      // wildcards, bindings
      "_",
      "x",
      "r#type",
      "mut x",
      "ref x",
      "ref mut x",
      "x @ Some(_)",
      "x @ 1..=5",
      "ref x @ [..]",
      "mut rest @ ..",
      // literals and ranges
      "1",
      "-1",
      "-1.5",
      "1u8",
      "'a'",
      "b'a'",
      "\"s\"",
      "b\"s\"",
      "c\"s\"",
      "true",
      "false",
      "'a'..='z'",
      "b'0'..=b'9'",
      "0..=9",
      "-10..=-1",
      "0..10",
      "1..",
      "..=5",
      "..5",
      "A..=B",
      "a::MIN..=a::MAX",
      "<T as Tr>::MIN..=0",
      // compound patterns
      "()",
      "(x)",
      "(x,)",
      "(a, b, c)",
      "(a, .., b)",
      "(.., z)",
      "[]",
      "[a, b]",
      "[a, .., b]",
      "[first, rest @ ..]",
      "[.., last]",
      "[1.., _]",
      "S",
      "a::b::C",
      "::a::B",
      "Self",
      "<T as Tr>::C",
      "S(a, b)",
      "S(..)",
      "Self(x)",
      "a::S(a, ..)",
      "S {}",
      "S { a }",
      "S { a, b: c, ref d, mut e, ref mut f }",
      "S { 0: x, 1: y }",
      "S { a, .. }",
      "S { #[cfg(x)] a, .. }",
      "Self { x }",
      "a::S::<u8> { x }",
      "E::V { a: E::W(b), .. }",
      // references and alternatives
      "&x",
      "&mut x",
      "&&x",
      "&(a, b)",
      "&[a, b]",
      "&&mut x",
      "A | B",
      "| A | B",
      "(A | B, C)",
      "Some(A | B)",
      "Some(1 | 2) | None",
      "[a | b, c]",
      // macro calls
      "m!()",
      "m![x]",
      "m! { x }",
      "a::m!(x)",
  };
  for (const std::string& p : pats) EXPECT_EQ(outcome(p, parse_one_pat), "ok") << p;
}

TEST(Pat, WhereAPatternEnds) {
  struct Case {
    const char* text;
    // Picks the entry point: parse_pat takes `A | B` as a whole, while parse_pat_no_top_alt stops
    // in front of the `|`. Closure parameters need the latter, since a `|` closes their list.
    bool top_alt;
    // Punctuation comes one character per token, so a following `=>` shows up as `=`. An empty
    // string means that nothing is left.
    const char* rest;  // the first token left
  };
  const std::vector<Case> cases = {
      {"x: u8", false, ":"},         // closure and fn parameters
      {"x | y", false, "|"},         // no alternatives without top_alt
      {"A | B => 1", true, "="},     // match arm
      {"A if c => 1", true, "if"},   // guard
      {"(a, b) in it", true, "in"},  // for
      {"Some(x) = y", true, "="},    // let
      {"x, y", true, ","},           // lists
      {"0.. => 1", true, "="},       // a half-open range before `=>`
      {"x @ A | B", true, ""},       // `(x @ A) | B`
      {"A || B", true, "|"},         // `||` is no alternative
  };
  for (const Case& c : cases) {
    Source src(c.text);
    Cursor cur = src.cursor();
    auto p = c.top_alt ? detail::parse_pat(cur) : detail::parse_pat_no_top_alt(cur);
    // The token left over says something about the pattern's end only if the parse succeeded, so a
    // failure ends the test here.
    ASSERT_TRUE(p.ok()) << c.text << ": " << src.describe(p.error());
    // At the end of input peek() gives null, which becomes the empty string below, as for `x @ A |
    // B`.
    const Token* next = cur.peek();
    EXPECT_EQ(next ? tokens::token_text(*next) : "", c.rest) << c.text;
  }
}

TEST(Pat, RejectedForms) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The column shows how far the parser got. `-x` fails at 1:2, since the minus is taken and a
  // literal has to follow. `S { .., a }` fails at the comma in column 7, since after `..` the
  // closing brace must come. `S { a: }` runs out of tokens at the `}` in column 8.
  const std::vector<Case> cases = {
      {"1...5", "`...` range patterns are deprecated; use `..=` for an inclusive range @ 1:2"},
      {"...5", "`...` range patterns are deprecated; use `..=` for an inclusive range @ 1:1"},
      {"1..=", "inclusive range with no end @ 1:2"},
      {"..=", "inclusive range with no end @ 1:1"},
      {"box x", "expected pattern, found keyword `box` @ 1:1"},
      {"const { 1 }", "expected pattern, found keyword `const` @ 1:1"},
      {"ref", "unexpected end of input, expected identifier @ 1:4"},
      {"mut 1", "expected identifier @ 1:5"},
      {"-x", "expected a literal @ 1:2"},
      {"S { a: }", "unexpected end of input, expected pattern @ 1:8"},
      {"S { .., a }", "expected `}` @ 1:7"},
      {"(a b)", "expected `,` or `)` @ 1:4"},
      {"[a b]", "expected `,` or `]` @ 1:4"},
      {"S { a b }", "expected `,` or `}` @ 1:7"},
      {"+", "expected pattern @ 1:1"},
      {"", "unexpected end of input, expected pattern @ 1:1"},
      {"A |", "unexpected end of input, expected pattern @ 1:4"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text, parse_one_pat), c.expected) << c.text;
}

}  // namespace
}  // namespace velmor::syntax
