// Stand-ins for the expression grammar until its files land: each
// delimits its construct by scanning. Weak, so the real ones replace them.
#include "platform/syntax/grammar.hpp"
#include "platform/syntax/lookahead.hpp"

namespace velmor::syntax {
using namespace detail;
namespace {
// Steps over whole token trees up to a `,` or `;` at the cursor's own level, or to the end, and
// returns the slice it crossed. A group is one tree, so commas inside it don't count: `f(a, b), c`
// gives `f(a, b)`. With `stop_colon`, `x: u8` gives `x`. The stopping token stays for the caller.
Slice scan_until(Cursor& c, bool stop_colon) {
  const uint32_t start = c.position();
  while (!c.at_end()) {
    const Token* t = c.peek();
    if (t->is_punct(',') || t->is_punct(';')) break;
    if (stop_colon && peek_colon(c)) break;
    // Takes the first `:` of `::` here and the second through next_tree(), so that `a::b: T` is
    // cut after `b` and not in the middle of the separator.
    if (peek_path_sep(c)) c.next_token();
    c.next_tree();
  }
  return c.slice_from(start);
}
}  // namespace

__attribute__((weak)) Result<Expr> parse_expr(Cursor& c) {
  if (c.at_end()) return c.error("expected an expression");
  Expr e;
  e.kind = c.peek_literal() && !c.peek(1) ? ExprKind::Lit : ExprKind::Path;
  e.tokens = scan_until(c, false);
  return e;
}
__attribute__((weak)) Result<tokens::Unit> check_item_deep(const Item&) { return tokens::Unit{}; }

namespace detail {
__attribute__((weak)) Result<Slice> parse_pat_no_top_alt(Cursor& c) { return scan_until(c, true); }
__attribute__((weak)) Result<Slice> parse_pat(Cursor& c) { return scan_until(c, true); }
__attribute__((weak)) Result<Slice> parse_block(Cursor& c) {
  const uint32_t start = c.position();
  if (!c.peek_open(Delimiter::Brace)) return c.error("expected `{`");
  c.next_tree();
  return c.slice_from(start);
}
}  // namespace detail
}  // namespace velmor::syntax

#include "platform/tokens/literal.hpp"
namespace velmor::tokens {
__attribute__((weak)) LiteralKind literal_kind(std::string_view t) {
  if (t.empty()) return LiteralKind::Invalid;
  if (t[0] == '"') return LiteralKind::Str;
  if (t[0] == 'r' && t.size() > 1 && (t[1] == '"' || t[1] == '#')) return LiteralKind::Str;
  // The quote after `b` decides: `b'x'` is Byte, while `b"x"` and `br"x"` fall to ByteStr.
  if (t[0] == 'b') return t.size() > 1 && t[1] == '\'' ? LiteralKind::Byte : LiteralKind::ByteStr;
  if (t[0] == 'c') return LiteralKind::CStr;
  if (t[0] == '\'') return LiteralKind::Char;
  if (t[0] >= '0' && t[0] <= '9') return LiteralKind::Int;
  return LiteralKind::Invalid;
}
__attribute__((weak)) std::optional<StrLiteral> read_str_literal(std::string_view t) {
  StrLiteral s;
  size_t q = t.find('"');
  size_t e = t.rfind('"');
  // The value runs between the first and last quote, so `r#"a"#` yields `a`; with fewer than two
  // quotes there is no value.
  if (q == std::string_view::npos || e == q) return std::nullopt;
  s.raw = t[0] == 'r';
  s.value = std::string(t.substr(q + 1, e - q - 1));
  return s;
}
}  // namespace velmor::tokens
