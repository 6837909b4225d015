// Deeply nested Rust text, for the benchmarks that measure the parser at
// depth (syntax.cpp) and the stack it takes there (stack_levels.cpp).
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"

namespace velmor::bench {

// `s` n times.
inline std::string repeat(size_t n, std::string_view s) {
  std::string out;
  out.reserve(n * s.size());
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `open` n times, then `middle`, then `close` n times.
inline std::string nest(size_t n, std::string_view open, std::string_view middle, std::string_view close) {
  return repeat(n, open) + std::string(middle) + repeat(n, close);
}

// A construct and its text at a size (a depth or a length).
struct Shape {
  const char* name;
  std::function<std::string(size_t)> text;
};

// The tokens of `text`; aborts when it does not lex.
inline syntax::Buffer lexed(const std::string& text) {
  auto tokens = tokens::lex(text, tokens::Span::call_site());
  if (!tokens.ok()) std::abort();
  return share<const tokens::TokenStream>(std::move(tokens).value());
}

}  // namespace velmor::bench
