// Inputs the fuzzers found, kept as cases: each one lexes, and printing
// the tokens must give text that lexes back to the very same tokens, but
// for the CR LF that a literal can keep (the last test).
#include <gtest/gtest.h>

#include <string_view>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::tokens {
namespace {

struct Case {
  std::string_view text;
  std::string_view printed;
};

const Case cases[] = {
    // `#!` not followed by `[` at the start of printed text reads as a
    // shebang line and vanished when lexed again.
    {" #!x", " #! x"},
    {" #!", " #!"},
    {" #! /*c*/ x", " #! x"},
    // Still an inner attribute: no leading space.
    {"#![doc = \"x\"]", "#! [ doc = \"x\" ]"},
};

TEST(FuzzRegressions, PrintedTokensLexBack) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto lexed = lex(c.text, Span::call_site());
    ASSERT_TRUE(lexed.ok());
    const std::string printed = to_string(*lexed);
    EXPECT_EQ(printed, c.printed);
    auto again = lex(printed, Span::call_site());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(same_tokens(*lexed, *again));
  }
}

// A CR in the whitespace that a line continuation skips stays in the
// literal, and lexing reads CR LF as LF, as the compiler does both; so the
// printed text of such a literal lexes to a literal one CR shorter, of the
// same value (the expand target took that for a printing fault).
TEST(FuzzRegressions, CarriageReturnsAfterLineContinuation) {
  struct Case {
    std::string_view text;
    std::string_view lexed;    // the compiler's literal too
    std::string_view relexed;  // lexing the printed text
    std::string_view value;
  };
  const Case cases[] = {
      {"\"G\\\n\r\r\n\"", "\"G\\\n\r\n\"", "\"G\\\n\n\"", "G"},  // `get` on this aborted the target
      {"\"a\\\n\r b\"", "\"a\\\n\r b\"", "\"a\\\n\r b\"", "ab"},
      {"\"a\\\r\n\r\n b\"", "\"a\\\n\n b\"", "\"a\\\n\n b\"", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto lexed = lex(c.text, Span::call_site());
    ASSERT_TRUE(lexed.ok());
    ASSERT_EQ(lexed->size(), 1u);
    EXPECT_EQ((*lexed)[0].text, c.lexed);
    auto again = lex(to_string(*lexed), Span::call_site());
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ((*again)[0].text, c.relexed);
    for (const std::string_view text : {(*lexed)[0].text.view(), (*again)[0].text.view()}) {
      auto read = read_str_literal(text);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->value, c.value);
    }
  }
}

}  // namespace
}  // namespace velmor::tokens
