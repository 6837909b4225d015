// Shared pieces of the expression, pattern and statement grammar files
// (expr*.cpp, pat.cpp, stmt.cpp, deep.cpp). Private to platform/syntax.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/base/compiler.hpp"
#include "platform/syntax/lookahead.hpp"
#include "platform/syntax/parse_internal.hpp"

namespace velmor::syntax::detail {

// These files may be compiled as one unit: their file-local names differ.

inline bool is_invisible_open(const Token* t) {
  return t && t->kind == tokens::Kind::Open && t->delimiter == tokens::Delimiter::None;
}
VELMOR_COLD inline Error error_at(const Cursor& c, const char* message) { return c.error(message); }
VELMOR_COLD inline Error error_at(Span span, std::string message) { return Error(std::move(message), span); }

// What the surrounding grammar allows in the expression being parsed.
struct ExprContext {
  // `Path { .. }` is not a struct literal here (conditions of if/while/
  // match, the iterator of for): the brace starts the body instead.
  bool no_struct = false;
  // The expression starts a statement (or a match arm body): a block-like
  // expression at its start ends it, except for `.` and `?` after it.
  bool stmt = false;
  // A condition: `let` may stand as the condition or as an operand of its
  // top-level `&&` chain.
  bool allow_let = false;

  // The context of an operand that does not start the expression.
  ExprContext inner() const { return ExprContext{no_struct, false, false}; }
};

// Binding strength of the binary-operator levels, loosest first.
enum class Prec : uint8_t {
  Lowest = 0,
  Assign,   // = += ... (right-associative)
  Range,    // .. ..= (non-associative)
  Or,       // ||
  And,      // &&
  Compare,  // == != < > <= >= (non-associative)
  BitOr,    // |
  BitXor,   // ^
  BitAnd,   // &
  Shift,    // << >>
  Sum,      // + -
  Product,  // * / %
  Cast,     // as
};

// An expression of at least `min` binding strength, built into `out` (a
// fresh node). Parsers of nested forms build their nodes in place.
Status parse_expr_into(Cursor& c, Prec min, ExprContext ctx, Expr& out);
inline Status parse_expr_into(Cursor& c, ExprContext ctx, Expr& out) {
  return parse_expr_into(c, Prec::Lowest, ctx, out);
}
Result<Expr> parse_expr_ctx(Cursor& c, ExprContext ctx);

// Whether the next token can begin an expression. With `no_struct`, a `{`
// does not (it is the body of the surrounding construct).
bool can_begin_expr(const Cursor& c, bool no_struct);

// Whether a binary operator (or `as`, or a range operator) is next.
bool peek_binary_operator(const Cursor& c);

// Block-like expressions (blocks, if, match, loops, brace macros, ...) end
// a statement without a `;`.
bool is_block_like(const Expr& e);

// Sets a node's kind and its tokens: from `start` to the cursor.
inline void finish(Expr& e, ExprKind kind, const Cursor& c, uint32_t start) {
  e.kind = kind;
  e.tokens = c.slice_from(start);
}

// ----- forms that start with a keyword, a label or `|` (expr_control.cpp) -----
// Each builds its node into `out`; `start` is where the expression began
// (before its outer attributes), so that the node's tokens include them.
// Whether the next tokens start a closure (`|`, `||`, `move |`, `async |`,
// `async move |`).
bool peek_closure(const Cursor& c);
Status parse_closure(Cursor& c, ExprContext ctx, uint32_t start, Expr& out);
Status parse_if(Cursor& c, uint32_t start, Expr& out);
Status parse_match(Cursor& c, uint32_t start, Expr& out);
// `loop`, `while`, `for` and `{ }`, each with an optional `'label:` first.
Status parse_labeled_or_loop(Cursor& c, uint32_t start, Expr& out);
// `{ .. }` as an expression.
Status parse_block_expr(Cursor& c, uint32_t start, Expr& out);
// `let pat = scrutinee` inside a condition.
Status parse_let_expr(Cursor& c, ExprContext ctx, uint32_t start, Expr& out);

// ----- statements and items (stmt.cpp, deep.cpp) -----
// Block contents: the inner attributes at the head, then statements.
// (parse_block_contents is the public form of this.)
Result<tokens::Unit> parse_statements(Cursor& c, bool inner_attributes);
// Deep check of an item that the parse of `outer` found.
Result<tokens::Unit> check_item_at(const Item& item, const Cursor& outer);

}  // namespace velmor::syntax::detail
