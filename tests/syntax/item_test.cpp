// Items of every kind: what must be accepted, and how an item is delimited.
#include <string>
#include <vector>

#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax {
namespace {

using testing::outcome;
using testing::parse_items;
using testing::Source;

// Each entry is a whole file that must parse; grouped by item kind.
const std::vector<std::string> accepted_files = {
    // functions: qualifiers, self forms, patterns, variadics, generics, where
    "fn f() {}",
    "pub(crate) const async unsafe extern \"C\" fn f() {}",
    "unsafe extern \"C\" fn f(x: i32, ...) -> i32 { 0 }",
    "extern fn f() {}",
    "async fn f() -> impl Future<Output = ()> + Send + 'static {}",
    "fn r#match(r#type: u8) {}",
    "impl S { fn a(self) {} fn b(mut self) {} fn c(&self) {} fn d(&'a mut self) {} fn e(self: Box<Self>) {} "
    "fn f(mut self: Pin<&mut Self>) {} fn g(&mut self, x: u8,) {} }",
    "fn f(#[cfg(x)] a: u8, #[attr] (b, c): (u8, u8), _: u8) {}",
    "fn f<'a, 'b: 'a, T: ?Sized + Clone + 'a, const N: usize>(x: &'a T) -> [T; N] where T: for<'c> Fn(&'c u8), "
    "T::Item: Copy, 'b: 'a, Vec<T>: Default, <T as Iterator>::Item: Sized, {}",
    "fn f<const N: usize = 3, const B: bool = { true }, T = u8>() {}",
    "fn f() -> ! { loop {} }",
    "#[test] #[cfg(all(unix, not(miri)))] fn f() { #![allow(unused)] #![doc = \"x\"] }",
    // modules
    "mod a; pub mod b { #![allow(x)] fn f() {} mod c { struct S; } }",
    "#[path = \"x.rs\"] mod m;",
    // use trees and extern crates
    "use a::b; use ::a::{b, c::*, d as e, self, f::{g, h as _}}; use {a, b}; use *; pub use crate::x; use super::super::a;",
    "use r#type::r#struct as r#fn;",
    "extern crate alloc; extern crate std as s; extern crate self as me; extern crate core as _;",
    // consts and statics
    "const A: u8 = 1; const _: () = (); pub static B: &str = \"x\"; static mut C: [u8; 4] = [0; 4];",
    // data types
    "struct U; struct T(pub u8, pub(crate) (u8, u16)) where u8: Copy; struct N<'a, T> where T: 'a { pub a: &'a T, b: u8, }",
    "struct P(pub (u8, u8));",
    "enum E { A, B(u8, u16), C { x: i32, y: i32 }, D = 4, #[cfg(x)] F, }",
    "enum E<T: Clone> where T: Copy { A(T) }",
    "union U { a: u8, b: f32 } union W<T: Copy> where T: Clone { t: T }",
    "fn union() {} struct S { union: u8 }",
    // type aliases
    "type A = u8; type B<T> where T: Copy = Vec<T>; pub type F = fn(u8, x: &mut u8, ...) -> !;",
    "trait T { type A: Clone + 'static; type B<'a>: Iterator<Item = &'a u8> where Self: 'a; type C = u8; }",
    // traits
    "pub unsafe trait T<U>: Sized + Clone where U: Copy { const C: u8; const D: u8 = 1; fn f(&self); fn g() {} "
    "type X; m!(); n! { } }",
    "trait T { fn f(&self) -> impl Sized + use<'_, Self>; async fn g(&self); }",
    // impls
    "impl<T> S<T> { pub const C: u8 = 0; pub(crate) fn f() {} type X = u8; }",
    "unsafe impl<T: Send> Send for S<T> where T: Sync {}",
    "impl<'a> Trait<'a> for &'a mut dyn Other<Item = u8> {}",
    "impl dyn Any + Send { fn is<T>(&self) -> bool { true } }",
    "impl<T> From<T> for Box<[T]> where T: Clone + ?Sized {}",
    "impl Fn<(u8,)> for F {}",
    "impl<const N: usize> Default for [u8; N] {}",
    // extern blocks
    "extern \"C\" { fn printf(fmt: *const u8, ...) -> i32; static mut errno: i32; pub fn g(); }",
    "unsafe extern \"C\" { pub safe fn f(); pub unsafe fn g(); safe static A: u8; unsafe static B: u8; }",
    "extern { fn f(); }",
    // macros
    "macro_rules! m { () => {}; ($x:expr) => { $x } } macro_rules! n ( () => () ); macro_rules! o [ () => () ];",
    "m!(x); m![x]; m! { x } a::b!{} ::c::d!(y);",
    "thread_local! { static X: u8 = 0; }",
    "pub macro m($x:expr) { $x } macro n { () => {} } pub(crate) macro o() {}",
    // specialization, and `default` as a name
    "default impl<T> Tr for T { default fn f() {} default type A = u8; default const C: u8 = 1; }",
    "impl<T> Tr for T { pub default unsafe fn f() {} default async fn g() {} fn default() -> Self { default } }",
    "default unsafe impl<T> Send for S<T> {} fn f() { let default = 1; default as u8; default!(); }",
    // attributes in every place
    "#[derive(Debug)] #[repr(C)] pub struct S { #[serde(default)] a: u8 }",
    "#[unsafe(no_mangle)] pub extern \"C\" fn f() {}",
    "#[cfg_attr(x, derive(Debug))] #[doc = include_str!(\"x.md\")] #[a::b::c] #[w[x]] #[v{y}] struct S;",
    // types in signatures
    "fn f(a: (), b: (u8,), c: (u8, u16), d: [u8], e: &[u8; 3], f: *const u8, g: *mut *const u8, h: &&u8, i: _, "
    "j: fn(), k: unsafe extern \"C\" fn(u8) -> u8, l: for<'a> fn(&'a u8), m: Box<dyn Fn(u8) -> u8 + Send + 'a>, "
    "n: impl Iterator<Item = u8> + '_, o: <Vec<u8> as IntoIterator>::IntoIter, p: m!(u8), q: ::std::vec::Vec<u8>, "
    "r: Option<Box<dyn for<'a> Fn(&'a u8)>>, s: &dyn (Fn()), t: Self, u: crate::A, v: super::B, w: Vec<Vec<u8>>, "
    "x: Foo<3, { 1 + 2 }, -1, 'a', true>, y: Foo<Item<'a> = u8, Assoc: Copy>, z: [u8; N]) {}",
    "fn f(x: Vec::<u8>, y: HashMap<u8, Vec<u8>>, z: &'static str, w: Option<fn() -> Result<(), ()>>) {}",
};

// Checks acceptance only; kinds and extents are left to the tests below. An entry may hold several
// items in a row, so an item that ends too early or too late usually makes the next one fail.
// Entries are run with EXPECT, so one rejected text does not hide the others.
TEST(Item, AcceptsEveryKind) {
  for (const std::string& text : accepted_files) EXPECT_EQ(outcome(text, parse_items), "ok") << text;
}

// Checks where an item ends. Each text carries a stray `x` after the item, which must be neither
// swallowed nor needed: the item's tokens have to match the expected text and the cursor has to
// rest on the `x`.
TEST(Item, KindsAndBoundaries) {
  struct Case {
    const char* text;
    ItemKind kind;
    // Outer attributes, visibility and a leading `default` count as part of the item, as in `#[a]
    // pub mod m;`. So does a closing semicolon: `m!();` keeps it, while `m! {}` ends at its brace.
    const char* tokens;  // the item's tokens, as printed
  };
  // `const A: u8 = 1 + 2; x` shows that an item with a value runs through the whole expression up
  // to the `;`. `default fn f() {}` and `default impl T for S {}` keep the kind of what follows
  // `default`.
  const std::vector<Case> cases = {
      {"fn f() {} x", ItemKind::Fn, "fn f() {}"},
      {"#[a] pub mod m; x", ItemKind::Mod, "#[a] pub mod m;"},
      {"struct S(u8); x", ItemKind::Struct, "struct S(u8);"},
      {"enum E {} x", ItemKind::Enum, "enum E {}"},
      {"union U { a: u8 } x", ItemKind::Union, "union U { a: u8 }"},
      {"use a::*; x", ItemKind::Use, "use a::*;"},
      {"const A: u8 = 1 + 2; x", ItemKind::Const, "const A: u8 = 1 + 2;"},
      {"static A: u8 = 1; x", ItemKind::Static, "static A: u8 = 1;"},
      {"type A = u8; x", ItemKind::Type, "type A = u8;"},
      {"trait T {} x", ItemKind::Trait, "trait T {}"},
      {"impl T for S {} x", ItemKind::Impl, "impl T for S {}"},
      {"extern \"C\" {} x", ItemKind::ExternBlock, "extern \"C\" {}"},
      {"extern crate a; x", ItemKind::ExternCrate, "extern crate a;"},
      {"macro_rules! m {} x", ItemKind::MacroRules, "macro_rules! m {}"},
      {"pub macro m($a:ident) { $a } x", ItemKind::MacroDef, "pub macro m($a:ident) { $a }"},
      {"macro m { () => {} } x", ItemKind::MacroDef, "macro m { () => {} }"},
      {"default fn f() {} x", ItemKind::Fn, "default fn f() {}"},
      {"default impl T for S {} x", ItemKind::Impl, "default impl T for S {}"},
      {"m!(); x", ItemKind::Macro, "m!();"},
      {"m! {} x", ItemKind::Macro, "m! {}"},
  };
  for (const Case& k : cases) {
    Source src(k.text);
    // Named so that its position can be checked after the parse.
    Cursor c = src.cursor();
    // Called directly and not through `parse_all`, because the trailing `x` is meant to stay
    // unread.
    auto item = parse_item(c);
    // Stops the test at the first failure, since the checks that follow read through `item`.
    ASSERT_TRUE(item.ok()) << k.text << ": " << src.describe(item.error());
    EXPECT_EQ(item->kind, k.kind) << k.text;
    // On a mismatch the tokens actually taken are printed, which shows whether the item ended
    // early or late.
    EXPECT_TRUE(testing::tokens_are(item->tokens, k.tokens)) << tokens::to_string(item->tokens.to_stream());
    EXPECT_TRUE(c.peek_ident("x")) << k.text;
  }
}

// Follows one function through the parts that the parser records for later use: name, attributes,
// return type, and the indices of its head and body in the token buffer. The source spans several
// lines so that a position can show where the head begins.
TEST(Item, FunctionParts) {
  Source src("/// doc\n#[get(\"/\")]\npub async fn r#handler<T>(x: T) -> u8 where T: Copy {\n #![inner]\n 1 }");
  Cursor c = src.cursor();
  auto fn = parse_all(c, parse_item_fn);
  ASSERT_TRUE(fn.ok()) << src.describe(fn.error());
  // The name is stored without its `r#` prefix, and the flag on the next line keeps that fact.
  // Code that writes the name back out needs both, or a raw keyword would turn into a plain one.
  EXPECT_EQ(fn->ident.text, "handler");
  EXPECT_TRUE(fn->ident.raw);
  EXPECT_TRUE(fn->has_return_type);
  // The doc comment, `#[get("/")]` and `#![inner]` share one list. Outer attributes come first and
  // inner ones after them, so the two counts split it: entries 0 and 1 are outer, entry 2 is
  // inner.
  ASSERT_EQ(fn->attrs.size(), 3u);
  EXPECT_EQ(fn->outer_attr_count, 2u);
  EXPECT_EQ(fn->inner_attr_count, 1u);
  // A `///` comment arrives as an ordinary attribute with the path `doc`, so it shifts the index
  // of those after it; `get` is entry 1, not 0.
  EXPECT_TRUE(fn->attrs[0].path.is_ident("doc"));
  EXPECT_EQ(fn->attrs[1].path.display(), "get");
  EXPECT_EQ(fn->attrs[2].style, AttrStyle::Inner);
  // `head_begin` is an index into the source's token buffer, not a text offset. It points past the
  // outer attributes to the visibility, here on the third line.
  EXPECT_EQ(src.at((*src.buffer)[fn->head_begin].span), "3:1");  // `pub`
  // `body_open` is likewise a buffer index and names the opening brace itself, not the first token
  // inside it.
  EXPECT_TRUE((*src.buffer)[fn->body_open].is_open(tokens::Delimiter::Brace));

  Source no_ret("fn f() -> () {} ");
  Cursor d = no_ret.cursor();
  // The flag records that an arrow was written, not what the type is: an explicit `-> ()` counts,
  // whereas leaving it out, as in the next source, does not.
  EXPECT_TRUE(parse_item_fn(d)->has_return_type);
  Source none("fn f() {}");
  Cursor e = none.cursor();
  EXPECT_FALSE(parse_item_fn(e)->has_return_type);
}

// Checks that a module with a body is parsed down through its nested items, and that one declared
// with a semicolon is told apart from it.
TEST(Item, ModuleParts) {
  Source src("#[scope(\"/a\")]\nmod m {\n #![allow(x)]\n fn a() {}\n struct S;\n mod n { fn b() {} }\n}");
  Cursor c = src.cursor();
  auto m = parse_all(c, parse_item_mod);
  ASSERT_TRUE(m.ok()) << src.describe(m.error());
  EXPECT_EQ(m->ident.text, "m");
  EXPECT_TRUE(m->has_body);
  EXPECT_EQ(m->attrs.size(), 1u);
  // A module keeps its outer and inner attributes in two lists, unlike a function, whose single
  // list is divided by counts.
  EXPECT_EQ(m->inner_attrs.size(), 1u);
  // The inner attribute is not an item, so the three entries are `fn a`, `struct S` and `mod n`,
  // in source order.
  ASSERT_EQ(m->items.size(), 3u);
  EXPECT_EQ(m->items[0].kind, ItemKind::Fn);
  // The parsed function hangs off the item through this member, so it is asserted before being
  // read; the same is done for `mod` on the nested module.
  ASSERT_TRUE(m->items[0].fn);
  EXPECT_EQ(m->items[0].fn->ident.text, "a");
  EXPECT_EQ(m->items[2].kind, ItemKind::Mod);
  ASSERT_TRUE(m->items[2].mod);
  // The nested module's own contents are parsed as well: `n` holds the single item `fn b`.
  EXPECT_EQ(m->items[2].mod->items.size(), 1u);

  Source decl("pub mod m;");
  Cursor d = decl.cursor();
  auto unbodied = parse_all(d, parse_item_mod);
  ASSERT_TRUE(unbodied.ok());
  // Tells `mod m;` from an empty `mod m {}`, which a look at the item list alone could not do.
  EXPECT_FALSE(unbodied->has_body);
}

// `peek_item` answers from lookahead whether an item starts here. Words that can begin an item or
// an expression are decided by what follows them: `const fn` is an item and `const {` is not,
// `union U` is one and `union.x` is not.
TEST(Item, PeekItem) {
  struct Case {
    const char* text;
    bool item;
  };
  // `pub` is enough by itself, so `pub x` counts although no item keyword follows. Attributes are
  // looked past: `#[a] struct S;` is an item and `#[cfg(x)] foo();` is not. A macro call such as
  // `m!();` gives false here even though `parse_item` accepts it, so the two do not agree on every
  // text. `r#fn()` is false because a raw identifier is not the keyword.
  const std::vector<Case> cases = {
      {"fn f() {}", true},
      {"pub x", true},
      {"#[a] struct S;", true},
      {"const X: u8 = 1;", true},
      {"const _: u8 = 1;", true},
      {"const fn f() {}", true},
      {"const { 1 }", false},
      {"unsafe fn f() {}", true},
      {"unsafe { x }", false},
      {"async fn f() {}", true},
      {"async move {}", false},
      {"async { }", false},
      {"static X: u8 = 0;", true},
      {"static || 1", false},
      {"union U {}", true},
      {"union.x", false},
      {"macro_rules! m {}", true},
      {"macro m() {}", true},
      {"default fn f() {}", true},
      {"default impl T for S {}", true},
      {"default + 1", false},
      {"default as u8", false},
      {"m!();", false},
      {"x + 1", false},
      {"impl T for S {}", true},
      {"extern crate a;", true},
      {"use a;", true},
      {"#[cfg(x)] foo();", false},
      {"auto trait T {}", true},
      {"unsafe impl X for Y {}", true},
      {"r#fn()", false},
  };
  for (const Case& k : cases) {
    Source src(k.text);
    // Only the answer is compared. The texts need not be complete items, so nothing is parsed
    // after the peek.
    EXPECT_EQ(peek_item(src.cursor()), k.item) << k.text;
  }
}

}  // namespace
}  // namespace velmor::syntax
