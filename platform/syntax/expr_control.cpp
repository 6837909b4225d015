// Expressions that start with a keyword, a label or `|`: blocks, if/else
// chains, match, loops, closures and `let` in conditions.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/syntax/expr_internal.hpp"
#include "platform/syntax/grammar.hpp"

namespace velmor::syntax::detail {

namespace {

// Condition of if/while: no struct literal at the top, `let` allowed.
constexpr ExprContext condition_context{true, false, true};

// `{ a: 1 }` or `{ a, b }` cannot start a block: it is a struct literal that
// the condition before it did not take.
bool looks_like_struct_body(const Cursor& c) {
  Cursor inner(c.buffer(), 0, 0, c.span());
  Cursor f = c.fork();
  if (!f.group(Delimiter::Brace, inner)) return false;
  const Token* t = inner.peek();
  if (!t || t->kind != Kind::Ident) return false;
  return peek_colon(inner, 1) || inner.peek_punct(',', 1);
}

// The block after a condition.
Result<Expr> parse_body_after_condition(Cursor& c) {
  if (!c.peek_open(Delimiter::Brace)) return c.error("expected `{`");
  const bool struct_like = looks_like_struct_body(c);
  const Span open_span = c.span();
  auto body = parse_block_expr(c);
  if (!body.ok() && struct_like)
    return Error("struct literals are not allowed here; wrap the struct literal in parentheses", open_span);
  return body;
}

Expr with_children(ExprKind kind, const Cursor& c, uint32_t start, std::vector<Expr> children) {
  Expr e = make_expr(kind, c, start);
  e.children = std::move(children);
  return e;
}

}  // namespace

Result<Expr> parse_block_expr(Cursor& c, uint32_t start) {
  VELMOR_TRY(parse_block(c));
  return make_expr(ExprKind::Block, c, start);
}

// `if c {} else if d {} else {}`: the chain is read in a loop, so a long
// else-if ladder does not nest the parser; the tree nests each `if` in the
// `else` of the one before.
Result<Expr> parse_if(Cursor& c, uint32_t first_start) {
  struct Link {
    uint32_t start;
    Expr cond;
    Expr then;
  };
  std::vector<Link> links;
  std::optional<Expr> last_else;
  while (true) {
    const uint32_t start = links.empty() ? first_start : c.position();
    c.next_token();  // `if`
    auto cond = parse_expr_ctx(c, condition_context);
    if (!cond.ok()) return cond;
    auto then = parse_body_after_condition(c);
    if (!then.ok()) return then;
    links.push_back(Link{start, std::move(cond).value(), std::move(then).value()});
    if (!eat_keyword(c, "else")) break;
    if (c.peek_ident("if")) continue;
    if (!c.peek_open(Delimiter::Brace)) return c.error("expected `{`");
    auto block = parse_block_expr(c);
    if (!block.ok()) return block;
    last_else = std::move(block).value();
    break;
  }
  const uint32_t end = c.position();
  std::optional<Expr> tail = std::move(last_else);
  for (size_t i = links.size(); i-- > 0;) {
    Expr node;
    node.kind = ExprKind::If;
    node.tokens = Slice{c.buffer(), links[i].start, end};
    node.children.reserve(3);
    node.children.push_back(std::move(links[i].cond));
    node.children.push_back(std::move(links[i].then));
    if (tail) node.children.push_back(std::move(*tail));
    tail = std::move(node);
  }
  return std::move(*tail);
}

// `match scrutinee { pat if guard => body, .. }`. Arms whose body is
// block-like need no comma.
Result<Expr> parse_match(Cursor& c, uint32_t start) {
  c.next_token();  // `match`
  auto scrutinee = parse_expr_ctx(c, ExprContext{true, false, false});
  if (!scrutinee.ok()) return scrutinee;
  std::vector<Expr> children;
  children.push_back(std::move(scrutinee).value());
  Cursor arms(c.buffer(), 0, 0, c.span());
  if (!c.group(Delimiter::Brace, arms)) return c.error("expected `{`");
  VELMOR_TRY(parse_inner_attributes(arms));
  while (!arms.at_end()) {
    VELMOR_TRY(parse_outer_attributes(arms));
    VELMOR_TRY(parse_pat(arms));
    if (eat_keyword(arms, "if")) {
      auto guard = parse_expr_ctx(arms, ExprContext{false, false, true});
      if (!guard.ok()) return guard;
      children.push_back(std::move(guard).value());
    }
    if (!peek_punct2(arms, '=', '>')) return arms.error("expected `=>`");
    arms.next_token();
    arms.next_token();
    auto body = parse_expr_ctx(arms, ExprContext{false, true, false});
    if (!body.ok()) return body;
    const bool block_like = is_block_like(*body);
    children.push_back(std::move(body).value());
    if (eat_punct(arms, ',') || arms.at_end() || block_like) continue;
    return arms.error("expected `,` following `match` arm");
  }
  return with_children(ExprKind::Match, c, start, std::move(children));
}

Result<Expr> parse_labeled_or_loop(Cursor& c, uint32_t start) {
  bool labeled = false;
  if (peek_lifetime(c)) {
    if (!peek_colon(c, 2)) return c.error("expected an expression");
    VELMOR_TRY(parse_lifetime(c));
    c.next_token();  // ':'
    labeled = true;
  }
  if (eat_keyword(c, "loop")) {
    auto body = parse_block_expr(c);
    if (!body.ok()) return body;
    std::vector<Expr> children;
    children.push_back(std::move(body).value());
    return with_children(ExprKind::Loop, c, start, std::move(children));
  }
  if (eat_keyword(c, "while")) {
    auto cond = parse_expr_ctx(c, condition_context);
    if (!cond.ok()) return cond;
    auto body = parse_body_after_condition(c);
    if (!body.ok()) return body;
    std::vector<Expr> children;
    children.push_back(std::move(cond).value());
    children.push_back(std::move(body).value());
    return with_children(ExprKind::While, c, start, std::move(children));
  }
  if (eat_keyword(c, "for")) {
    VELMOR_TRY(parse_pat(c));
    VELMOR_TRY(expect_keyword(c, "in"));
    auto iter = parse_expr_ctx(c, ExprContext{true, false, false});
    if (!iter.ok()) return iter;
    auto body = parse_body_after_condition(c);
    if (!body.ok()) return body;
    std::vector<Expr> children;
    children.push_back(std::move(iter).value());
    children.push_back(std::move(body).value());
    return with_children(ExprKind::ForLoop, c, start, std::move(children));
  }
  if (labeled && c.peek_open(Delimiter::Brace)) {
    VELMOR_TRY(parse_block(c));
    return make_expr(ExprKind::Block, c, start);
  }
  return c.error("expected `while`, `for`, `loop` or `{` after a label");
}

Result<Expr> parse_let_expr(Cursor& c, ExprContext ctx, uint32_t start) {
  c.next_token();  // `let`
  VELMOR_TRY(parse_pat(c));
  if (!peek_eq(c)) return c.error("expected `=`");
  c.next_token();
  // The scrutinee binds tighter than `&&`: `let x = a && b` is
  // `(let x = a) && b`.
  auto scrutinee = parse_expr_prec(c, Prec::Compare, ExprContext{ctx.no_struct, false, false});
  if (!scrutinee.ok()) return scrutinee;
  Expr e = make_expr(ExprKind::Let, c, start);
  e.children.push_back(std::move(scrutinee).value());
  return e;
}

bool peek_closure(const Cursor& c) {
  size_t n = 0;
  if (c.peek_ident("async", n)) ++n;
  if (c.peek_ident("move", n)) ++n;
  return c.peek_punct('|', n);
}

// `|a, b: T| body`, `|| body`, `move |x| ..`, `async move |x| ..`,
// `|x| -> T { .. }`.
Result<Expr> parse_closure(Cursor& c, ExprContext ctx, uint32_t start) {
  LevelGuard level(c);
  if (!level.ok()) return level.error;
  eat_keyword(c, "async");
  eat_keyword(c, "move");
  if (peek_punct2(c, '|', '|')) {
    c.next_token();
    c.next_token();
  } else {
    VELMOR_TRY(expect_punct(c, '|'));
    while (!c.peek_punct('|')) {
      if (c.at_end()) return c.error("expected `|`");
      if (c.peek_punct('#')) VELMOR_TRY(parse_outer_attributes(c));
      VELMOR_TRY(parse_pat_no_top_alt(c));
      if (peek_colon(c)) {
        c.next_token();
        VELMOR_TRY(parse_type(c));
      }
      if (!eat_punct(c, ',')) break;
    }
    VELMOR_TRY(expect_punct(c, '|'));
  }
  Expr body;
  if (eat_arrow(c)) {
    VELMOR_TRY(parse_type(c));
    if (!c.peek_open(Delimiter::Brace)) return c.error("expected `{`");
    auto block = parse_block_expr(c);
    if (!block.ok()) return block;
    body = std::move(block).value();
  } else {
    auto value = parse_expr_ctx(c, ExprContext{ctx.no_struct, false, false});
    if (!value.ok()) return value;
    body = std::move(value).value();
  }
  Expr e = make_expr(ExprKind::Closure, c, start);
  e.children.push_back(std::move(body));
  return e;
}

}  // namespace velmor::syntax::detail
