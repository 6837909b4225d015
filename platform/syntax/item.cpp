// Items of every kind: functions, modules, structs, enums, unions, traits,
// impls, extern blocks and crates, use trees, consts, statics, type
// aliases, macro definitions (`macro_rules!` and `macro`) and macro calls;
// with `default` (specialization) before any of them, as the compiler
// parses it.
#include <string>
#include <utility>

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"
#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax {

using namespace detail;

namespace {

// Where an item stands: the grammar of associated and foreign items
// differs a little from that of module items.
enum class Context : uint8_t { Module, Trait, Impl, Extern };

// Raw identifiers pass before the keyword test, so one spelled like a keyword still counts as a
// name. `_` does not count: callers that allow it ask peek_underscore() as well. Past the end of
// input the answer is false.
bool peek_non_keyword_ident(const Cursor& c, size_t n) {
  const Token* t = c.peek(n);
  return t && t->kind == Kind::Ident && (t->raw || (t->text != "_" && !is_keyword(t->text)));
}

// ----- functions -----

// [const] [async] [unsafe | safe] [extern ["abi"]]
void eat_fn_qualifiers(Cursor& c) {
  eat_keyword(c, "const");
  eat_keyword(c, "async");
  // `safe` is an ordinary name elsewhere, so it is taken as a qualifier just when `fn` or `extern`
  // follows it.
  if (!eat_keyword(c, "unsafe") && c.peek_ident("safe") && (c.peek_ident("fn", 1) || c.peek_ident("extern", 1)))
    c.next_token();
  if (eat_keyword(c, "extern") && c.peek_literal()) c.next_token();
}

// Runs the qualifiers on a fork, so the caller's cursor stays put and parse_fn_rest() can eat them
// again. `unsafe extern "C" fn` answers true, `unsafe impl` false.
bool peek_fn(const Cursor& c) {
  Cursor f = c.fork();
  eat_fn_qualifiers(f);
  return f.peek_ident("fn");
}

// `self`, `mut self`, `&'a mut self`, `self: T`, `mut self: T`.
bool eat_self_param(Cursor& c, Status& status) {
  // All matching happens on a fork. A false result leaves `c` where it was, so the caller can read
  // the same tokens as a pattern. On true, `c` is past the receiver even if its type failed to
  // parse; that error is handed over in `status`, which the caller has to check.
  Cursor f = c.fork();
  bool reference = false;
  if (eat_punct(f, '&')) {
    reference = true;
    if (peek_lifetime(f)) (void)parse_lifetime(f);
    eat_keyword(f, "mut");
  } else if (f.peek_ident("mut") && f.peek_ident("self", 1)) {
    f.next_token();
  }
  // `self::` begins a path, not a receiver, so such a parameter is left to the pattern parser.
  if (!f.peek_ident("self") || peek_path_sep(f, 1)) return false;
  f.next_token();
  // A `&self` receiver takes no type. In `&self: T` the colon stays unread, and parse_fn_params()
  // then reports that it expected `,` or `)`.
  if (!reference && peek_colon(f)) {
    f.next_token();
    auto type = parse_type(f);
    if (!type.ok()) status = std::move(type).error();
  }
  c.advance_to(f);
  return true;
}

// `p` covers just the inside of the parentheses. A comma is what keeps the loop going, and the end
// is tested at its top, so `()` and a trailing comma pass, while `a: u8 b: u8` leaves the loop at
// `b` and fails the check below it. A receiver is tried for the first parameter alone.
Status parse_fn_params(Cursor& p) {
  bool first = true;
  while (!p.at_end()) {
    VELMOR_TRY(drop_outer_attributes(p));
    Status self_status = ok_status();
    if (first && eat_self_param(p, self_status)) {
      VELMOR_TRY(std::move(self_status));
    } else if (peek_dot3(p)) {
      // `...` is three separate punctuation tokens, hence three steps.
      for (int i = 0; i < 3; ++i) p.next_token();
    } else {
      VELMOR_TRY(parse_pat_no_top_alt(p));
      if (!peek_colon(p)) return p.error("expected `:`");
      p.next_token();
      if (peek_dot3(p)) {
        for (int i = 0; i < 3; ++i) p.next_token();
      } else {
        VELMOR_TRY(parse_type(p));
      }
    }
    first = false;
    if (!eat_punct(p, ',')) break;
  }
  if (!p.at_end()) return p.error("expected `,` or `)`");
  return ok_status();
}

// Whether a function may end with `;` instead of a body (traits, extern
// blocks, and what the tools read) or needs one (a handler).
enum class Body : uint8_t { Optional, Required };

// From the qualifiers to the end of the body (or `;`). `attrs` are the outer
// attributes, `start` the item's first token, `head_begin` the visibility.
Result<ItemFn> parse_fn_rest(Cursor& c, uint32_t start, uint32_t head_begin, Vec<Attribute> attrs, Body body_rule) {
  ItemFn fn;
  fn.attrs = std::move(attrs);
  fn.outer_attr_count = fn.attrs.size();
  fn.head_begin = head_begin;
  eat_fn_qualifiers(c);
  VELMOR_TRY(expect_keyword(c, "fn"));
  VELMOR_ASSIGN_OR_RETURN(fn.ident, parse_ident(c));
  VELMOR_TRY(parse_generics(c));
  const Token* open = c.peek();
  if (open && open->is_open(Delimiter::Parenthesis) && open->lazy && c.compiler_parsed()) {
    // Parameters the host kept, of an item the compiler parsed: no macro
    // reads them. (A function in the attribute's arguments, which the
    // compiler has not parsed, has them read as any other.)
    c.next_tree();
  } else {
    Cursor params;
    if (!c.group(Delimiter::Parenthesis, params)) return c.error("expected `(`");
    VELMOR_TRY(parse_fn_params(params));
  }
  if (eat_arrow(c)) {
    fn.has_return_type = true;
    VELMOR_TRY(parse_type(c));
  }
  VELMOR_TRY(parse_where_clause(c));
  if (c.peek_punct(';') && body_rule == Body::Optional) {
    c.next_token();
    fn.head_end = c.position();
  } else {
    const uint32_t open = c.position();
    Cursor body;
    // Only the inner attributes of the body are read. The brace's Open may
    // stand inside invisible groups: group_head() gives its index.
    if (!c.group_head(Delimiter::Brace, body, &fn.body_open))
      return c.error(body_rule == Body::Optional ? "expected `{` or `;`" : "expected `{`");
    fn.body = Slice{body.buffer(), body.position(), body.limit()};
    fn.body_wrap = open;
    fn.head_end = open;
    fn.has_body = true;
    VELMOR_ASSIGN_OR_RETURN(auto&& inner, parse_inner_attributes(body));
    fn.inner_attr_count = inner.size();
    for (Attribute& a : inner) fn.attrs.push_back(std::move(a));
    fn.body_inner_end = body.position();
  }
  fn.tokens = c.slice_from(start);
  return fn;
}

// ----- data types -----

Status parse_named_fields(Cursor& c) {
  Cursor f;
  if (!c.group(Delimiter::Brace, f)) return c.error("expected `{`");
  while (!f.at_end()) {
    VELMOR_TRY(drop_outer_attributes(f));
    VELMOR_TRY(parse_visibility(f));
    VELMOR_TRY(parse_ident(f));
    VELMOR_TRY(expect_punct(f, ':'));
    VELMOR_TRY(parse_type(f));
    // A field without a comma after it must be the last. `{ a: u8, }` ends at the loop test, while
    // `{ a: u8 b: u8 }` breaks out at `b` and is reported below.
    if (!eat_punct(f, ',')) break;
  }
  if (!f.at_end()) return f.error("expected `,` or `}`");
  return ok_status();
}

// Follows the comma rule of parse_named_fields(), with a visibility and a type but no name per
// field. It stops right after the `)`, because what comes next depends on the caller: a tuple
// struct goes on to a where clause and `;`, an enum variant to a discriminant or comma.
Status parse_tuple_fields(Cursor& c) {
  Cursor f;
  if (!c.group(Delimiter::Parenthesis, f)) return c.error("expected `(`");
  while (!f.at_end()) {
    VELMOR_TRY(drop_outer_attributes(f));
    VELMOR_TRY(parse_visibility(f));
    VELMOR_TRY(parse_type(f));
    if (!eat_punct(f, ',')) break;
  }
  if (!f.at_end()) return f.error("expected `,` or `)`");
  return ok_status();
}

Status parse_struct(Cursor& c) {
  c.next_token();  // struct
  VELMOR_TRY(parse_ident(c));
  VELMOR_TRY(parse_generics(c));
  // The place of the where clause depends on the form. Unit and brace structs have it before the
  // `;` or `{`, as in `struct A<T> where T: B { .. }`. A tuple struct has it after the fields, as
  // in `struct A<T>(T) where T: B;`, so parentheses are not accepted in this branch.
  if (c.peek_ident("where")) {
    VELMOR_TRY(parse_where_clause(c));
    if (eat_punct(c, ';')) return ok_status();
    return parse_named_fields(c);
  }
  if (eat_punct(c, ';')) return ok_status();
  if (c.peek_open(Delimiter::Brace)) return parse_named_fields(c);
  if (c.peek_open(Delimiter::Parenthesis)) {
    VELMOR_TRY(parse_tuple_fields(c));
    VELMOR_TRY(parse_where_clause(c));
    return expect_punct(c, ';');
  }
  return c.error("expected `{`, `(` or `;`");
}

Status parse_union(Cursor& c) {
  c.next_token();  // union
  VELMOR_TRY(parse_ident(c));
  VELMOR_TRY(parse_generics(c));
  VELMOR_TRY(parse_where_clause(c));
  return parse_named_fields(c);
}

Status parse_enum(Cursor& c) {
  c.next_token();  // enum
  VELMOR_TRY(parse_ident(c));
  VELMOR_TRY(parse_generics(c));
  VELMOR_TRY(parse_where_clause(c));
  Cursor v;
  if (!c.group(Delimiter::Brace, v)) return c.error("expected `{`");
  while (!v.at_end()) {
    VELMOR_TRY(drop_outer_attributes(v));
    VELMOR_TRY(parse_visibility(v));
    VELMOR_TRY(parse_ident(v));
    if (v.peek_open(Delimiter::Brace)) {
      VELMOR_TRY(parse_named_fields(v));
    } else if (v.peek_open(Delimiter::Parenthesis)) {
      VELMOR_TRY(parse_tuple_fields(v));
    }
    // The discriminant is read after whichever form the variant has, so both `A = 1` and `A(u8) =
    // 1` get through. A variant with neither braces nor parentheses is just its name.
    if (eat_punct(v, '=')) VELMOR_TRY(parse_expr_status(v));
    if (!eat_punct(v, ',')) break;
  }
  if (!v.at_end()) return v.error("expected `,` or `}`");
  return ok_status();
}

// ----- other simple items -----

// `: T = expr;` after the name of a const or static (the value is optional
// in traits and extern blocks).
Status parse_typed_value(Cursor& c) {
  if (!peek_colon(c)) return c.error("expected `:`");
  c.next_token();
  VELMOR_TRY(parse_type(c));
  if (eat_punct(c, '=')) VELMOR_TRY(parse_expr_status(c));
  return expect_punct(c, ';');
}

// `const NAME: T = expr;` (the value is optional in traits).
Status parse_const(Cursor& c) {
  c.next_token();  // const
  if (peek_underscore(c)) {
    c.next_token();
  } else {
    VELMOR_TRY(parse_ident(c));
  }
  return parse_typed_value(c);
}

Status parse_static(Cursor& c) {
  c.next_token();  // static
  eat_keyword(c, "mut");
  VELMOR_TRY(parse_ident(c));
  return parse_typed_value(c);
}

// `type Name<..>: Bounds where .. = Type where ..;`
Status parse_type_alias(Cursor& c) {
  c.next_token();  // type
  VELMOR_TRY(parse_ident(c));
  VELMOR_TRY(parse_generics(c));
  if (peek_colon(c)) {
    c.next_token();
    VELMOR_TRY(parse_bounds(c, true));
  }
  VELMOR_TRY(parse_where_clause(c));
  if (eat_punct(c, '=')) {
    VELMOR_TRY(parse_type(c));
    VELMOR_TRY(parse_where_clause(c));
  }
  return expect_punct(c, ';');
}

Status parse_use_tree(Cursor& c) {
  LevelGuard level(c, Nest::UseTrees);
  if (!level.ok()) return level.error();
  bool after_sep = eat_path_sep(c);
  while (true) {
    const Token* t = c.peek();
    if (t && t->is_punct('*')) {
      c.next_token();
      return ok_status();
    }
    if (t && t->is_open(Delimiter::Brace)) {
      Cursor inner;
      c.group(Delimiter::Brace, inner);
      while (!inner.at_end()) {
        VELMOR_TRY(parse_use_tree(inner));
        if (!eat_punct(inner, ',')) break;
      }
      if (!inner.at_end()) return inner.error("expected `,` or `}`");
      return ok_status();
    }
    if (!t || !is_path_segment_ident(*t)) {
      if (t && t->kind == Kind::Ident && t->text != "_") return found_keyword("identifier", *t);
      return c.error(after_sep ? "expected path segment after `::`" : "expected identifier");
    }
    c.next_token();
    if (!eat_path_sep(c)) break;
    after_sep = true;
  }
  if (eat_keyword(c, "as")) {
    if (peek_underscore(c)) {
      c.next_token();
    } else {
      VELMOR_TRY(parse_ident(c));
    }
  }
  return ok_status();
}

Status parse_use(Cursor& c) {
  c.next_token();  // use
  VELMOR_TRY(parse_use_tree(c));
  return expect_punct(c, ';');
}

Status parse_extern_crate(Cursor& c) {
  c.next_token();  // extern
  c.next_token();  // crate
  // `self` is a keyword, so it is tried before parse_ident(), for `extern crate self as name;`.
  if (!eat_keyword(c, "self")) VELMOR_TRY(parse_ident(c));
  if (eat_keyword(c, "as")) {
    if (peek_underscore(c)) {
      c.next_token();
    } else {
      VELMOR_TRY(parse_ident(c));
    }
  }
  return expect_punct(c, ';');
}

// `path!(..);`, `path![..];`, `path!{..}`.
Status parse_macro_item(Cursor& c) {
  VELMOR_TRY(parse_macro_call(c));
  // parse_macro_call() succeeds just after crossing a group, so the token before the cursor exists
  // and is that group's end. A brace there makes the `;` optional; the other delimiters require
  // it.
  const Token& close = (*c.buffer())[c.position() - 1];
  if (close.kind == Kind::Close && close.delimiter == Delimiter::Brace) {
    eat_punct(c, ';');
    return ok_status();
  }
  return expect_punct(c, ';');
}

// Steps over the first two tokens unchecked: the caller has already seen `macro_rules`, `!` and an
// identifier.
Status parse_macro_rules(Cursor& c) {
  c.next_token();  // macro_rules
  c.next_token();  // !
  // Keywords added in 2018 (`try`, `async`, ...) still name macros of 2015
  // crates.
  const Token* name = c.peek();
  if (name && name->kind == Kind::Ident &&
      (name->text == "try" || name->text == "async" || name->text == "await" || name->text == "dyn")) {
    c.next_token();
  } else {
    VELMOR_TRY(parse_ident(c));
  }
  const Token* t = c.peek();
  if (!t || t->kind != Kind::Open) return c.error("expected `{`, `(` or `[`");
  const bool brace = t->delimiter == Delimiter::Brace;
  // The rules are skipped as one tree and not examined. After a brace a `;` is eaten if present,
  // because otherwise the next item would start at it.
  c.next_tree();
  if (brace) {
    eat_punct(c, ';');
    return ok_status();
  }
  return expect_punct(c, ';');
}

// `macro name { .. }` or `macro name(..) { .. }` (declarative macros 2.0).
Status parse_macro_def(Cursor& c) {
  c.next_token();  // macro
  VELMOR_TRY(parse_ident(c));
  if (c.peek_open(Delimiter::Parenthesis)) {
    c.next_tree();
    if (!c.peek_open(Delimiter::Brace)) return c.error("expected `{`");
  } else if (!c.peek_open(Delimiter::Brace)) {
    return c.error("expected `(` or `{`");
  }
  c.next_tree();
  return ok_status();
}

// `default` before an item (specialization): the word, then any other word
// but `as`.
bool peek_defaultness(const Cursor& c) {
  const Token* next = c.peek(1);
  return c.peek_ident("default") && next && next->kind == Kind::Ident && !next->raw && next->text != "as";
}

// Reads the path on a fork, so `a::b![..]` is recognised without moving `c`. An opening delimiter
// must follow the `!`, whichever it is.
bool peek_macro_call(const Cursor& c) {
  Cursor f = c.fork();
  if (!parse_path(f, PathStyle::Mod).ok()) return false;
  if (!f.peek_punct('!')) return false;
  const Token* g = f.peek(1);
  return g && g->kind == Kind::Open;
}

// Declared ahead because items and bodies call each other: parse_item_in() reaches
// parse_item_body() through modules, traits, impls and extern blocks, and that calls
// parse_item_in() for each item inside.
Result<Item> parse_item_in(Cursor& c, Context ctx);

// The name of a module and where its head ends.
VELMOR_OUT_OF_LINE Status parse_mod_name(Cursor& c, ItemMod& m) {
  VELMOR_ASSIGN_OR_RETURN(m.ident, parse_ident(c));
  m.head_end = c.position();
  return ok_status();
}

// The inner attributes at the head of a body; a module keeps them.
VELMOR_OUT_OF_LINE Status parse_body_head(Cursor& body, ItemMod* m) {
  VELMOR_ASSIGN_OR_RETURN(auto&& inner, parse_inner_attributes(body));
  if (m) {
    m->inner_attrs = std::move(inner);
    m->body_inner_end = body.position();
  }
  return ok_status();
}

// `{ inner attributes, items }` of a module (kept in `m`), trait, impl or
// extern block. Modules nest through here: the frame stays small.
Status parse_item_body(Cursor& c, Context ctx, ItemMod* m) {
  Cursor body;
  uint32_t open = 0;
  if (!c.group(Delimiter::Brace, body, &open)) return c.error("expected `{`");
  if (m) {
    m->body_open = open;
    m->body = Slice{body.buffer(), body.position(), body.limit()};
  }
  VELMOR_TRY(parse_body_head(body, m));
  while (!body.at_end()) {
    VELMOR_ASSIGN_OR_RETURN(auto&& item, parse_item_in(body, ctx));
    if (m) m->items.push_back(std::move(item));
  }
  return ok_status();
}

// `kind` is changed just when `=` follows the generics: `trait A = B + C;` becomes a TraitAlias,
// ends with `;` and has no body. The caller must read `kind` after this call, not before.
Status parse_trait(Cursor& c, ItemKind& kind) {
  eat_keyword(c, "unsafe");
  if (c.peek_ident("auto")) c.next_token();
  c.next_token();  // trait
  VELMOR_TRY(parse_ident(c));
  VELMOR_TRY(parse_generics(c));
  if (eat_punct(c, '=')) {
    kind = ItemKind::TraitAlias;
    VELMOR_TRY(parse_bounds(c, true));
    VELMOR_TRY(parse_where_clause(c));
    return expect_punct(c, ';');
  }
  if (peek_colon(c)) {
    c.next_token();
    VELMOR_TRY(parse_bounds(c, true));
  }
  VELMOR_TRY(parse_where_clause(c));
  return parse_item_body(c, Context::Trait, nullptr);
}

Status parse_impl(Cursor& c) {
  eat_keyword(c, "unsafe");
  c.next_token();  // impl
  if (c.peek_punct('<')) VELMOR_TRY(parse_generics(c));
  eat_keyword(c, "const");
  // `impl !Trait for T` (a negative impl) against `impl ! {}` (the never type).
  if (c.peek_punct('!') && !c.peek_open(Delimiter::Brace, 1) && !c.peek_ident("where", 1)) c.next_token();
  VELMOR_TRY(parse_type(c));
  // Whether the first type was a trait shows only once `for` turns up. In `impl A for B` both are
  // therefore read as types, and in `impl B` the first one is the implementing type.
  if (eat_keyword(c, "for")) VELMOR_TRY(parse_type(c));
  VELMOR_TRY(parse_where_clause(c));
  return parse_item_body(c, Context::Impl, nullptr);
}

Status parse_extern_block(Cursor& c) {
  eat_keyword(c, "unsafe");
  c.next_token();  // extern
  if (c.peek_literal()) c.next_token();
  return parse_item_body(c, Context::Extern, nullptr);
}

// `mod name;` or `mod name { .. }` into `m`; the cursor is at `mod`.
Status parse_mod_rest(Cursor& c, ItemMod& m) {
  // Shared by parse_mod_item() and parse_item_mod(), which fill in `attrs`, `head_begin` and
  // `tokens` themselves and step over `unsafe` first. `mod a;` returns before `has_body` is set,
  // so that flag separates the two forms.
  VELMOR_TRY(expect_keyword(c, "mod"));
  VELMOR_TRY(parse_mod_name(c, m));
  if (eat_punct(c, ';')) return ok_status();
  if (!c.peek_open(Delimiter::Brace)) return c.error("expected `{` or `;`");
  m.has_body = true;
  return parse_item_body(c, Context::Module, &m);
}

// A module item after its outer attributes and visibility; the cursor is at
// `mod` or `unsafe mod`.
Result<Item> parse_mod_item(Cursor& c, uint32_t start, uint32_t head_begin, Vec<Attribute>& attrs) {
  Item item;
  item.kind = ItemKind::Mod;
  item.mod = make_box<ItemMod>();
  ItemMod& m = *item.mod;
  // Moves the list out of the caller's variable, which must not be read afterwards.
  m.attrs = std::move(attrs);
  m.head_begin = head_begin;
  eat_keyword(c, "unsafe");
  VELMOR_TRY(parse_mod_rest(c, m));
  m.tokens = c.slice_from(start);
  item.tokens = m.tokens;
  return item;
}

// An item captured by a macro (`$item`): one atom when it holds exactly
// one item. None when the group is a `$vis` instead.
VELMOR_OUT_OF_LINE Opt<Result<Item>> parse_captured_item_in(Cursor& c, Context ctx, uint32_t start) {
  Cursor f = c.fork();
  Cursor inner;
  enter_invisible(f, inner);
  Cursor vis = inner.fork();
  // A group counts as `$vis` when a visibility uses up all of it. Empty contents and `pub` give
  // none; `pub fn f() {}` has tokens left over and goes on as an item. The test runs on a fork, so
  // `inner` is still at its start for the item parser.
  if (parse_visibility(vis).ok() && vis.at_end()) return none;
  auto item = parse_item_in(inner, ctx);
  if (!item.ok()) return item;
  // From here on a failure is returned as an error and not as none, so the caller does not try the
  // group again as a visibility.
  if (!inner.at_end()) return Result<Item>(inner.error("unexpected token"));
  c.advance_to(f);
  // Replaces the slice from inside the group with one in the caller's range that covers the
  // invisible group itself.
  item->tokens = c.slice_from(start);
  return item;
}

Result<Item> parse_item_rest(Cursor& c, Context ctx, uint32_t start, uint32_t head_begin, Vec<Attribute>& attrs);

Result<Item> parse_item_in(Cursor& c, Context ctx) {
  LevelGuard level(c, Nest::Items);
  if (!level.ok()) return level.error();
  const uint32_t start = c.position();
  const Token* raw = c.peek_raw();
  if (raw && raw->is_open(Delimiter::None)) {
    if (auto captured = parse_captured_item_in(c, ctx, start)) return std::move(*captured);
  }
  VELMOR_ASSIGN_OR_RETURN(auto&& attrs, parse_outer_attributes(c));
  const uint32_t head_begin = c.position();
  VELMOR_TRY(parse_visibility(c));
  if (peek_defaultness(c)) c.next_token();
  if (ctx == Context::Module && (c.peek_ident("mod") || (c.peek_ident("unsafe") && c.peek_ident("mod", 1))))
    return parse_mod_item(c, start, head_begin, attrs);
  return parse_item_rest(c, ctx, start, head_begin, attrs);
}

// Every item but a module, after its outer attributes and visibility.
VELMOR_OUT_OF_LINE Result<Item> parse_item_rest(Cursor& c, Context ctx, uint32_t start, uint32_t head_begin,
                                                Vec<Attribute>& attrs) {
  Item item;
  const Token* t = c.peek();
  if (!t) return c.error("expected item");

  auto finish = [&](ItemKind kind, Status status) -> Result<Item> {
    VELMOR_TRY(std::move(status));
    item.kind = kind;
    item.tokens = c.slice_from(start);
    return std::move(item);
  };

  if (peek_fn(c) && !(c.peek_ident("const") && (peek_non_keyword_ident(c, 1) || peek_underscore(c, 1)))) {
    VELMOR_ASSIGN_OR_RETURN(auto&& fn, parse_fn_rest(c, start, head_begin, std::move(attrs), Body::Optional));
    item.kind = ItemKind::Fn;
    item.tokens = fn.tokens;
    item.fn = make_box<ItemFn>(std::move(fn));
    return item;
  }
  if (t->kind == Kind::Ident && !t->raw) {
    const tokens::Text& w = t->text;
    if (w == "const" && (peek_non_keyword_ident(c, 1) || peek_underscore(c, 1)))
      return finish(ItemKind::Const, parse_const(c));
    if (ctx == Context::Extern && (w == "safe" || w == "unsafe") && c.peek_ident("static", 1)) {
      c.next_token();
      return finish(ItemKind::Static, parse_static(c));
    }
    if (w == "static" && (peek_non_keyword_ident(c, 1) || c.peek_ident("mut", 1)))
      return finish(ItemKind::Static, parse_static(c));
    if (w == "type") return finish(ItemKind::Type, parse_type_alias(c));
    if (ctx == Context::Module) {
      if (w == "struct") return finish(ItemKind::Struct, parse_struct(c));
      if (w == "enum") return finish(ItemKind::Enum, parse_enum(c));
      if (w == "union" && peek_non_keyword_ident(c, 1)) return finish(ItemKind::Union, parse_union(c));
      if (w == "use") return finish(ItemKind::Use, parse_use(c));
      if (w == "trait" || ((w == "unsafe" || w == "auto") && c.peek_ident("trait", 1)) ||
          (w == "unsafe" && c.peek_ident("auto", 1) && c.peek_ident("trait", 2))) {
        ItemKind kind = ItemKind::Trait;
        Status status = parse_trait(c, kind);
        return finish(kind, std::move(status));
      }
      if (w == "impl" || (w == "unsafe" && c.peek_ident("impl", 1))) return finish(ItemKind::Impl, parse_impl(c));
      if (w == "extern" && c.peek_ident("crate", 1)) return finish(ItemKind::ExternCrate, parse_extern_crate(c));
      if (w == "extern" || (w == "unsafe" && c.peek_ident("extern", 1)))
        return finish(ItemKind::ExternBlock, parse_extern_block(c));
      if (w == "macro_rules" && c.peek_punct('!', 1) && c.peek(2) && c.peek(2)->kind == Kind::Ident)
        return finish(ItemKind::MacroRules, parse_macro_rules(c));
      if (w == "macro" && c.peek(1) && c.peek(1)->kind == Kind::Ident)
        return finish(ItemKind::MacroDef, parse_macro_def(c));
    }
  }
  if (peek_macro_call(c)) return finish(ItemKind::Macro, parse_macro_item(c));
  if (t->kind == Kind::Ident && !t->raw && is_keyword(t->text)) return found_keyword("item", *t);
  return c.error("expected item");
}

}  // namespace

namespace {

// `pub`, `pub(crate)`, `pub(in path)`, ... or nothing, as written.
Status parse_written_visibility(Cursor& c);

}  // namespace

// Succeeds with an empty slice when no visibility is written, so callers can call it
// unconditionally. Success alone does not mean that `pub` was there.
Result<Slice> parse_visibility(Cursor& c) {
  const uint32_t start = c.position();
  const Token* raw = c.peek_raw();
  if (raw && raw->is_open(Delimiter::None)) {
    // `$vis` from a macro, possibly empty.
    Cursor f = c.fork();
    Cursor inner;
    enter_invisible(f, inner);
    // The end test matters because parse_written_visibility() also succeeds when it reads nothing.
    // A group holding an item has tokens left over, so `c` is not moved past it.
    if (parse_written_visibility(inner).ok() && inner.at_end()) {
      c.advance_to(f);
      return c.slice_from(start);
    }
  }
  VELMOR_TRY(parse_written_visibility(c));
  return c.slice_from(start);
}

namespace {

Status parse_written_visibility(Cursor& c) {
  if (!c.peek_ident("pub")) return ok_status();
  c.next_token();
  if (c.peek_open(Delimiter::Parenthesis)) {
    Cursor f = c.fork();
    Cursor inner;
    f.group(Delimiter::Parenthesis, inner);
    const Token* first = inner.peek();
    // In a tuple struct, parentheses after `pub` may open a field's type. `pub(crate)` holds
    // exactly one token and is taken as a restriction; in `pub (crate::A, u8)` more follows, so
    // `c` stays before the `(` and the type parser reads it.
    if (first && (first->is_ident("crate") || first->is_ident("self") || first->is_ident("super")) && !inner.peek(1)) {
      c.advance_to(f);
    } else if (first && first->is_ident("in")) {
      inner.next_token();
      VELMOR_TRY(parse_path(inner, PathStyle::Mod));
      if (!inner.at_end()) return inner.error("expected `)`");
      c.advance_to(f);
    }
  }
  return ok_status();
}

}  // namespace

// Returns the path, the `!` and the whole group as one slice, without looking into the arguments.
// A `;` after it is the caller's concern.
Result<Slice> detail::parse_macro_call(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(parse_path(c, PathStyle::Mod));
  VELMOR_TRY(expect_punct(c, '!'));
  const Token* g = c.peek();
  if (!g || g->kind != Kind::Open) return c.error("expected `(`, `[` or `{`");
  c.next_tree();
  return c.slice_from(start);
}

bool peek_item(const Cursor& c) {
  Cursor f = c.fork();
  while (true) {
    // Attributes are stepped over, not parsed: this is only a lookahead.
    while (f.peek_punct('#') && f.peek_open(Delimiter::Bracket, 1)) {
      f.next_token();
      f.next_tree();
    }
    const Token* raw = f.peek_raw();
    if (!raw || !raw->is_open(Delimiter::None)) break;
    // `$vis` or a captured item: look inside, as deep as captures nest.
    Cursor inner;
    f.group(Delimiter::None, inner);
    if (inner.at_end() || inner.peek_ident("pub")) return true;
    f = inner;
  }
  if (peek_defaultness(f)) f.next_token();
  const Token* t = f.peek();
  if (!t || t->kind != Kind::Ident || t->raw) return false;
  const tokens::Text& w = t->text;
  if (w == "macro") return f.peek(1) && f.peek(1)->kind == Kind::Ident;
  if (w == "pub" || w == "fn" || w == "mod" || w == "struct" || w == "enum" || w == "trait" || w == "type" ||
      w == "use" || w == "impl" || w == "extern")
    return true;
  if (w == "static") return peek_non_keyword_ident(f, 1) || f.peek_ident("mut", 1);
  if (w == "const")
    return peek_non_keyword_ident(f, 1) || peek_underscore(f, 1) || f.peek_ident("fn", 1) ||
           f.peek_ident("unsafe", 1) || f.peek_ident("async", 1) || f.peek_ident("extern", 1);
  if (w == "unsafe")
    return f.peek_ident("fn", 1) || f.peek_ident("impl", 1) || f.peek_ident("trait", 1) || f.peek_ident("extern", 1) ||
           f.peek_ident("mod", 1) || f.peek_ident("auto", 1);
  if (w == "async") return f.peek_ident("fn", 1) || (f.peek_ident("unsafe", 1) && f.peek_ident("fn", 2));
  if (w == "union") return peek_non_keyword_ident(f, 1);
  if (w == "auto") return f.peek_ident("trait", 1);
  if (w == "macro_rules") return f.peek_punct('!', 1) && peek_non_keyword_ident(f, 2);
  return false;
}

Result<Item> parse_item(Cursor& c) { return parse_item_in(c, Context::Module); }

namespace {

// Whether the next tree is an invisible group holding a whole item (as a
// macro passes `$item` on) rather than a `$vis`.
bool peek_captured_item(const Cursor& c, Cursor& inner, Cursor& after) {
  const Token* raw = c.peek_raw();
  if (!raw || !raw->is_open(Delimiter::None)) return false;
  after = c.fork();
  // Leaves `inner` at the group's contents and `after` past the group, while `c` stays still. Both
  // are written even when the answer turns out to be false.
  enter_invisible(after, inner);
  Cursor vis = inner.fork();
  return !(parse_visibility(vis).ok() && vis.at_end());
}

// When the next tree is a captured item: the item parsed from inside it
// (nothing may follow it there), the cursor moved past the group on success.
template <class Parse>
auto parse_captured_item(Cursor& c, Parse parse) -> Opt<decltype(parse(c))> {
  Cursor inner;
  Cursor after;
  if (!peek_captured_item(c, inner, after)) return none;
  // `parse` is the whole public parser, which begins by looking for a captured item itself, so
  // groups nested in groups are unwrapped one per call.
  auto item = parse(inner);
  if (item.ok() && !inner.at_end()) return decltype(parse(c))(Error("unexpected token", inner.span()));
  if (item.ok()) c.advance_to(after);
  return item;
}

}  // namespace

Result<ItemFn> parse_item_fn(Cursor& c) {
  if (auto captured = parse_captured_item(c, parse_item_fn)) return std::move(*captured);
  const uint32_t start = c.position();
  VELMOR_ASSIGN_OR_RETURN(auto&& attrs, parse_outer_attributes(c));
  const uint32_t head_begin = c.position();
  VELMOR_TRY(parse_visibility(c));
  if (!peek_fn(c)) {
    Cursor f = c.fork();
    eat_fn_qualifiers(f);
    return f.error("expected `fn`");
  }
  return parse_fn_rest(c, start, head_begin, std::move(attrs), Body::Required);
}

Result<ItemMod> parse_item_mod(Cursor& c) {
  if (auto captured = parse_captured_item(c, parse_item_mod)) return std::move(*captured);
  const uint32_t start = c.position();
  ItemMod m;
  VELMOR_ASSIGN_OR_RETURN(m.attrs, parse_outer_attributes(c));
  m.head_begin = c.position();
  VELMOR_TRY(parse_visibility(c));
  if (c.peek_ident("unsafe") && c.peek_ident("mod", 1)) c.next_token();
  if (!c.peek_ident("mod")) return c.error("expected `mod`");
  VELMOR_TRY(parse_mod_rest(c, m));
  m.tokens = c.slice_from(start);
  return m;
}

// Steps over attributes without parsing them, then reads the visibility for real, because it may
// be several tokens long, as in `pub(in a::b) mod`. Everything happens on a fork.
bool peek_item_mod(const Cursor& c) {
  Cursor f = c.fork();
  while (f.peek_punct('#') && f.peek_open(Delimiter::Bracket, 1)) {
    f.next_token();
    f.next_tree();
  }
  if (!parse_visibility(f).ok()) return false;
  return f.peek_ident("mod") || (f.peek_ident("unsafe") && f.peek_ident("mod", 1));
}

Result<File> parse_file(Cursor& c) {
  File file;
  VELMOR_ASSIGN_OR_RETURN(file.inner_attrs, parse_inner_attributes(c));
  while (!c.at_end()) {
    VELMOR_ASSIGN_OR_RETURN(auto&& item, parse_item(c));
    file.items.push_back(std::move(item));
  }
  return file;
}

}  // namespace velmor::syntax
