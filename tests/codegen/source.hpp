// Rust text in, tokens with line:col spans out, and token comparison.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/source_map.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::testing {

using tokens::Span;
using tokens::TokenStream;

class Source {
 public:
  // Lexes `text` as the next file ("1.rs", "2.rs", ...); lines count from 1.
  TokenStream lex(std::string_view text) {
    auto& maker = map.add_file(std::to_string(++files_) + ".rs", text);
    auto result = tokens::lex(text, maker);
    EXPECT_TRUE(result.ok()) << "does not lex: " << text;
    return result.ok() ? std::move(result).value() : TokenStream();
  }
  std::string at(Span span) const { return map.line_col(span); }

  tokens::SourceMap map;

 private:
  int files_ = 0;
};

// The tokens equal those of `expected` (kinds, texts, spacing, delimiters),
// the fixed runs of templates expanded.
inline ::testing::AssertionResult same_as(const TokenStream& actual_runs, std::string_view expected) {
  auto lexed = tokens::lex(expected, Span::call_site());
  if (!lexed.ok()) return ::testing::AssertionFailure() << "expected text does not lex: " << expected;
  TokenStream actual = actual_runs;
  actual.expand_runs();
  if (tokens::same_tokens(actual, lexed.value())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n  actual:   " << tokens::to_string(actual)
                                       << "\n  expected: " << tokens::to_string(lexed.value());
}

}  // namespace velmor::testing
