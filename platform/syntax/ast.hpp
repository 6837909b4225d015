// Syntax nodes. Every node keeps the Slice of its tokens, so printing an
// unchanged node gives back exactly what was parsed.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/box.hpp"
#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"
#include "platform/syntax/cursor.hpp"

namespace velmor::syntax {

// A string literal token with its value read.
struct LitStr {
  Token token;         // the literal as written, with its span
  std::string value;   // escapes resolved
  std::string suffix;  // "" when none
  bool raw = false;

  Span span() const { return token.span; }
  void print(TokenStream& out) const;
};

struct PathSegment {
  Token ident;                 // the segment's identifier (or `Self`, `super`, ...)
  bool has_arguments = false;  // generic arguments or fn-style (..) -> T
};

struct Path {
  Slice tokens;
  bool leading_colon = false;
  Vec<PathSegment> segments;

  // Exactly the one identifier `name`: no leading `::`, one segment, no
  // generic arguments, not written raw.
  bool is_ident(std::string_view name) const;
  // The path as text, segments joined by "::" (leading "::" kept, generic
  // arguments left out), as messages cite it.
  std::string display() const;
  void print(TokenStream& out) const { tokens.print(out); }
};

enum class ExprKind : uint8_t {
  Array,
  Assign,
  Async,
  Await,
  Binary,
  Block,
  Break,
  Call,
  Cast,
  Closure,
  Const,
  Continue,
  Field,
  ForLoop,
  Group,
  If,
  Index,
  Infer,
  Let,
  Lit,
  Loop,
  Macro,
  Match,
  MethodCall,
  Paren,
  Path,
  Range,
  RawRef,
  Reference,
  Repeat,
  Return,
  Struct,
  Try,
  TryBlock,
  Tuple,
  Unary,
  Unsafe,
  While,
  Yield,
};

struct Expr {
  ExprKind kind = ExprKind::Lit;
  Slice tokens;        // attributes on the expression included
  Vec<Expr> children;  // operands / sub-expressions in source order
  // Binary, Assign (compound ops too), Unary, Range, Cast ("as"): the
  // operator as written, e.g. "+", "+=", "..=", "-", "!", "*", "as";
  // Reference / RawRef: "&", "&mut", "&raw const", "&raw mut"; Field and
  // MethodCall: the member's name ("x", "0", "len").
  std::string op;

  // Long operator chains make trees as deep as the chain: copies and
  // teardown walk them with an explicit stack, never by recursion.
  Expr() = default;
  Expr(const Expr& other);
  Expr(Expr&& other) noexcept = default;
  Expr& operator=(const Expr& other);
  Expr& operator=(Expr&& other) noexcept = default;
  ~Expr();

  // The string literal (plain or raw) of a literal expression that holds
  // one, read; none for any other expression.
  Opt<LitStr> lit_str() const;
  void print(TokenStream& out) const { tokens.print(out); }
};

enum class AttrStyle : uint8_t { Outer, Inner };
enum class MetaKind : uint8_t { Path, NameValue, List };

struct Attribute {
  Slice tokens;    // `#`, `!` for an inner one, and the bracket group
  Slice contents;  // inside the brackets (a buffer of its own when they were lazy)
  AttrStyle style = AttrStyle::Outer;
  Path path;
  MetaKind meta = MetaKind::Path;
  tokens::Delimiter list_delimiter = tokens::Delimiter::Parenthesis;  // List
  Span eq_span;                                                       // NameValue
  uint32_t list_open = 0;  // List: index of the list group's Open in contents.buffer

  // The contents of the list (MetaKind::List), as a cursor whose end span is
  // the list's closing delimiter. For the other forms it fails with
  // "expected attribute arguments in parentheses: #[{path}(...)]" at the
  // path, or "expected parentheses: #[{path}(...)]" at the `=` ("#![" for an
  // inner attribute).
  Result<Cursor> args() const;
  // A copy whose list contents are replaced by `contents`: style, brackets,
  // path and delimiter keep their tokens and spans.
  Attribute with_args(const TokenStream& contents) const;
  void print(TokenStream& out) const { tokens.print(out); }
  // Prints the attribute as an outer one: an inner `#![doc = ".."]` (or
  // `//!`) as `#[doc = ".."]`, its `#` and brackets as they were; an outer
  // one as it is.
  void print_as_outer(TokenStream& out) const;
};

// `name = value`, as in route options.
struct MetaNameValue {
  Slice tokens;
  Path path;
  Span eq_span;
  Expr value;
  void print(TokenStream& out) const { tokens.print(out); }
};

struct ItemFn {
  // Outer attributes in source order, then the inner attributes at the head
  // of the body. May be replaced; print() puts each back in its place.
  Vec<Attribute> attrs;
  Token ident;  // the name as written (raw flag kept)
  bool has_return_type = false;
  Slice tokens;  // the whole item as parsed
  Slice body;    // inside the body's braces, as far as it was read
  // Indices used by print(): into tokens.buffer, where the head (visibility
  // through signature) starts and ends and the body group's Open; into
  // body.buffer, the end of the body's inner attributes.
  uint32_t head_begin = 0;
  uint32_t head_end = 0;
  uint32_t body_open = 0;
  uint32_t body_inner_end = 0;
  // Where the body tree starts: body_open, or the Open of an invisible
  // group around the body (a `$body:block` of a macro).
  uint32_t body_wrap = 0;
  size_t outer_attr_count = 0;  // of attrs as parsed
  size_t inner_attr_count = 0;  // of attrs as parsed
  bool has_body = false;        // false for `fn f();` (traits, extern blocks)

  // Whether attrs still holds exactly the attributes that were parsed.
  bool unchanged() const;

  // Unchanged: exactly the parsed tokens. With a replaced attribute list:
  // the outer attributes, the head, and the body group with the inner
  // attributes at its head (the group keeps its spans; it loses its origin
  // only when its inner attributes changed).
  void print(TokenStream& out) const;
};

enum class ItemKind : uint8_t {
  Const,
  Enum,
  ExternBlock,
  ExternCrate,
  Fn,
  Impl,
  Macro,       // a macro call
  MacroDef,    // `macro name { .. }` (declarative macros 2.0)
  MacroRules,  // `macro_rules! name { .. }`
  Mod,
  Static,
  Struct,
  Trait,
  TraitAlias,
  Type,
  Union,
  Use,
  Verbatim,
};

struct ItemMod;

struct Item {
  ItemKind kind = ItemKind::Verbatim;
  Slice tokens;
  Box<ItemFn> fn;    // kind == Fn
  Box<ItemMod> mod;  // kind == Mod
  // Whether the item would print exactly its parsed tokens.
  bool unchanged() const;
  void print(TokenStream& out) const;
};

struct ItemMod {
  Vec<Attribute> attrs;  // outer
  Token ident;
  bool has_body = false;
  Vec<Attribute> inner_attrs;  // at the head of the body
  Vec<Item> items;
  Slice tokens;
  Slice body;                   // inside the braces when has_body
  uint32_t head_begin = 0;      // start of `vis mod name` (after the outer attributes)
  uint32_t head_end = 0;        // end of `vis mod name` (start of body or `;`)
  uint32_t body_open = 0;       // Open of the brace group in tokens.buffer when has_body
  uint32_t body_inner_end = 0;  // end of the body's inner attributes in body.buffer

  ItemMod() = default;
  ItemMod(ItemMod&&) noexcept = default;
  ItemMod& operator=(ItemMod&&) noexcept = default;
  // Modules inside modules are torn down with an explicit stack: a tree as
  // deep as the parse allows must not recurse here.
  ~ItemMod();

  // Whether the module and everything inside it would print exactly its
  // parsed tokens.
  bool unchanged() const;

  // Unchanged items print as parsed; the body group keeps its spans and
  // loses its origin when an item changed. Nested modules are walked with
  // an explicit stack, each once.
  void print(TokenStream& out) const;
};

struct File {
  Vec<Attribute> inner_attrs;
  Vec<Item> items;
};

}  // namespace velmor::syntax
