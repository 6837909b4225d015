// Helpers for the macro tests: Rust text in, tokens with line:col spans out.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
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

// The tokens equal those of `expected` (kinds, texts, spacing, delimiters).
inline ::testing::AssertionResult same_as(const TokenStream& actual, std::string_view expected) {
  auto lexed = tokens::lex(expected, Span::call_site());
  if (!lexed.ok()) return ::testing::AssertionFailure() << "expected text does not lex: " << expected;
  if (tokens::same_tokens(actual, lexed.value())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n  actual:   " << tokens::to_string(actual)
                                       << "\n  expected: " << tokens::to_string(lexed.value());
}

// Runs `f` on a thread whose stack is `stack` bytes.
inline void on_stack(size_t stack, std::function<void()> f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  const auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, run, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// `open` n times, then `middle`, then `close` n times.
inline std::string nested(size_t n, std::string_view open, std::string_view middle, std::string_view close) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += open;
  s += middle;
  for (size_t i = 0; i < n; ++i) s += close;
  return s;
}

}  // namespace velmor::testing

#include <vector>

#include "platform/tokens/literal.hpp"

namespace velmor::testing {

// One `::core::compile_error! { "..." }` found after the item.
struct Diagnostic {
  std::string message;
  std::string start;  // line:col
  std::string end;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Diagnostic& d) {
    return os << d.start << "-" << d.end << " " << d.message;
  }
};

// The compile errors that follow the first `item_size` tokens of `out`.
// Fails the test when anything else follows.
inline std::vector<Diagnostic> compile_errors(const Source& src, const TokenStream& out, size_t item_size) {
  std::vector<Diagnostic> found;
  size_t i = item_size;
  while (i + 10 <= out.size() && out[i + 5].is_ident("compile_error")) {
    auto literal = tokens::read_str_literal(out[i + 8].text);
    found.push_back({literal ? literal->value : "<bad literal>", src.at(out[i].span), src.at(out[i + 8].span)});
    i += 10;
  }
  EXPECT_EQ(i, out.size()) << "unexpected tokens after the compile errors: " << tokens::to_string(out, i, out.size());
  return found;
}

}  // namespace velmor::testing
