// Blocks and statements: `let` (with `else`), items inside blocks,
// expression statements with and without `;`, macro statements, empty
// statements, and invisible groups standing for whole statements.
#include <utility>

#include "platform/base/concat.hpp"
#include "platform/syntax/grammar_internal.hpp"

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
        return error_over(init.tokens,
                          concat({"a `", init.op, "` expression cannot be directly assigned in `let...else`"}));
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
  LevelGuard level(inner, Nest::Statements);
  if (!level.ok()) return level.error();
  while (!inner.at_end()) VELMOR_TRY(parse_statement(inner, true));
  return ok_status();
}

// Whether the token after a fragment goes on with an expression the
// fragment starts: `$e + 1`, `$e.f()`, `$e?`, `$f(x)`, `$a[i]`, `$e as T`.
bool continues_expression(const Cursor& after) {
  const Token* t = after.peek();
  if (!t) return false;
  if (t->is_punct('.') || t->is_punct('?') || t->is_open(Delimiter::Parenthesis) || t->is_open(Delimiter::Bracket))
    return true;
  return peek_binary_operator(after);
}

// Whether the contents of a group hold a `;` of their own (not inside a
// group of theirs): then they are statements, never one expression.
bool holds_semicolon(Cursor contents) {
  while (!contents.at_end())
    if (contents.next_tree().is_punct(';')) return true;
  return false;
}

// A statement that starts with a captured fragment: an expression that may
// go on (`$e + 1;`), or whole statements or an item (`$s`, `$i`), or the
// start of an item (`$vis fn f() {}`). Returns false when it is none of
// these and the item grammar should try.
//
// Each fragment is read once in the common cases, so that fragments nested
// in fragments cost time in proportion to their size: the expression first
// when what follows goes on with one, the statements first otherwise, and
// no expression at all for contents with a `;` of their own. The other
// reading is tried when the first fails, as when an expression starts with
// a block (`{ a } + 1`, which statements end after `}`), but not for
// contents that start with a fragment of their own: that one has had both
// readings already, and trying again at every level of such nesting would
// take time square in its depth.
VELMOR_OUT_OF_LINE bool parse_fragment_statement(Cursor& c, Status& status) {
  Cursor g = c.fork();
  Cursor inner;
  enter_invisible(g, inner);
  const bool expression_first = continues_expression(g);
  const bool may_be_expression = !holds_semicolon(inner);
  const bool retry = !is_invisible_open(inner.peek_raw());
  const auto as_statements = [&] {
    Cursor contents = inner;
    Status s = parse_group_statements(contents);
    if (s.ok()) {
      c.advance_to(g);
      eat_punct(c, ';');
    }
    return s;
  };
  const auto as_expression = [&] {
    Cursor f = c.fork();
    Status s = parse_expr_statement(f);
    if (s.ok()) c.advance_to(f);
    return s;
  };
  Status first = expression_first && may_be_expression ? as_expression() : as_statements();
  if (first.ok() || is_nesting_error(first.error()) || !retry) {
    status = std::move(first);
    return status.ok() || is_nesting_error(status.error()) || !peek_item(c);
  }
  if (expression_first && may_be_expression) {
    Status second = as_statements();
    status = second.ok() ? std::move(second) : std::move(first);
  } else {
    status = may_be_expression ? as_expression() : std::move(first);
  }
  if (status.ok() || is_nesting_error(status.error())) return true;
  return !peek_item(c);
}

VELMOR_OUT_OF_LINE Status parse_item_statement(Cursor& c) {
  VELMOR_ASSIGN_OR_RETURN(auto&& item, parse_item(c));
  return check_item_at(item, c);
}

Status parse_statement(Cursor& c, bool in_group) {
  if (eat_punct(c, ';')) return ok_status();
  const Token* raw = c.peek_raw();
  if (raw && raw->kind == Kind::Open && raw->delimiter == Delimiter::None) {
    Status status = ok_status();
    if (parse_fragment_statement(c, status)) return status;
  }
  if (peek_item(c)) return parse_item_statement(c);
  if (c.peek_punct('#')) VELMOR_TRY(drop_outer_attributes(c));
  if (c.peek_ident("let")) return parse_let_statement(c, in_group);
  return parse_expr_statement(c);
}

}  // namespace

Result<Unit> parse_statements(Cursor& c, bool inner_attributes) {
  LevelGuard level(c, Nest::Statements);
  if (!level.ok()) return level.error();
  if (inner_attributes) VELMOR_TRY(parse_inner_attributes(c));
  while (!c.at_end()) VELMOR_TRY(parse_statement(c, false));
  return Unit{};
}

Result<Unit> parse_block_contents(Cursor& c) { return parse_statements(c, true); }

Result<Slice> parse_block(Cursor& c) {
  const uint32_t start = c.position();
  Cursor inner;
  if (!c.group(Delimiter::Brace, inner)) return c.error("expected `{`");
  VELMOR_TRY(parse_statements(inner, true));
  return c.slice_from(start);
}

}  // namespace velmor::syntax::detail
