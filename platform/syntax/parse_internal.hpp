// Grammar pieces shared between the grammar files (not for callers outside
// platform/syntax). Items, attributes, paths and types live in the item and
// type files; expressions, patterns, statements and blocks in the
// expression files.
#pragma once

#include <string_view>

#include "platform/base/vec.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::syntax::detail {

// Strict and reserved keywords of the 2021 edition (and `async`, `await`,
// `dyn`, `try`), which are not identifiers unless written raw.
bool is_keyword(std::string_view word);

// ----- items, attributes, paths, types (items/types files) -----
Result<Vec<Attribute>> parse_outer_attributes(Cursor& c);
Result<Vec<Attribute>> parse_inner_attributes(Cursor& c);
// Outer attributes that are parsed and dropped (of fields, parameters,
// expressions, statements): out of line, so that the recursive callers
// hold no list.
Result<tokens::Unit> drop_outer_attributes(Cursor& c);
// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, or nothing.
Result<Slice> parse_visibility(Cursor& c);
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
// Whether an item (not an expression statement) starts here: `fn`, `pub`,
// `struct`, `use`, `mod`, `impl`, `unsafe fn`, `const NAME`, `static`,
// `macro_rules!`, ... after any attributes.
bool peek_item(const Cursor& c);
// `path ! (..)` / `[..]` / `{..}`; the cursor is at the path.
Result<Slice> parse_macro_call(Cursor& c);

// ----- expressions, patterns, statements (expression files) -----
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

}  // namespace velmor::syntax::detail
