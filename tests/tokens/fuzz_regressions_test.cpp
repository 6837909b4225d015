// Inputs the fuzzers found, kept as cases: each one lexes, and printing
// the tokens must give text that lexes back to the very same tokens.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/tokens/lexer.hpp"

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

}  // namespace
}  // namespace velmor::tokens
