// Test support for the syntax layer: Rust source text lexed with positions.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/syntax/grammar_internal.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/source_map.hpp"
#include "tests/base/on_stack.hpp"

namespace velmor::syntax::testing {

using velmor::testing::on_stack;

// One lexed source: its map of positions, its buffer, and a cursor over it
// whose end-of-input span is the position just past the text.
struct Source {
  tokens::SourceMap map;
  Buffer buffer;
  Span end;

  explicit Source(std::string_view text) {
    tokens::SpanMaker& spans = map.add_file("test.rs", text);
    auto lexed = tokens::lex(text, spans);
    EXPECT_TRUE(lexed.ok()) << "does not lex: " << text;
    buffer = velmor::share<const TokenStream>(lexed.ok() ? std::move(lexed).value() : TokenStream());
    end = spans.make(static_cast<uint32_t>(text.size()), static_cast<uint32_t>(text.size()));
  }
  Cursor cursor() const { return Cursor(buffer, end); }
  std::string at(Span span) const { return map.line_col(span); }
  // "message @ line:col" of an error's first message (start span).
  std::string describe(const Error& e) const { return e.first().text + " @ " + at(e.first().start); }
};

// Runs a grammar over the whole source (leftovers are "unexpected token")
// and describes the outcome: "ok" or "message @ line:col".
template <class Parse>
std::string outcome(std::string_view text, Parse&& parse) {
  Source src(text);
  auto result = parse_all(src.cursor(), parse);
  return result.ok() ? "ok" : src.describe(result.error());
}

// Whether a node's tokens are the tokens of `text` (spans not compared).
inline bool tokens_are(const Slice& slice, std::string_view text) {
  auto lexed = tokens::lex(text, Span::call_site());
  return lexed.ok() && tokens::same_tokens(slice.to_stream(), lexed.value());
}

inline Result<tokens::Unit> parse_items(Cursor& c) {
  auto file = parse_file(c);
  if (!file.ok()) return std::move(file).error();
  return tokens::Unit{};
}

inline Result<tokens::Unit> parse_one_type(Cursor& c) {
  auto t = detail::parse_type(c);
  if (!t.ok()) return std::move(t).error();
  return tokens::Unit{};
}

// How many times larger than optimised frames this build's may be: two
// times unoptimised, four times under AddressSanitizer (whose builds have
// a stack guard as many times larger).
#if defined(__OPTIMIZE__)
inline constexpr size_t unoptimised_scale = 1;
#else
inline constexpr size_t unoptimised_scale = 2;
#endif
inline constexpr size_t frame_scale =
    parse_stack_guard > parse_stack_guard_unscaled ? parse_stack_guard / parse_stack_guard_unscaled : unoptimised_scale;

// A stack for a parse that may go as deep as the stack guard lets it, with
// room for the test around it: more than any parse the nesting limit
// accepts needs.
inline constexpr size_t budget_stack = parse_stack_guard + (size_t{2} << 20);

// The outcome of parsing `text` with `parse` (as outcome() does) on a
// thread whose stack is `stack` bytes.
inline std::string outcome_on_stack(const std::string& text, size_t stack,
                                    std::function<Result<tokens::Unit>(Cursor&)> parse) {
  std::string result;
  on_stack(stack, [&] { result = outcome(text, parse); });
  return result;
}

// `open` n times, then `middle`, then `close` n times.
inline std::string nested(size_t n, std::string_view open, std::string_view middle, std::string_view close) {
  std::string s;
  s.reserve(n * (open.size() + close.size()) + middle.size());
  for (size_t i = 0; i < n; ++i) s += open;
  s += middle;
  for (size_t i = 0; i < n; ++i) s += close;
  return s;
}

// `first` then n times `step`.
inline std::string chain(size_t n, std::string_view first, std::string_view step) {
  std::string s(first);
  s.reserve(first.size() + n * step.size());
  for (size_t i = 0; i < n; ++i) s += step;
  return s;
}

}  // namespace velmor::syntax::testing
