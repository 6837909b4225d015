// velmor-expand's own layout (for when rustfmt is not there): the lines it
// makes, and that it only ever changes white space: the text lexes to the
// tokens the plain text of the same stream lexes to.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "codegen/src/lib.hpp"
#include "platform/tokens/lexer.hpp"
#include "tools/velmor-expand/layout.hpp"

namespace velmor::expand_tool {
namespace {

using tokens::Delimiter;
using tokens::Kind;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;

TokenStream lexed(std::string_view text) {
  auto result = tokens::lex(text, Span::call_site());
  EXPECT_TRUE(result.ok()) << text;
  return result.ok() ? std::move(result).value() : TokenStream();
}

// The layout of `stream` lexes to what its plain text lexes to.
void expect_same_tokens(const TokenStream& stream, std::string_view what) {
  const std::string laid_out = layout(stream);
  const std::string plain = tokens::to_string(stream);
  auto from_plain = tokens::lex(plain, Span::call_site());
  auto from_layout = tokens::lex(laid_out, Span::call_site());
  ASSERT_TRUE(from_plain.ok()) << what << "\nplain: " << plain;
  ASSERT_TRUE(from_layout.ok()) << what << "\nlaid out:\n" << laid_out;
  EXPECT_TRUE(tokens::same_tokens(*from_plain, *from_layout)) << what << "\nplain: " << plain << "\nlaid out:\n"
                                                              << laid_out;
}

TEST(Layout, LinesAndSpacesOfItemsStatementsAndExpressions) {
  struct Case {
    std::string_view source;
    std::string_view laid_out;
  };
  const Case cases[] = {
      // Items and statements a line each, indented by the braces around
      // them; attributes on lines of their own; doc comments as written.
      {"//! The crate.\n/// A function.\n#[inline] pub fn f(x: &mut u8) -> Option<&'static str> "
       "{ let y = *x + 1; if y > 2 { return None; } else { *x -= 1 } None }",
       "//! The crate.\n/// A function.\n#[inline]\npub fn f(x: &mut u8) -> Option<&'static str> {\n"
       "    let y = *x + 1;\n    if y > 2 {\n        return None;\n    } else {\n        *x -= 1\n    }\n"
       "    None\n}\n"},
      // Fields, variants and match arms a line each; `use` groups and empty
      // bodies stay on their line.
      {"use a::{b, c::{d, e}}; struct S<T> where T: Copy, { #[doc(hidden)] a: Vec<T>, b: [u8; 4] } "
       "enum E { A, B(u8) } struct U {} fn g(e: E) -> u8 { match e { E::A => 0, E::B(n) if n < 3 => { n } "
       "E::B(_) => 1, } }",
       "use a::{b, c::{d, e}};\nstruct S<T> where T: Copy, {\n    #[doc(hidden)]\n    a: Vec<T>,\n"
       "    b: [u8; 4]\n}\nenum E {\n    A,\n    B(u8)\n}\nstruct U {}\nfn g(e: E) -> u8 {\n    match e {\n"
       "        E::A => 0,\n        E::B(n) if n < 3 => {\n            n\n        }\n        E::B(_) => 1,\n"
       "    }\n}\n"},
      // Closures, generics, paths, ranges, macros, prefix operators.
      {"fn h() { let f = |a, b: u8| a + b; let v: Vec<u8> = (0..10).map(|x| -x).collect::<Vec<_>>(); "
       "let g = move || !v.is_empty() && v[0] == 1; println!(\"{}\", f(1, 2)?); ::std::mem::drop(&&v); "
       "<T as Tr>::f(S { a: 1 }, async { 2 }); }",
       "fn h() {\n    let f = |a, b: u8| a + b;\n    let v: Vec<u8> = (0..10).map(|x| -x).collect::<Vec<_>>();\n"
       "    let g = move || !v.is_empty() && v[0] == 1;\n    println!(\"{}\", f(1, 2)?);\n"
       "    ::std::mem::drop(&&v);\n    <T as Tr>::f(S { a: 1 }, async { 2 });\n}\n"},
      // Too wide for a line: a chain of calls takes a line per call, a list
      // a line per element.
      {"fn app() { let app = App::new().service(first_handler).service(second_handler).service(third_handler)."
       "wrap(Logger::default()); run(\"a long argument of a call\", \"another long argument\", "
       "\"and a third one, which is longer still\"); }",
       "fn app() {\n    let app = App::new()\n        .service(first_handler)\n        .service(second_handler)\n"
       "        .service(third_handler)\n        .wrap(Logger::default());\n    run(\n"
       "        \"a long argument of a call\",\n        \"another long argument\",\n"
       "        \"and a third one, which is longer still\"\n    );\n}\n"},
      // The rules of a macro; statements that start after a block-like
      // expression.
      {"macro_rules! m { ($($x:expr),*) => { $(f($x);)* }; (@inner $t:tt) => {}; } "
       "fn o() { if a {} *b = 1; loop {} -c; f::<{ N }>(); }",
       "macro_rules! m {\n    ($($x:expr),*) => {\n        $(f($x);)*\n    };\n    (@inner $t:tt) => {};\n}\n"
       "fn o() {\n    if a {}\n    *b = 1;\n    loop {}\n    -c;\n    f::<{ N }>();\n}\n"},
      // Where touching tokens would lex differently, they keep a space.
      {"fn n() { let a = x.0 .1; let b = 1.max(2) + 1. ; let c = r #x; let d = - -1; let e = b 'x'; }",
       "fn n() {\n    let a = x.0 .1;\n    let b = 1.max(2) + 1.;\n    let c = r # x;\n    let d = - -1;\n"
       "    let e = b 'x';\n}\n"},
  };
  for (const Case& c : cases) {
    const TokenStream stream = lexed(c.source);
    EXPECT_EQ(layout(stream), c.laid_out) << c.source;
    expect_same_tokens(stream, c.source);
  }
}

TEST(Layout, ChangesOnlyWhiteSpace) {
  const std::string_view sources[] = {
      // Literals of every kind, raw strings with quotes, hashes and line
      // breaks inside, byte and C strings, suffixes.
      "const A: &str = r##\"a \"# b\n  c\"##; const B: &[u8] = br\"\\x\"; const C: char = '\\''; "
      "const D: u8 = b'a'; const E: f64 = 1e-3f64; const F: &CStr = c\"x\"; const G: u32 = 0x1F_u32;",
      // Lifetimes, labels, char literals next to them.
      "fn f<'a, 'b: 'a>(x: &'a str, y: &'b mut [&'a u8]) -> impl Fn(&'a u8) -> char + 'a { "
      "'outer: loop { break 'outer; } move |_| 'x' }",
      // Operators of every length, and prefix operators next to them.
      "fn g() { a <<= 1; b >>= 2; c = d << e >> f; g != !h; i &= &j; k |= l || m | n; o ^= p % q; "
      "r = -s - -t; u = **v; w = ..; x = ..=y; z = a..; let _ = &*b as *const u8; c -> d => e; }",
      // Numbers next to dots.
      "fn h() { x.0.1; x.0 .1; 1.max(2); 1 .max(2); 1. .max(2); 0..n; 1..=2; 1.5.floor(); 1e3.abs(); 1u8.pow(2); }",
      // Comments cannot appear, whatever the slashes and stars.
      "fn i() { a / / b; c / * d; e * / f; g / *h; }",
      // Macros: definitions with repetitions, calls with every delimiter.
      "macro_rules! m { ($($x:expr),* $(,)?) => {{ let mut v = Vec::new(); $(v.push($x);)* v }}; "
      "(@inner $t:tt) => { m!($t) }; } m! { 1, 2 } m![3]; fn j() { vec![1; 3]; format!(\"{x:?}\"); }",
      // Closures in every form, `match` with guards, bindings and alternatives.
      "fn k() { let a = || {}; let b = |x| |y| x + y; let c = async move |(p, q): (u8, u8)| -> u8 { p }; "
      "match v { 0 | 1 => {} n @ 2..=9 if n % 2 == 0 => (), Some(ref x) => x, _ => unreachable!(), } }",
      // Attributes inner and outer, on fields, parameters and expressions;
      // doc comments the layout writes as comments and ones it cannot.
      "#![allow(dead_code)] //! inner\n/// outer\n#[doc = \"/not a doc comment\"] #[doc = r\"raw\"] "
      "#[doc = \"two\\nlines\"] #[doc = \"\\u{202e}\"] struct S { #[a] x: u8 } fn l(#[b] x: u8) { #[c] { x } }",
      // Raw identifiers and keywords as names.
      "fn r#match(r#type: u8) -> r#fn { r#match(r#type) }",
      // Generics that look like comparisons and comparisons that look like
      // generics.
      "fn m() { a < b; A < b; Vec::<u8>::new(); x as u8 < y; f::<{ N }>(); if N < M && O > P { } }",
      // An inner attribute first.
      "#! [attr] fn f() {}",
      // Empty groups, nested and not.
      "fn n() { {} () [] {{}} (()) [[]] ({}) }",
      // Unbalanced-looking but lexable: statements after blocks.
      "fn o() { if a {} *b = 1; if c {} -d; loop {} 'e: loop {} { } [f]; }",
      "",
  };
  for (std::string_view source : sources) expect_same_tokens(lexed(source), source);
}

TEST(Layout, ChangesOnlyWhiteSpaceInStreamsTheMacrosMake) {
  // Tokens no lexer makes: joint punctuation before a word, negative
  // literals, invisible groups, and the fixed runs of the templates.
  TokenStream made;
  const Span s = Span::call_site();
  made.push_punct('#', Spacing::Joint, s);
  const size_t attr = made.open_group(Delimiter::Bracket, s);
  made.push_ident("a", s);
  made.close_group(attr);
  made.push_ident("fn", s);
  made.push_ident("f", s);
  made.push_group(Delimiter::Parenthesis, s, TokenStream());
  const size_t body = made.open_group(Delimiter::Brace, s);
  made.push_ident("x", s);
  made.push_punct('=', Spacing::Alone, s);
  made.push_literal("-1", s);
  made.push_punct('-', Spacing::Alone, s);
  const size_t none = made.open_group(Delimiter::None, s);
  made.push_literal("-2", s);
  made.push_punct('.', Spacing::Alone, s);
  made.push_literal("0", s);
  made.close_group(none);
  made.push_punct(';', Spacing::Joint, s);
  made.push_ident("y", s);
  made.close_group(body);
  expect_same_tokens(made, "made by hand");

  // `#!` first would start a shebang line.
  TokenStream shebang;
  shebang.push_punct('#', Spacing::Joint, s);
  shebang.push_punct('!', Spacing::Alone, s);
  shebang.push_ident("foo", s);
  expect_same_tokens(shebang, "#!foo");

  const auto source = [](std::string_view text) { return lexed(text); };
  const struct {
    std::string_view macro, args, item;
  } expansions[] = {
      {"get", "\"/users/{id}\", name = \"user\", guard = \"is_admin\"",
       "/// Docs.\nasync fn user(Path(id): Path<u32>) -> String { format!(\"user {}\", id) }"},
      {"route", "\"/x\", method = \"GET\", method = \"PURGE\", wrap = \"Logger::default()\"", "fn x() {}"},
      {"routes", "", "#[get(\"/a\")] #[post(\"/b\")] fn ab() {}"},
      {"scope", "\"/api\"", "mod api { #[get(\"/k\")] pub fn k() {} }"},
      {"main", "", "async fn main() { run().await }"},
      {"get", "\"/x\", bogus = 1", "fn broken() {}"},
  };
  for (const auto& e : expansions) {
    const codegen::MacroDeclaration* macro = codegen::find_macro(e.macro);
    ASSERT_NE(macro, nullptr);
    const TokenStream out = macro->entry(source(e.args), source(e.item));
    expect_same_tokens(out, e.item);
  }
}

TEST(Layout, StaysLinearInDeepAndLongStreams) {
  // Braces nested as deep as a stream can hold them: the indentation stops
  // growing, so the text is at most a bounded number of bytes per token.
  constexpr size_t depth = 20000;
  TokenStream deep;
  const Span s = Span::call_site();
  std::vector<size_t> open;
  for (size_t k = 0; k < depth; ++k) {
    deep.push_ident("x", s);
    deep.push_punct(';', Spacing::Alone, s);
    open.push_back(deep.open_group(k % 3 == 0 ? Delimiter::Parenthesis : Delimiter::Brace, s));
  }
  deep.push_ident("y", s);
  while (!open.empty()) {
    deep.close_group(open.back());
    open.pop_back();
  }
  const std::string text = layout(deep);
  EXPECT_LT(text.size(), deep.size() * 140) << "the indentation grows with the depth";
  expect_same_tokens(deep, "deep nesting");

  // One statement of many tokens, and a call with many arguments.
  std::string wide = "fn f() { let a = [";
  for (int k = 0; k < 5000; ++k) wide += "(\"x\", 1, 'c'), ";
  wide += "]; g(";
  for (int k = 0; k < 5000; ++k) wide += "a.b().c()[0].d(), ";
  wide += "); }";
  const TokenStream long_stream = lexed(wide);
  EXPECT_LT(layout(long_stream).size(), wide.size() * 3);
  expect_same_tokens(long_stream, "long lines");
}

}  // namespace
}  // namespace velmor::expand_tool
