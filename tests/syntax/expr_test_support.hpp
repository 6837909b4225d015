// Test support for the expression, pattern and statement grammar: the
// grammars as whole-input parses, and a printer of an expression tree as
// fully parenthesised text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/syntax/grammar_internal.hpp"
#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax::testing {

using Unit = tokens::Unit;

// A stream with an invisible group: `before` ⟨inner⟩ `after`, each lexed;
// with `wraps` groups around `inner`, as a capture handed on through that
// many macros arrives.
inline Buffer with_group(const std::string& before, const std::string& inner, const std::string& after,
                         size_t wraps = 1) {
  TokenStream s;
  auto lex = [](const std::string& text) { return tokens::lex(text, Span{1}).value(); };
  s.append(lex(before));
  Vec<size_t> opens;
  for (size_t i = 0; i < wraps; ++i) opens.push_back(s.open_group(tokens::Delimiter::None, Span{1}));
  s.append(lex(inner));
  for (size_t i = wraps; i-- > 0;) s.close_group(opens[i]);
  s.append(lex(after));
  return velmor::share<const TokenStream>(std::move(s));
}

// `fn f() { ⟦⟦ .. inner .. ⟧ tail⟧ tail }`: n invisible groups, each
// followed inside its parent by `tail` (so no group is the whole of its
// parent's contents).
inline Buffer alternating_groups(size_t n, const std::string& inner, const std::string& tail) {
  auto lex = [](const std::string& text) { return tokens::lex(text, Span{1}).value(); };
  TokenStream s = lex("fn f()");
  const size_t body = s.open_group(tokens::Delimiter::Brace, Span{1});
  Vec<size_t> opens;
  for (size_t i = 0; i < n; ++i) opens.push_back(s.open_group(tokens::Delimiter::None, Span{1}));
  s.append(lex(inner));
  const TokenStream after = lex(tail);
  for (size_t i = n; i-- > 0;) {
    s.append(after);
    s.close_group(opens[i]);
  }
  s.close_group(body);
  return velmor::share<const TokenStream>(std::move(s));
}

inline Result<Unit> parse_one_expr(Cursor& c) {
  auto e = parse_expr(c);
  if (!e.ok()) return std::move(e).error();
  return Unit{};
}

inline Result<Unit> parse_one_pat(Cursor& c) {
  auto p = detail::parse_pat(c);
  if (!p.ok()) return std::move(p).error();
  return Unit{};
}

// The contents of a block (as between its braces).
inline Result<Unit> parse_statements(Cursor& c) { return detail::parse_block_contents(c); }

// Items parsed and deep-checked one by one.
inline Result<Unit> parse_items_deep(Cursor& c) {
  while (!c.at_end()) {
    auto item = parse_item(c);
    if (!item.ok()) return std::move(item).error();
    auto checked = check_item_deep(*item);
    if (!checked.ok()) return std::move(checked).error();
  }
  return Unit{};
}

inline std::string text_of(const Expr& e, uint32_t begin, uint32_t end) {
  return begin < end ? tokens::to_string(*e.tokens.buffer, begin, end) : std::string();
}

// The tree as text in which every operator node is parenthesised:
// `a + b * c` gives `(a + (b * c))`. Leaves and the forms the operators do
// not concern print their tokens.
inline std::string parenthesised(const Expr& e) {
  const auto child = [&](size_t i) { return parenthesised(e.children[i]); };
  const auto args = [&](size_t from) {
    std::string out;
    for (size_t i = from; i < e.children.size(); ++i) out += (i > from ? ", " : "") + child(i);
    return out;
  };
  switch (e.kind) {
    case ExprKind::Binary:
    case ExprKind::Assign:
      return "(" + child(0) + " " + e.op + " " + child(1) + ")";
    case ExprKind::Unary:
      return "(" + e.op + child(0) + ")";
    case ExprKind::Reference:
    case ExprKind::RawRef:
      return "(" + e.op + (e.op == "&" ? "" : " ") + child(0) + ")";
    case ExprKind::Cast:
      return "(" + child(0) + " as " + text_of(e, e.children[0].tokens.end + 1, e.tokens.end) + ")";
    case ExprKind::Range:
      if (e.children.size() == 2) return "(" + child(0) + " " + e.op + " " + child(1) + ")";
      if (e.children.empty()) return "(" + e.op + ")";
      if (e.children[0].tokens.begin == e.tokens.begin) return "(" + child(0) + " " + e.op + ")";
      return "(" + e.op + " " + child(0) + ")";
    case ExprKind::Try:
      return "(" + child(0) + "?)";
    case ExprKind::Await:
      return "(" + child(0) + ".await)";
    case ExprKind::Field:
      return "(" + child(0) + "." + e.op + ")";
    case ExprKind::MethodCall:
      return "(" + child(0) + "." + e.op + "(" + args(1) + "))";
    case ExprKind::Call:
      return "(" + child(0) + "(" + args(1) + "))";
    case ExprKind::Index:
      return "(" + child(0) + "[" + child(1) + "])";
    case ExprKind::Paren:
      return "(" + child(0) + ")";
    case ExprKind::Tuple:
      return "(" + args(0) + (e.children.size() == 1 ? ",)" : ")");
    case ExprKind::Array:
      return "[" + args(0) + "]";
    case ExprKind::Closure:
      return "(" + text_of(e, e.tokens.begin, e.children[0].tokens.begin) + " " + child(0) + ")";
    case ExprKind::Return:
    case ExprKind::Break:
      if (e.children.empty()) break;
      return "(" + text_of(e, e.tokens.begin, e.children[0].tokens.begin) + " " + child(0) + ")";
    case ExprKind::Let:
      return "(" + text_of(e, e.tokens.begin, e.children[0].tokens.begin) + " " + child(0) + ")";
    default:
      break;
  }
  return text_of(e, e.tokens.begin, e.tokens.end);
}

}  // namespace velmor::syntax::testing
