// The token helpers of grammar_internal.hpp that every file of the grammar
// calls, compiled here once. As inline functions they were compiled again
// in every unit that called them, since g++ at -Og calls them rather than
// inlining them.
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/concat.hpp"
#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax::detail {

bool is_underscore(const Token* t) {
  // `_` is matched in both forms it can take, an identifier or a punctuation token; a raw
  // identifier and a null `t` give false.
  return t && ((t->kind == Kind::Ident && !t->raw && t->text == "_") || t->is_punct('_'));
}

bool peek_punct2(const Cursor& c, char a, char b, size_t n) {
  const Token* x = c.peek(n);
  // Only the first token's spacing counts: `->` matches, `- >` does not, and whatever follows `b`
  // is left open.
  if (!x || !x->is_punct(a) || x->spacing != Spacing::Joint) return false;
  const Token* y = c.peek(n + 1);
  return y && y->is_punct(b);
}

bool peek_colon(const Cursor& c, size_t n) {
  const Token* x = c.peek(n);
  return x && x->is_punct(':') && !peek_path_sep(c, n);
}

bool peek_eq(const Cursor& c, size_t n) {
  const Token* x = c.peek(n);
  if (!x || !x->is_punct('=')) return false;
  if (x->spacing == Spacing::Joint) {
    const Token* y = c.peek(n + 1);
    // `==` and `=>` are refused, but `=&` still counts as `=`, since a Joint `=` may touch an
    // unrelated operator.
    if (y && (y->is_punct('=') || y->is_punct('>'))) return false;
  }
  return true;
}

bool peek_lifetime(const Cursor& c, size_t n) {
  const Token* x = c.peek(n);
  if (!x || !x->is_punct('\'')) return false;
  // A lifetime is two tokens, a `'` and then an identifier, so callers that skip one must take
  // both.
  const Token* y = c.peek(n + 1);
  return y && y->kind == Kind::Ident;
}

bool eat_punct(Cursor& c, char p) {
  if (!c.peek_punct(p)) return false;
  c.next_token();
  return true;
}

bool eat_path_sep(Cursor& c) {
  if (!peek_path_sep(c)) return false;
  c.next_token();
  c.next_token();
  return true;
}

bool peek_macro_path(const Cursor& c) {
  // The scan moves a fork, so `c` stays put whatever the answer.
  Cursor f = c.fork();
  eat_path_sep(f);
  while (true) {
    const Token* t = f.peek();
    if (!t || t->kind != Kind::Ident) return false;
    f.next_token();
    if (!eat_path_sep(f)) break;
  }
  const Token* g = f.peek(1);
  // In `a != b` the token after `!` is `=`, not an opening delimiter, so a comparison is not taken
  // for a macro call.
  return f.peek_punct('!') && g && g->kind == Kind::Open && g->delimiter != Delimiter::None;
}

bool eat_arrow(Cursor& c) {
  if (!peek_arrow(c)) return false;
  c.next_token();
  c.next_token();
  return true;
}

bool eat_keyword(Cursor& c, const char* word) {
  if (!c.peek_ident(word)) return false;
  c.next_token();
  return true;
}

// The two pairs overlap on the middle dot, so both the first and second dots must be Joint.
bool peek_dot3(const Cursor& c) { return peek_punct2(c, '.', '.') && peek_punct2(c, '.', '.', 1); }

bool enter_invisible(Cursor& c, Cursor& inner) {
  if (!c.group(Delimiter::None, inner)) return false;
  while (true) {
    const Token* raw = inner.peek_raw();
    // `partner` is the distance from the opening token to its closing one. With the opening at 5,
    // a partner of 4 and a limit of 10, 5 + 4 + 1 reaches the limit: the group is all of `inner`,
    // so it is stepped into. Anything after it, or an empty `inner`, ends the loop.
    if (!raw || !raw->is_open(Delimiter::None) || inner.position() + raw->partner + 1 != inner.limit()) return true;
    Cursor deeper;
    inner.group(Delimiter::None, deeper);
    inner = std::move(deeper);
  }
}

Status expect_punct(Cursor& c, char p) {
  // On a mismatch nothing is consumed, so the error is raised at the unexpected token.
  if (eat_punct(c, p)) return ok_status();
  return c.error(concat({"expected `", std::string_view(&p, 1), "`"}));
}

Status expect_keyword(Cursor& c, const char* word) {
  if (eat_keyword(c, word)) return ok_status();
  return c.error(concat({"expected `", word, "`"}));
}

VELMOR_COLD Error error_at(const Cursor& c, const char* message) { return c.error(message); }

VELMOR_COLD Error error_at(Span span, std::string message) { return Error(std::move(message), span); }

VELMOR_COLD Error found_keyword(std::string_view what, const Token& keyword) {
  return Error(concat({"expected ", what, ", found keyword `", keyword.text, "`"}), keyword.span);
}

}  // namespace velmor::syntax::detail
