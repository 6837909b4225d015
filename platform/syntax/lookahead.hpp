// Token-level helpers of the grammar files: multi-character punctuation,
// keywords, and small consume-if-present operations.
#pragma once

#include <string_view>
#include <utility>

#include "platform/base/compiler.hpp"
#include "platform/base/result.hpp"  // VELMOR_TRY
#include "platform/syntax/cursor.hpp"

namespace velmor::syntax::detail {

// Rare paths (errors, VELMOR_COLD) and the bulky parts of a construct
// (VELMOR_OUT_OF_LINE) stay out of line, so that the recursive parse
// functions keep small frames: the stack is what limits nesting.

using tokens::Delimiter;
using tokens::Kind;
using tokens::Spacing;
using tokens::Unit;

using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

inline bool is_joint(const Token* t) { return t && t->kind == Kind::Punct && t->spacing == Spacing::Joint; }

// `_` arrives as an identifier from the compiler; accept a punct as well.
inline bool is_underscore(const Token* t) {
  return t && ((t->kind == Kind::Ident && !t->raw && t->text == "_") || t->is_punct('_'));
}

// Two punctuation characters written together, like `::` or `->`.
inline bool peek_punct2(const Cursor& c, char a, char b, size_t n = 0) {
  const Token* x = c.peek(n);
  if (!x || !x->is_punct(a) || x->spacing != Spacing::Joint) return false;
  const Token* y = c.peek(n + 1);
  return y && y->is_punct(b);
}
inline bool peek_path_sep(const Cursor& c, size_t n = 0) { return peek_punct2(c, ':', ':', n); }
inline bool peek_arrow(const Cursor& c, size_t n = 0) { return peek_punct2(c, '-', '>', n); }
// A lone `:` (not the first half of `::`).
inline bool peek_colon(const Cursor& c, size_t n = 0) {
  const Token* x = c.peek(n);
  return x && x->is_punct(':') && !peek_path_sep(c, n);
}
// A lone `=` (not `==` or `=>`).
inline bool peek_eq(const Cursor& c, size_t n = 0) {
  const Token* x = c.peek(n);
  if (!x || !x->is_punct('=')) return false;
  if (x->spacing == Spacing::Joint) {
    const Token* y = c.peek(n + 1);
    if (y && (y->is_punct('=') || y->is_punct('>'))) return false;
  }
  return true;
}
// 'a: a joint quote and an identifier.
inline bool peek_lifetime(const Cursor& c, size_t n = 0) {
  const Token* x = c.peek(n);
  if (!x || !x->is_punct('\'')) return false;
  const Token* y = c.peek(n + 1);
  return y && y->kind == Kind::Ident;
}
inline bool peek_underscore(const Cursor& c, size_t n = 0) { return is_underscore(c.peek(n)); }
inline bool peek_keyword(const Cursor& c, std::string_view word, size_t n = 0) { return c.peek_ident(word, n); }

inline bool eat_punct(Cursor& c, char p) {
  if (!c.peek_punct(p)) return false;
  c.next_token();
  return true;
}
inline bool eat_path_sep(Cursor& c) {
  if (!peek_path_sep(c)) return false;
  c.next_token();
  c.next_token();
  return true;
}
inline bool eat_arrow(Cursor& c) {
  if (!peek_arrow(c)) return false;
  c.next_token();
  c.next_token();
  return true;
}
inline bool eat_keyword(Cursor& c, std::string_view word) {
  if (!c.peek_ident(word)) return false;
  c.next_token();
  return true;
}
// `...` (three dots written together).
inline bool peek_dot3(const Cursor& c) { return peek_punct2(c, '.', '.') && peek_punct2(c, '.', '.', 1); }

// Steps into the invisible group at the position (a fragment a macro
// captured), and on into each invisible group that is the whole of the
// contents: a capture handed on through several macros comes wrapped once
// per macro, and only its contents count. False when no invisible group
// stands at the position.
inline bool enter_invisible(Cursor& c, Cursor& inner) {
  if (!c.group(Delimiter::None, inner)) return false;
  while (true) {
    const Token* raw = inner.peek_raw();
    if (!raw || !raw->is_open(Delimiter::None) || inner.position() + raw->partner + 1 != inner.limit()) return true;
    Cursor deeper;
    inner.group(Delimiter::None, deeper);
    inner = std::move(deeper);
  }
}

// Consumes `p` or fails with "expected `p`".
inline Status expect_punct(Cursor& c, char p) {
  if (eat_punct(c, p)) return ok_status();
  return c.error(std::string("expected `") + p + "`");
}
inline Status expect_keyword(Cursor& c, std::string_view word) {
  if (eat_keyword(c, word)) return ok_status();
  return c.error("expected `" + std::string(word) + "`");
}

}  // namespace velmor::syntax::detail
