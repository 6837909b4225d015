// Blocks and statements: `let` (with `else`), items inside blocks,
// expression statements with and without `;`, macro statements, empty
// statements, and invisible groups standing for whole statements.
#include <utility>

#include "platform/syntax/expr_internal.hpp"
#include "platform/syntax/grammar.hpp"

namespace velmor::syntax::detail {

namespace {

// `let pat: T = init else { .. };`. In the contents of an invisible group
// (`$s`), the statement may end with the group instead of a `;`.
Status parse_let_statement(Cursor& c, bool in_group) {
  c.next_token();  // `let`
  VELMOR_TRY(parse_pat(c));
  if (peek_colon(c)) {
    c.next_token();
    VELMOR_TRY(parse_type(c));
  }
  if (peek_eq(c)) {
    c.next_token();
    Expr init;
    VELMOR_TRY(parse_expr_into(c, ExprContext{}, init));
    if (c.peek_ident("else")) {
      // `let x = if a { b } else { c } else { .. }` and `let x = a && b
      // else { .. }` would read two ways.
      const Token& last = init.tokens.last();
      if (last.kind == Kind::Close && last.delimiter == Delimiter::Brace)
        return error_over(init.tokens, "right curly brace `}` before `else` in a `let...else` statement not allowed");
      if (init.kind == ExprKind::Binary && (init.op == "&&" || init.op == "||"))
        return error_over(init.tokens, "a `" + init.op + "` expression cannot be directly assigned in `let...else`");
      c.next_token();
      if (!c.peek_open(Delimiter::Brace)) return c.error("expected `{`");
      VELMOR_TRY(parse_block(c));
    }
  }
  if (!eat_punct(c, ';') && !(in_group && c.at_end())) return c.error("expected `;`");
  return ok_status();
}

// An expression statement: `;` ends it, or the end of the block (the
// block's value), or nothing at all after a block-like expression.
Status parse_expr_statement(Cursor& c) {
  Expr e;
  VELMOR_TRY(parse_expr_into(c, ExprContext{false, true, false}, e));
  if (eat_punct(c, ';') || c.at_end() || is_block_like(e)) return ok_status();
  return c.error("expected `;`");
}

Status parse_statement(Cursor& c, bool in_group);

// The statements inside an invisible group.
Status parse_group_statements(Cursor& inner) {
  LevelGuard level(inner);
  if (!level.ok()) return level.error;
  while (!inner.at_end()) VELMOR_TRY(parse_statement(inner, true));
  return ok_status();
}

// A statement that starts with a captured fragment: an expression that may
// go on (`$e + 1;`), or whole statements or an item (`$s`, `$i`), or the
// start of an item (`$vis fn f() {}`). Returns false when it is none of
// these and the item grammar should try.
VELMOR_OUT_OF_LINE bool parse_fragment_statement(Cursor& c, Status& status) {
  Cursor f = c.fork();
  status = parse_expr_statement(f);
  if (status.ok()) {
    c.advance_to(f);
    return true;
  }
  Cursor g = c.fork();
  Cursor inner(c.buffer(), 0, 0, c.span());
  g.group(Delimiter::None, inner);
  if (parse_group_statements(inner).ok()) {
    c.advance_to(g);
    eat_punct(c, ';');
    status = ok_status();
    return true;
  }
  return !peek_item(c);
}

VELMOR_OUT_OF_LINE Status parse_item_statement(Cursor& c) {
  auto item = parse_item(c);
  if (!item.ok()) return std::move(item).error();
  return check_item_at(*item, c.depth());
}

Status parse_statement(Cursor& c, bool in_group) {
  if (eat_punct(c, ';')) return ok_status();
  const Token* raw = c.peek_raw();
  if (raw && raw->kind == Kind::Open && raw->delimiter == Delimiter::None) {
    Status status = ok_status();
    if (parse_fragment_statement(c, status)) return status;
  }
  if (peek_item(c)) return parse_item_statement(c);
  if (c.peek_punct('#')) VELMOR_TRY(parse_outer_attributes(c));
  if (c.peek_ident("let")) return parse_let_statement(c, in_group);
  return parse_expr_statement(c);
}

}  // namespace

Result<Unit> parse_statements(Cursor& c, bool inner_attributes) {
  LevelGuard level(c);
  if (!level.ok()) return level.error;
  if (inner_attributes) VELMOR_TRY(parse_inner_attributes(c));
  while (!c.at_end()) VELMOR_TRY(parse_statement(c, false));
  return Unit{};
}

Result<Unit> parse_block_contents(Cursor& c) { return parse_statements(c, true); }

Result<Slice> parse_block(Cursor& c) {
  const uint32_t start = c.position();
  Cursor inner(c.buffer(), 0, 0, c.span());
  if (!c.group(Delimiter::Brace, inner)) return c.error("expected `{`");
  VELMOR_TRY(parse_statements(inner, true));
  return c.slice_from(start);
}

}  // namespace velmor::syntax::detail
