// Pieces of the item and type grammar shared between its files.
#pragma once

#include "platform/syntax/grammar.hpp"
#include "platform/syntax/lookahead.hpp"
#include "platform/syntax/parse_internal.hpp"

namespace velmor::syntax::detail {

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
// `<...>` generic arguments after a path segment (also `::<...>`).
Status parse_generic_args_status(Cursor& c);
// An expression delimited where the grammar expects one (initializers,
// discriminants, array lengths): the cursor is left after it.
Status parse_expr_status(Cursor& c);

}  // namespace velmor::syntax::detail
