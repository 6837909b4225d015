// The grammar's own pieces, shared between the files of platform/syntax and
// private to them: callers outside use grammar.hpp. In three parts: token
// helpers (punctuation written together, keywords, consume-if-present), the
// item and type grammar (attr, item, path, type, generics), and the
// expression grammar (expr*, pat, stmt, deep). The files may be compiled as
// one unit: their file-local names differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/compiler.hpp"
#include "platform/base/result.hpp"  // VELMOR_TRY
#include "platform/base/vec.hpp"
#include "platform/syntax/ast.hpp"
#include "platform/syntax/cursor.hpp"
#include "platform/syntax/grammar.hpp"

namespace velmor::syntax::detail {

// ===== token helpers =====

// Rare paths (errors, VELMOR_COLD) and the bulky parts of a construct
// (VELMOR_OUT_OF_LINE) stay out of line, so that the recursive parse
// functions keep small frames: the stack is what limits nesting.

using tokens::Delimiter;
using tokens::Kind;
using tokens::Spacing;
using tokens::Unit;

using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

// `_` arrives as an identifier from the compiler; accept a punct as well.
bool is_underscore(const Token* t);

// Two punctuation characters written together, like `::` or `->`.
bool peek_punct2(const Cursor& c, char a, char b, size_t n = 0);
inline bool peek_path_sep(const Cursor& c, size_t n = 0) { return peek_punct2(c, ':', ':', n); }
inline bool peek_arrow(const Cursor& c, size_t n = 0) { return peek_punct2(c, '-', '>', n); }
// A lone `:` (not the first half of `::`).
bool peek_colon(const Cursor& c, size_t n = 0);
// A lone `=` (not `==` or `=>`).
bool peek_eq(const Cursor& c, size_t n = 0);
// 'a: a joint quote and an identifier.
bool peek_lifetime(const Cursor& c, size_t n = 0);
inline bool peek_underscore(const Cursor& c, size_t n = 0) { return is_underscore(c.peek(n)); }

bool eat_punct(Cursor& c, char p);
bool eat_path_sep(Cursor& c);
bool eat_arrow(Cursor& c);
bool eat_keyword(Cursor& c, const char* word);
// `...` (three dots written together).
bool peek_dot3(const Cursor& c);
// `path ! (..)` ahead, or with `[..]` or `{..}`: a macro call in an
// expression or a pattern. The path is identifiers (keywords among them)
// joined by `::`, with or without a leading one, and no generic arguments;
// the group after the `!` must be a visible one.
bool peek_macro_path(const Cursor& c);

// Steps into the invisible group at the position (a fragment a macro
// captured), and on into each invisible group that is the whole of the
// contents: a capture handed on through several macros comes wrapped once
// per macro, and only its contents count. False when no invisible group
// stands at the position.
bool enter_invisible(Cursor& c, Cursor& inner);

// Consumes `p` or fails with "expected `p`".
Status expect_punct(Cursor& c, char p);
Status expect_keyword(Cursor& c, const char* word);

// ===== items, attributes, paths, types =====

// Outer attributes that are parsed and dropped (of fields, parameters,
// expressions, statements): out of line, so that the recursive callers
// hold no list.
Result<tokens::Unit> drop_outer_attributes(Cursor& c);
// An identifier that is not a keyword ("expected identifier", or
// "expected identifier, found keyword `k`").
Result<Token> parse_ident(Cursor& c);
// 'a as a Slice of its two tokens.
Result<Slice> parse_lifetime(Cursor& c);
Result<Slice> parse_type(Cursor& c);
// A type without a `+ Bound` tail (where the grammar needs one, e.g. `&T`,
// the type after `as`).
Result<Slice> parse_type_no_bounds(Cursor& c);
// `<...>` generic arguments after a path segment (also `::<...>`).
Result<Slice> parse_generic_args(Cursor& c);
// `<...>` generic parameters of an item, and `where ...`.
Result<Slice> parse_generics(Cursor& c);
Result<Slice> parse_where_clause(Cursor& c);
// `path ! (..)` / `[..]` / `{..}`; the cursor is at the path.
Result<Slice> parse_macro_call(Cursor& c);

// Trait and lifetime bounds after `:` or `impl`/`dyn`, joined by `+`. With
// `allow_plus` false only one bound is read. An empty list is accepted
// (`T:` is valid in where clauses and generics).
Status parse_bounds(Cursor& c, bool allow_plus);
// Whether a bound can start here.
bool peek_bound_start(const Cursor& c);
// A const generic argument or default: a literal, `-` literal, a block, or
// `true`/`false`; the cursor is at it.
bool peek_const_arg_start(const Cursor& c);
Status parse_const_arg(Cursor& c);
// `for<'a, 'b>` binders of higher-ranked bounds and fn pointers.
Status parse_for_binder(Cursor& c);
// Whether an identifier can be a path segment: any non-keyword, raw
// identifiers, `self`, `Self`, `super`, `crate` and `$crate`.
bool is_path_segment_ident(const Token& t);
// A type (with bounds unless `allow_plus` is false) or a path, where only
// getting past it matters. The path is recorded in `out` unless that is
// null.
Status parse_type_status(Cursor& c, bool allow_plus = true);
Status read_path(Cursor& c, PathStyle style, Path* out = nullptr);
// parse_generic_args, where only getting past them matters.
Status parse_generic_args_status(Cursor& c);
// An expression delimited where the grammar expects one (initializers,
// discriminants, array lengths): the cursor is left after it.
Status parse_expr_status(Cursor& c);

// ===== expressions, patterns, statements, blocks =====

// An expression in which a struct literal `S { .. }` is not allowed at the
// top (conditions of if/while/match, the iterator of for).
Result<Expr> parse_expr_no_struct(Cursor& c);
// A pattern with top-level alternatives `A | B` (let, match arms, closures
// without them).
Result<Slice> parse_pat(Cursor& c);
// A pattern without top-level alternatives (function and closure params).
Result<Slice> parse_pat_no_top_alt(Cursor& c);
// `{ statements }` with inner attributes, parsed statement by statement.
Result<Slice> parse_block(Cursor& c);
// The statements of a block's contents (the cursor is inside the braces).
Result<tokens::Unit> parse_block_contents(Cursor& c);

inline bool is_invisible_open(const Token* t) {
  return t && t->kind == tokens::Kind::Open && t->delimiter == tokens::Delimiter::None;
}
VELMOR_COLD Error error_at(const Cursor& c, const char* message);
VELMOR_COLD Error error_at(Span span, std::string message);
// "expected `what`, found keyword `k`", at the keyword.
VELMOR_COLD Error found_keyword(std::string_view what, const Token& keyword);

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
