// Entry points of the grammar, for callers outside platform/syntax (the
// macros, the tools, the tests). Each parses from the cursor's position and
// leaves the cursor after what it read; on failure the cursor's position is
// unspecified (parse on a fork when you need to back off).
#pragma once

#include <string_view>

#include "platform/base/vec.hpp"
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
// Every attribute of the style at the position, in order (none is fine).
Result<Vec<Attribute>> parse_outer_attributes(Cursor& c);
Result<Vec<Attribute>> parse_inner_attributes(Cursor& c);

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, or nothing.
Result<Slice> parse_visibility(Cursor& c);

// Strict and reserved keywords of the 2021 edition (and `async`, `await`,
// `dyn`, `try`), which are not identifiers unless written raw.
bool is_keyword(std::string_view word);

// One item with its outer attributes (every kind).
Result<Item> parse_item(Cursor& c);
// Whether an item (not an expression statement) starts here: `fn`, `pub`,
// `struct`, `use`, `mod`, `impl`, `unsafe fn`, `const NAME`, `static`,
// `macro_rules!`, ... after any attributes.
bool peek_item(const Cursor& c);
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
