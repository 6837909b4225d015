// Entry points of the grammar. Each parses from the cursor's position and
// leaves the cursor after what it read; on failure the cursor's position is
// unspecified (parse on a fork when you need to back off).
#pragma once

#include "platform/syntax/ast.hpp"

namespace velmor::syntax {

// A string literal, plain or raw. "expected string literal" otherwise.
Result<LitStr> parse_lit_str(Cursor& c);

// Paths in the three styles of the language:
//  Mod:  segments only (`a::b`, `::a`), no generic arguments;
//  Type: `Vec<T>`, `Fn(A) -> B`, `<T as Trait>::X`;
//  Expr: turbofish `Vec::<T>::new`, qualified `<T>::f`.
enum class PathStyle : uint8_t { Mod, Type, Expr };
Result<Path> parse_path(Cursor& c, PathStyle style);

Result<Expr> parse_expr(Cursor& c);
Result<MetaNameValue> parse_meta_name_value(Cursor& c);

Result<Attribute> parse_outer_attribute(Cursor& c);
Result<Attribute> parse_inner_attribute(Cursor& c);

// One item with its outer attributes (every kind).
Result<Item> parse_item(Cursor& c);
// One function item with a body, as a handler needs; anything else fails
// ("expected `fn`" at the token where it was expected, "expected `{`" at a
// `;` that ends it without a body). parse_item reads `fn f();` too, where
// traits and extern blocks allow it.
Result<ItemFn> parse_item_fn(Cursor& c);
// One module item; anything else fails ("expected `mod`").
Result<ItemMod> parse_item_mod(Cursor& c);
// Whether a module item starts here: `mod` or `unsafe mod` after any outer
// attributes (stepped over, not parsed) and a visibility.
bool peek_item_mod(const Cursor& c);
// A whole file: inner attributes, then items.
Result<File> parse_file(Cursor& c);

// Deep check: parses every function body, block, statement and expression
// inside an item (the ordinary item parse only delimits bodies).
Result<tokens::Unit> check_item_deep(const Item& item);

}  // namespace velmor::syntax
