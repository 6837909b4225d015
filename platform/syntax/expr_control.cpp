// Expressions that start with a keyword, a label or `|`: blocks, if/else
// chains, match, loops, closures and `let` in conditions. Nodes are built in
// place, as in expr.cpp.
#include <string>
#include <utility>

#include "platform/base/vec.hpp"
#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax::detail {

namespace {

// Condition of if/while: no struct literal at the top, `let` allowed.
constexpr ExprContext condition_context{true, false, true};

// `{ a: 1 }` or `{ a, b }` cannot start a block: it is a struct literal that
// the condition before it did not take.
bool looks_like_struct_body(const Cursor& c) {
  Cursor inner;
  Cursor f = c.fork();
  if (!f.group(Delimiter::Brace, inner)) return false;
  const Token* t = inner.peek();
  if (!t || t->kind != Kind::Ident) return false;
  return peek_colon(inner, 1) || inner.peek_punct(',', 1);
}

VELMOR_COLD Status struct_body_error(const Cursor& c, Status failed) {
  if (!looks_like_struct_body(c)) return failed;
  return Error("struct literals are not allowed here; wrap the struct literal in parentheses", c.span());
}

// The block after a condition, as a new last child of `out`.
Status parse_body_after_condition(Cursor& c, Expr& out) {
  if (!c.peek_open(Delimiter::Brace)) return error_at(c, "expected `{`");
  const Cursor at_brace = c.fork();
  out.children.emplace_back();
  auto body = parse_block_expr(c, c.position(), out.children.back());
  if (!body.ok()) return struct_body_error(at_brace, std::move(body));
  return body;
}

Status parse_child(Cursor& c, ExprContext ctx, Expr& out) {
  out.children.emplace_back();
  return parse_expr_into(c, ctx, out.children.back());
}

}  // namespace

Status parse_block_expr(Cursor& c, uint32_t start, Expr& out) {
  VELMOR_TRY(parse_block(c));
  finish(out, ExprKind::Block, c, start);
  return ok_status();
}

// `if c {} else if d {} else {}`: the chain is read in a loop, so a long
// else-if ladder does not nest the parser; the tree nests each `if` in the
// `else` of the one before.
Status parse_if(Cursor& c, uint32_t first_start, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  // One `if` node each, with its condition and block; a final `else`
  // block comes last.
  Vec<Expr> links;
  Vec<uint32_t> starts;
  while (true) {
    starts.push_back(links.empty() ? first_start : c.position());
    links.emplace_back();
    c.next_token();  // `if`
    VELMOR_TRY(parse_child(c, condition_context, links.back()));
    VELMOR_TRY(parse_body_after_condition(c, links.back()));
    if (!eat_keyword(c, "else")) break;
    if (c.peek_ident("if")) continue;
    if (!c.peek_open(Delimiter::Brace)) return error_at(c, "expected `{`");
    links.emplace_back();
    VELMOR_TRY(parse_block_expr(c, c.position(), links.back()));
    break;
  }
  // Each `if` ends where the whole chain ends and holds the next link.
  const size_t ifs = starts.size();
  for (size_t i = ifs; i-- > 0;) {
    Expr& link = links[i];
    if (i + 1 < links.size()) link.children.push_back(std::move(links[i + 1]));
    finish(link, ExprKind::If, c, starts[i]);
  }
  out = std::move(links.front());
  return ok_status();
}

namespace {

// The head of a match arm: outer attributes, the pattern, the guard (a new
// last child of `out`) and `=>`.
VELMOR_OUT_OF_LINE Status parse_arm_head(Cursor& arms, Expr& out) {
  VELMOR_TRY(drop_outer_attributes(arms));
  VELMOR_TRY(parse_pat(arms));
  if (eat_keyword(arms, "if")) VELMOR_TRY(parse_child(arms, ExprContext{false, false, true}, out));
  if (!peek_punct2(arms, '=', '>')) return error_at(arms, "expected `=>`");
  arms.next_token();
  arms.next_token();
  return ok_status();
}

// After an arm's body: `,`, the end, or nothing after a block-like body.
VELMOR_OUT_OF_LINE Status parse_arm_end(Cursor& arms, const Expr& body) {
  if (eat_punct(arms, ',') || arms.at_end() || is_block_like(body)) return ok_status();
  return error_at(arms, "expected `,` following `match` arm");
}

// The scrutinee of a match, as the first child of `out`, and the inner
// attributes of the arms, whose cursor it makes.
VELMOR_OUT_OF_LINE Status parse_match_head(Cursor& c, Expr& out, Cursor& arms) {
  c.next_token();  // `match`
  VELMOR_TRY(parse_child(c, ExprContext{true, false, false}, out));
  if (!c.group(Delimiter::Brace, arms)) return error_at(c, "expected `{`");
  VELMOR_TRY(parse_inner_attributes(arms));
  return ok_status();
}

}  // namespace

// `match scrutinee { pat if guard => body, .. }`. Arms whose body is
// block-like need no comma.
Status parse_match(Cursor& c, uint32_t start, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  Cursor arms;
  VELMOR_TRY(parse_match_head(c, out, arms));
  while (!arms.at_end()) {
    VELMOR_TRY(parse_arm_head(arms, out));
    VELMOR_TRY(parse_child(arms, ExprContext{false, true, false}, out));
    VELMOR_TRY(parse_arm_end(arms, out.children.back()));
  }
  finish(out, ExprKind::Match, c, start);
  return ok_status();
}

Status parse_labeled_or_loop(Cursor& c, uint32_t start, Expr& out) {
  bool labeled = false;
  if (peek_lifetime(c)) {
    if (!peek_colon(c, 2)) return error_at(c, "expected an expression");
    VELMOR_TRY(parse_lifetime(c));
    c.next_token();  // ':'
    labeled = true;
  }
  ExprKind kind;
  if (eat_keyword(c, "loop")) {
    kind = ExprKind::Loop;
    out.children.emplace_back();
    VELMOR_TRY(parse_block_expr(c, c.position(), out.children.back()));
  } else if (eat_keyword(c, "while")) {
    kind = ExprKind::While;
    VELMOR_TRY(parse_child(c, condition_context, out));
    VELMOR_TRY(parse_body_after_condition(c, out));
  } else if (eat_keyword(c, "for")) {
    kind = ExprKind::ForLoop;
    VELMOR_TRY(parse_pat(c));
    VELMOR_TRY(expect_keyword(c, "in"));
    VELMOR_TRY(parse_child(c, ExprContext{true, false, false}, out));
    VELMOR_TRY(parse_body_after_condition(c, out));
  } else if (labeled && c.peek_open(Delimiter::Brace)) {
    kind = ExprKind::Block;
    VELMOR_TRY(parse_block(c));
  } else {
    return error_at(c, "expected `while`, `for`, `loop` or `{` after a label");
  }
  finish(out, kind, c, start);
  return ok_status();
}

Status parse_let_expr(Cursor& c, ExprContext ctx, uint32_t start, Expr& out) {
  c.next_token();  // `let`
  VELMOR_TRY(parse_pat(c));
  if (!peek_eq(c)) return error_at(c, "expected `=`");
  c.next_token();
  // The scrutinee binds tighter than `&&`: `let x = a && b` is
  // `(let x = a) && b`.
  out.children.emplace_back();
  VELMOR_TRY(parse_expr_into(c, Prec::Compare, ExprContext{ctx.no_struct, false, false}, out.children.back()));
  finish(out, ExprKind::Let, c, start);
  return ok_status();
}

bool peek_closure(const Cursor& c) {
  size_t n = 0;
  if (c.peek_ident("async", n)) ++n;
  if (c.peek_ident("move", n)) ++n;
  return c.peek_punct('|', n);
}

// `|a, b: T| body`, `|| body`, `move |x| ..`, `async move |x| ..`,
// `|x| -> T { .. }`.
Status parse_closure(Cursor& c, ExprContext ctx, uint32_t start, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  eat_keyword(c, "async");
  eat_keyword(c, "move");
  if (peek_punct2(c, '|', '|')) {
    c.next_token();
    c.next_token();
  } else {
    VELMOR_TRY(expect_punct(c, '|'));
    while (!c.peek_punct('|')) {
      if (c.at_end()) return error_at(c, "expected `|`");
      if (c.peek_punct('#')) VELMOR_TRY(drop_outer_attributes(c));
      VELMOR_TRY(parse_pat_no_top_alt(c));
      if (peek_colon(c)) {
        c.next_token();
        VELMOR_TRY(parse_type(c));
      }
      if (!eat_punct(c, ',')) break;
    }
    VELMOR_TRY(expect_punct(c, '|'));
  }
  if (eat_arrow(c)) {
    VELMOR_TRY(parse_type(c));
    if (!c.peek_open(Delimiter::Brace)) return error_at(c, "expected `{`");
    out.children.emplace_back();
    VELMOR_TRY(parse_block_expr(c, c.position(), out.children.back()));
  } else {
    VELMOR_TRY(parse_child(c, ExprContext{ctx.no_struct, false, false}, out));
  }
  finish(out, ExprKind::Closure, c, start);
  return ok_status();
}

}  // namespace velmor::syntax::detail
