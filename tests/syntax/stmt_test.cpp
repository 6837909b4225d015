// Statements of a block: let (with else), items, expression statements with
// and without `;`, macro statements, the rule that a block-like expression
// ends a statement, and their messages.
#include <string>
#include <vector>

#include "tests/syntax/expr_test_support.hpp"

namespace velmor::syntax {
namespace {

using testing::outcome;
using testing::parse_statements;
using testing::Source;
using testing::with_group;

TEST(Stmt, StableFormsParse) {
  const std::vector<std::string> blocks = {
      "",
      ";",
      ";;",
      "x",
      "x;",
      "f(); g()",
      "#![allow(unused)] x",
      // let
      "let x;",
      "let x: u8;",
      "let x = 1;",
      "let x: Vec<u8> = Vec::new();",
      "let (a, b) = t;",
      "let mut x = 1;",
      "let Ok(x) | Err(x) = r;",
      "let S { a, .. } = s;",
      "let [a, b @ ..] = s;",
      "let _ = f();",
      "let Some(x) = y else { return };",
      "let Some(x) = y.z() else { panic!() };",
      "let Ok(x) = (if a { b } else { c }) else { return };",
      "let x = a.b(|| {}) else { return };",
      "let x = y as u8;",
      "let v = vec![1, 2];",
      "let x = m! { a };",
      "let f = |x| x + 1;",
      "#[cfg(x)] let a = 1;",
      // items
      "fn inner() {}",
      "struct S;",
      "enum E { A }",
      "impl S { fn f(&self) {} }",
      "use a::b;",
      "mod m {}",
      "macro_rules! m { () => {} }",
      "const X: u8 = 1;",
      "static Y: u8 = 2;",
      "type T = u8;",
      "trait T {}",
      "#[derive(Debug)] struct S { a: u8 }",
      "pub fn f() {}",
      "async fn f() {}",
      "unsafe fn f() {}",
      "extern \"C\" {}",
      "const fn f() {}",
      "union U { a: u8 }",
      "let union = 1; union + 1",
      "let macro_rules = 1;",
      "let auto = 1; auto",
      // macro statements
      "m!{}",
      "m! {} x",
      "m!();",
      "m![];",
      "m!() ",
      "println!(\"{}\", x);",
      "a::m! { } b::m!();",
      "m! {}.f();",
      "m!().f();",
      // block-like statements need no `;`
      "if a {} x",
      "if a {} else {} x",
      "match x {} x",
      "loop {} x",
      "while a {} x",
      "for x in y {} x",
      "{} x",
      "unsafe {} x",
      "const {} x",
      "async {} x",
      "'a: {} x",
      "'a: loop {} x",
      "if a { 1 } else { 2 }",
      "if a {}; x",
      // ... but `.` and `?` continue them
      "match x {}.len();",
      "if a { b } else { c }.f()",
      "unsafe { f() }.g();",
      "unsafe { f() }?;",
      "{ x }.y == z;",
      "match x {}.len() + 1",
      // what follows a block-like statement starts a new statement
      "if a {} -1",
      "{} (1)",
      "{} [0]",
      "match x {} *y = 1;",
      "if a {} &b",
      // expressions
      "x = 1;",
      "x += 1;",
      "(a, _) = t;",
      "[a, b] = s;",
      "S { a, .. } = s;",
      "_ = f();",
      "return;",
      "return x",
      "x?;",
      "a.b().c?;",
      "async move {}.await;",
      "'a: loop { break 'a; }",
      "S { a: 1 };",
      "#[allow(x)] { }",
      "#[cfg(x)] f();",
      "#[rustfmt::skip] let x = 1;",
  };
  for (const std::string& b : blocks) EXPECT_EQ(outcome(b, parse_statements), "ok") << b;
}

TEST(Stmt, RejectedForms) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"let x = 1", "unexpected end of input, expected `;` @ 1:10"},
      {"let x = 1 let y = 2;", "expected `;` @ 1:11"},
      {"x y", "expected `;` @ 1:3"},
      {"m!() x", "expected `;` @ 1:6"},
      {"let = 1;", "expected pattern @ 1:5"},
      {"let x else { return };", "expected `;` @ 1:7"},
      {"let x: = 1;", "expected type @ 1:8"},
      {"let x = ;", "expected an expression @ 1:9"},
      {"let Some(x) = y else return;", "expected `{` @ 1:22"},
      // the init of let-else must not end with `}`, nor be `&&`/`||`
      {"let x = if a { b } else { c } else { return };",
       "right curly brace `}` before `else` in a `let...else` statement not allowed @ 1:9"},
      {"let x = S { a } else { return };",
       "right curly brace `}` before `else` in a `let...else` statement not allowed @ 1:9"},
      {"let x = m! { a } else { return };",
       "right curly brace `}` before `else` in a `let...else` statement not allowed @ 1:9"},
      {"let x = || {} else { return };",
       "right curly brace `}` before `else` in a `let...else` statement not allowed @ 1:9"},
      {"let x = a && b else { return };", "a `&&` expression cannot be directly assigned in `let...else` @ 1:9"},
      {"let x = a || b else { return };", "a `||` expression cannot be directly assigned in `let...else` @ 1:9"},
      // a block-like statement ends before an operator
      {"if a {} == b", "expected an expression @ 1:9"},
      {"{} as u8", "expected an expression, found keyword `as` @ 1:4"},
      {"match x {} + 1", "expected an expression @ 1:12"},
      {"m! {} = 1;", "expected an expression @ 1:7"},
      {"#![a] x #![b]", "expected `;` @ 1:9"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text, parse_statements), c.expected) << c.text;
}

TEST(Stmt, MatchArmsEndAfterBlockLikeBodies) {
  const std::vector<std::string> ok = {
      "match x { A => {} B => {} }",
      "match x { A => if a {} else {} B => 1 }",
      "match x { A => {} [a, b] => {} }",  // `{} [a, b]` is no index here
      "match x { A => {} (a) => {} }",     // nor `{} (a)` a call
      "match x { A => {} | B => {} }",     // nor `{} | B` an `|`
      "match x { A => unsafe {} B => loop {} }",
      "match x { A => m! {} B => 2 }",
      "match x { A => {}.f(), B => 1 }",
      "match x { A => 1, }",
  };
  for (const std::string& m : ok) EXPECT_EQ(outcome(m, parse_statements), "ok") << m;
  EXPECT_EQ(outcome("match x { A => 1 B => 2 }", parse_statements), "expected `,` following `match` arm @ 1:18");
  EXPECT_EQ(outcome("match x { A => {}.f() B => 1 }", parse_statements), "expected `,` following `match` arm @ 1:23");
}

TEST(Stmt, InvisibleGroupsStandForExpressionsStatementsOrItems) {
  struct Case {
    const char* before;
    const char* inner;
    const char* after;
  };
  const std::vector<Case> ok = {
      {"", "a + b", " * 2;"},                              // `$e * 2;`
      {"", "a", ".f(); x"},                                // `$e.f(); x`
      {"", "let x = 1", " x"},                             // `$s` of a let statement
      {"", "let x = 1;", " x"},  {"", "fn f() {}", " x"},  // `$i` of an item
      {"", "pub", " fn f() {}"},                           // `$vis fn`
      {"", "{ a }", " x"},                                 // `$b` of a block
      {"", "{ a } + 1", ";"},                              // an expression that statements do not read
      {"", "a", "? + b;"},       {"x; ", "m!()", ";"},
  };
  // Once, and as handed on through 100,000 macros: nested wrappers are
  // stepped into in one go (no frame, no rescan per wrapper).
  for (const size_t wraps : {size_t{1}, size_t{100000}}) {
    for (const Case& c : ok) {
      Cursor cur(with_group(c.before, c.inner, c.after, wraps));
      auto r = parse_all(cur, [](Cursor& k) { return detail::parse_block_contents(k); });
      EXPECT_TRUE(r.ok()) << wraps << ": " << c.before << "<" << c.inner << ">" << c.after << ": "
                          << (r.ok() ? "" : r.error().first().text);
    }
  }
  // Runs of 100,000 empty groups (an empty `$vis`, `$($x)*` with nothing)
  // between statements and inside one: each run is looked through once.
  TokenStream runs;
  const auto empties = [&runs](size_t n) {
    for (size_t i = 0; i < n; ++i) runs.close_group(runs.open_group(tokens::Delimiter::None, Span{1}));
  };
  runs.append(tokens::lex("x;", Span{1}).value());
  empties(100000);
  runs.append(tokens::lex("y", Span{1}).value());
  empties(100000);
  runs.append(tokens::lex("+ z;", Span{1}).value());
  empties(100000);
  Cursor flat(velmor::share<const TokenStream>(std::move(runs)));
  EXPECT_TRUE(parse_all(flat, [](Cursor& k) { return detail::parse_block_contents(k); }).ok());

  Cursor bad(with_group("", "a b", ";"));
  auto r = parse_all(bad, [](Cursor& k) { return detail::parse_block_contents(k); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().first().text, "unexpected token");
}

}  // namespace
}  // namespace velmor::syntax
