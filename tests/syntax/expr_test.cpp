// Expressions: the stable forms, the kinds and children of the tree, the
// struct-literal rule of conditions, invisible groups, and the messages of
// malformed expressions at their spans.
#include <string>
#include <vector>

#include "tests/syntax/expr_test_support.hpp"

namespace velmor::syntax {
namespace {

using testing::outcome;
using testing::parenthesised;
using testing::parse_one_expr;
using testing::Source;
using testing::with_group;

// Feeds short source texts to the expression parser and checks whether a text is accepted, what
// tree it gives, or which message it yields when rejected. The tables that need no tree go through
// `outcome` with `parse_one_expr`, which drops the tree and leaves one string to compare, either
// "ok" or a message with its position. Where the tree matters, a test parses with `parse_expr` and
// then looks at kinds, children and token ranges. Invisible groups have no spelling in source
// text, so those tests build their token stream with `with_group` and mostly compare what
// `parenthesised` prints. The tests share no state and can run in any order.
TEST(Expr, StableFormsParse) {
  const std::vector<std::string> exprs = {
      // literals and paths
      "1",
      "1u8",
      "1.5e3f64",
      "'c'",
      "b'c'",
      "\"s\"",
      "r#\"s\"#",
      "b\"s\"",
      "c\"s\"",
      "true",
      "false",
      "x",
      "r#match",
      "self",
      "Self",
      "super::x",
      "crate::x",
      "::std::f",
      "a::b::<u8>::c",
      "Vec::<u8>::new",
      "<T>::f",
      "<T as Trait>::f",
      "<Vec<u8> as IntoIterator>::Item::f",
      "<[u8]>::len(x)",
      "<<T as A>::B as C>::f()",
      "_",
      // calls, methods, fields, indexing, ?, await
      "f()",
      "f(a, b,)",
      "a.b",
      "a.0",
      "a.0.1",
      "a.r#type",
      "x.f::<u8, Vec<u16>>()",
      "x.collect::<Vec<_>>()",
      "a[0][1]",
      "x?",
      "x.await",
      "x.await?.f()?",
      "a.0usize",
      "f(1)(2)",
      "1.0.max(2.0)",
      // prefix operators, casts
      "-x",
      "!x",
      "*x",
      "&x",
      "&mut x",
      "&&x",
      "&raw const x",
      "&raw mut x",
      "x as u8",
      "&x as *const u8 as usize",
      "x as Box<dyn Fn(u8) -> u8>",
      "x as fn() -> u8",
      "x as [u8; 4]",
      "x as <T as Tr>::A",
      // operators
      "a + b * c - d / e % f",
      "a << b >> c",
      "a & b | c ^ d",
      "a == b",
      "a != b",
      "a <= b",
      "a >= b",
      "a && b || c",
      "a = b",
      "a += b",
      "a -= b",
      "a *= b",
      "a /= b",
      "a %= b",
      "a ^= b",
      "a &= b",
      "a |= b",
      "a <<= b",
      "a >>= b",
      "a..b",
      "a..=b",
      "a..",
      "..b",
      "..=b",
      "..",
      // atoms
      "()",
      "(a)",
      "(a,)",
      "(a, b, c)",
      "[]",
      "[a, b,]",
      "[0; 4]",
      "[[0u8; 4]; N * 2]",
      "{}",
      "{ a; b }",
      "unsafe { f() }",
      "async {}",
      "async move { x.await }",
      "const { 1 + 1 }",
      "'a: {}",
      "'a: { break 'a 1 }",
      "S {}",
      "S { a, b: 1, ..c }",
      "S { 0: a, 1: b }",
      "S { a, .. }",
      "a::S::<T> { x }",
      "Self { a }",
      "<T as Tr>::Assoc { a }",
      "S { r#type: 1 }",
      "S { #[cfg(x)] a: 1 }",
      "m!()",
      "m![]",
      "m! {}",
      "a::b::m!(x, y)",
      "::m!(x)",
      "format_args!(\"{}\", 1)",
      "try!(f())",
      // closures
      "|| 1",
      "|x| x",
      "|x, y| x + y",
      "|x: u8, y: &mut [u8]| -> u8 { x }",
      "move |x| x",
      "async |x| x",
      "async move |x| x",
      "async || {}",
      "|&x| x",
      "|(a, b)| a",
      "|mut x| x",
      "|_| ()",
      "|a, | a",
      "|#[cfg(x)] a| a",
      "|x| -> Result<(), E> { Ok(()) }",
      "| | 1",
      // control flow
      "if a { b } else { c }",
      "if a {} else if b {} else {}",
      "if let Some(x) = y { x }",
      "if let Some(x) = a && let Ok(y) = x && y > 0 {}",
      "if (a && b) || c {}",
      "if !a {}",
      "if f() {}",
      "match x { A => 1, B | C => 2, _ => {} }",
      "match x { A => {} B => {} }",
      "match x { | A | B => 1 }",
      "match x { Some(y) if y > 0 => y, _ => 0 }",
      "match x { _ if let Some(y) = z => y }",
      "match x { #[cfg(a)] A => 1, _ => 2, }",
      "match x {}",
      "match x { _ => match y { _ => 1 } }",
      "match x { 0..=9 => 1, _ => return }",
      "match x { _ => m! {} _ => m!(), }",
      "loop {}",
      "loop { break }",
      "'outer: loop { continue 'outer }",
      "while a {}",
      "while let Some(x) = it.next() {}",
      "'a: while x {}",
      "for x in y {}",
      "for (i, x) in v.iter().enumerate() {}",
      "'a: for _ in 0..10 {}",
      "for x in 0.. {}",
      "return",
      "return x",
      "break",
      "break 'a",
      "break 'a x",
      "break x",
      "continue",
      "continue 'a",
      // struct literals are fine inside groups of a condition
      "if (S { a: 1 }).ok() {}",
      "if f(S { a }) {}",
      "for x in [S { a }] {}",
      "match (S {}) { _ => 1 }",
      "while v == [S { a }] {}",
      "if x == S {} ",
      // attributes on expressions where they are written
      "#[cfg(x)] a",
      "f(#[cfg(x)] a, b)",
      "[#[a] 1, 2]",
      "(#[a] 1, 2)",
      // assignment destructuring
      "(a, _) = t",
      "[a, .., b] = s",
      "S { a, .. } = s",
      "_ = f()",
      "(a, b) = (b, a)",
  };
  // The text is streamed into the failure message because the loop would otherwise not show which
  // entry failed. EXPECT lets the remaining entries run after a failure.
  for (const std::string& e : exprs) EXPECT_EQ(outcome(e, parse_one_expr), "ok") << e;
}

// One row of the table below. The text serves twice, as the input and as the token text that the
// resulting node must cover from end to end.
struct KindCase {
  const char* text;
  ExprKind kind;
  // Counts direct child expressions only. Patterns, types, names and labels add nothing, so `x as
  // u8` has 1 and `for x in y {}` has 2, the iterated `y` and the body.
  size_t children;
};

// Pins the child layout that code walking the tree relies on, such as `parenthesised`, which
// indexes children by position. A call counts its callee, so `f(a, b)` has 3. A match counts its
// scrutinee, guards and arm bodies, so `match x { A => 1, B if c => 2 }` has 4: `x`, `1`, `c` and
// `2`. A block reports 0 whatever it contains.
TEST(Expr, KindsAndChildren) {
  const std::vector<KindCase> cases = {
      {"1", ExprKind::Lit, 0},
      {"true", ExprKind::Lit, 0},
      {"a::b", ExprKind::Path, 0},
      {"_", ExprKind::Infer, 0},
      {"f(a, b)", ExprKind::Call, 3},
      {"x.f(a)", ExprKind::MethodCall, 2},
      {"x.y", ExprKind::Field, 1},
      {"x[0]", ExprKind::Index, 2},
      {"x?", ExprKind::Try, 1},
      {"x.await", ExprKind::Await, 1},
      {"-x", ExprKind::Unary, 1},
      {"&x", ExprKind::Reference, 1},
      {"&raw const x", ExprKind::RawRef, 1},
      {"x as u8", ExprKind::Cast, 1},
      {"a + b", ExprKind::Binary, 2},
      {"a += b", ExprKind::Assign, 2},
      {"a..b", ExprKind::Range, 2},
      {"..", ExprKind::Range, 0},
      {"()", ExprKind::Tuple, 0},
      {"(a)", ExprKind::Paren, 1},
      {"(a,)", ExprKind::Tuple, 1},
      {"[a, b]", ExprKind::Array, 2},
      {"[a; 3]", ExprKind::Repeat, 2},
      {"S { a, b: 1, ..c }", ExprKind::Struct, 3},
      {"S { 0: x }", ExprKind::Struct, 1},
      {"{ a }", ExprKind::Block, 0},
      {"'a: { a }", ExprKind::Block, 0},
      {"unsafe {}", ExprKind::Unsafe, 0},
      {"try { x? }", ExprKind::TryBlock, 0},
      {"async move {}", ExprKind::Async, 0},
      {"const {}", ExprKind::Const, 0},
      {"m!(a)", ExprKind::Macro, 0},
      {"|x| x", ExprKind::Closure, 1},
      {"if a {}", ExprKind::If, 2},
      {"if a {} else {}", ExprKind::If, 3},
      {"match x { A => 1, B if c => 2 }", ExprKind::Match, 4},
      {"loop {}", ExprKind::Loop, 1},
      {"while let Some(x) = y {}", ExprKind::While, 2},
      {"for x in y {}", ExprKind::ForLoop, 2},
      {"return", ExprKind::Return, 0},
      {"return 1", ExprKind::Return, 1},
      {"break 'a 1", ExprKind::Break, 1},
      {"continue 'a", ExprKind::Continue, 0},
  };
  for (const KindCase& c : cases) {
    Source src(c.text);
    auto e = parse_all(src.cursor(), [](Cursor& cur) { return parse_expr(cur); });
    // ASSERT leaves the whole test at the first text that fails to parse, because the checks after
    // it read through `e`. Later rows are then not run.
    ASSERT_TRUE(e.ok()) << c.text << ": " << src.describe(e.error());
    EXPECT_EQ(e->kind, c.kind) << c.text;
    EXPECT_EQ(e->children.size(), c.children) << c.text;
    // The node must span its full text, including parts that are not children, such as the label
    // in `'a: { a }` or the type in `x as u8`.
    EXPECT_TRUE(testing::tokens_are(e->tokens, c.text)) << c.text;
  }
}

// Checks which child stands where in forms with optional or nested parts, beyond the plain counts
// of the table above.
TEST(Expr, ChildrenOfCompoundForms) {
  Source src("if a { 1 } else if let Some(x) = b { 2 } else { 3 }");
  auto e = parse_all(src.cursor(), [](Cursor& c) { return parse_expr(c); });
  ASSERT_TRUE(e.ok());
  // Condition, then block, then else branch. The size is asserted first because the next line
  // indexes child 2.
  ASSERT_EQ(e->children.size(), 3u);
  // An `else if` is not flattened into its parent: the else branch is a complete `If` node with
  // its own three children.
  const Expr& second = e->children[2];
  EXPECT_EQ(second.kind, ExprKind::If);
  // The nested node starts at its own `if`; the `else` before it belongs to the parent only.
  EXPECT_TRUE(testing::tokens_are(second.tokens, "if let Some(x) = b { 2 } else { 3 }"));
  ASSERT_EQ(second.children.size(), 3u);
  // A `let` condition is an expression node of its own kind, which `parse_expr` refuses outside a
  // condition, as the `let x = 1` row among the error cases shows.
  EXPECT_EQ(second.children[0].kind, ExprKind::Let);
  EXPECT_EQ(second.children[2].kind, ExprKind::Block);

  // A shorthand field stands as a path child; the base comes last.
  Source s2("S { a, b: f(x), ..base }");
  auto st = parse_all(s2.cursor(), [](Cursor& c) { return parse_expr(c); });
  ASSERT_TRUE(st.ok());
  ASSERT_EQ(st->children.size(), 3u);
  EXPECT_TRUE(testing::tokens_are(st->children[0].tokens, "a"));
  // For a field written `name: value` the child is the value alone, so `b: f(x)` gives the call
  // and the name `b` is not a child.
  EXPECT_EQ(st->children[1].kind, ExprKind::Call);
  // The `..` is not part of the base's own token range.
  EXPECT_TRUE(testing::tokens_are(st->children[2].tokens, "base"));

  // `.0.1` arrives as one float literal and stands for two fields.
  Source s3("t.0.1");
  auto f = parse_all(s3.cursor(), [](Cursor& c) { return parse_expr(c); });
  ASSERT_TRUE(f.ok());
  // The last access is the outermost node, so `t.0.1` reads from the outside in as field `1` of
  // field `0` of the path `t`. For a field node `op` holds the name or index as text.
  EXPECT_EQ(f->op, "1");
  ASSERT_EQ(f->children.size(), 1u);
  EXPECT_EQ(f->children[0].op, "0");
  EXPECT_EQ(f->children[0].children[0].kind, ExprKind::Path);
}

// An outer attribute lies in the token range of the whole expression and also in that of its
// leftmost operand. Code that prints or copies both ranges would therefore see it twice.
TEST(Expr, OuterAttributesBelongToTheExpression) {
  Source src("#[cfg(x)] a + b");
  auto e = parse_all(src.cursor(), [](Cursor& c) { return parse_expr(c); });
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->kind, ExprKind::Binary);
  EXPECT_TRUE(testing::tokens_are(e->tokens, "#[cfg(x)] a + b"));
  // The range of the left operand `a` starts at the `#`, the same token at which the binary node
  // starts.
  EXPECT_TRUE(testing::tokens_are(e->children[0].tokens, "#[cfg(x)] a"));

  // The same holds where the attribute precedes a keyword form, which has no left operand to carry
  // it.
  Source src2("#[a] if x {}");
  auto i = parse_all(src2.cursor(), [](Cursor& c) { return parse_expr(c); });
  ASSERT_TRUE(i.ok());
  EXPECT_TRUE(testing::tokens_are(i->tokens, "#[a] if x {}"));
}

// After a path in a condition, `{` is ambiguous: it may open a struct literal or the body. The
// tests fix both the reading chosen and the message given when the contents look like fields.
TEST(Expr, StructLiteralsAreNotTakenInConditions) {
  // In a condition the brace after a path is the body.
  Source src("if x == S { a } else { b }");
  auto e = parse_all(src.cursor(), [](Cursor& c) { return parse_expr(c); });
  ASSERT_TRUE(e.ok()) << src.describe(e.error());
  // The right operand is the bare path `S`. Had the brace been taken as a literal, the condition
  // would print with `{ a }` in it and no body would be left.
  EXPECT_EQ(parenthesised(e->children[0]), "(x == S)");

  // In the first three rows the position is that of the `{`, not of the path: in `if x == S { a: 1
  // } {}` it is column 11. The `match` row differs because its brace opens the arms, so `a` is
  // read as a pattern and the `:` at column 12 stands where `=>` is due.
  const std::vector<std::pair<std::string, std::string>> rejected = {
      {"if x == S { a: 1 } {}", "struct literals are not allowed here; wrap the struct literal in parentheses @ 1:11"},
      {"while S { a, b } {}", "struct literals are not allowed here; wrap the struct literal in parentheses @ 1:9"},
      {"for x in S { a: 1 } {}", "struct literals are not allowed here; wrap the struct literal in parentheses @ 1:12"},
      {"match S { a: 1 } { _ => 1 }", "expected `=>` @ 1:12"},
  };
  for (const auto& [text, expected] : rejected) EXPECT_EQ(outcome(text, parse_one_expr), expected) << text;

  // parse_expr_no_struct leaves the brace.
  Source s2("S { a }");
  // A named cursor is needed here, since the test looks at where parsing stopped. The call does
  // not go through `parse_all`, as tokens are meant to remain.
  Cursor c = s2.cursor();
  auto no_struct = detail::parse_expr_no_struct(c);
  ASSERT_TRUE(no_struct.ok());
  EXPECT_EQ(no_struct->kind, ExprKind::Path);
  // The brace must still be unread, so that the caller can parse it as a body.
  EXPECT_TRUE(c.peek_open(tokens::Delimiter::Brace));
}

// One rejected text with the exact string that `outcome` must return for it, so a change of
// wording or of position breaks the row.
struct ErrorCase {
  const char* text;
  const char* expected;  // "message @ line:col"
};

// Positions count from 1. When input runs out, the column is one past the text, trailing spaces
// included: `a +` has three characters and reports 1:4, while `a = ` has four and reports 1:5.
// When a token is at fault, its first column is reported, so `a + ;` gives 1:5.
TEST(Expr, MessagesAtTheirSpans) {
  const std::vector<ErrorCase> cases = {
      {"", "unexpected end of input, expected an expression @ 1:1"},
      {"a +", "unexpected end of input, expected an expression @ 1:4"},
      {"a + ;", "expected an expression @ 1:5"},
      {"let x = 1", "expected an expression, found `let` statement @ 1:1"},
      {"if (let x = 1) {}", "expected an expression, found `let` statement @ 1:5"},
      {"if a || let x = 1 {}", "expected an expression, found `let` statement @ 1:9"},
      {"if let x = a || b {}", "`||` operators are not supported in let chain conditions @ 1:14"},
      {"yield x", "expected an expression, found keyword `yield` @ 1:1"},
      {"try x", "expected an expression, found keyword `try` @ 1:1"},
      {"box x", "expected an expression, found keyword `box` @ 1:1"},
      {"unsafe x", "expected an expression, found keyword `unsafe` @ 1:1"},
      {"async x", "expected an expression, found keyword `async` @ 1:1"},
      {"a...b", "unexpected `...`; use `..` or `..=` for a range @ 1:2"},
      {"a..=", "inclusive range with no end @ 1:2"},
      {"..=", "inclusive range with no end @ 1:1"},
      {"x.match", "expected identifier, found keyword `match` @ 1:3"},
      {"x.f::<u8>", "field expressions cannot have generic arguments @ 1:10"},
      {"x.1e5", "invalid tuple index `1e5` @ 1:3"},
      {"x.", "unexpected end of input, expected identifier or integer @ 1:3"},
      {"(a b)", "expected `,` or `)` @ 1:4"},
      {"f(a b)", "expected `,` or `)` @ 1:5"},
      {"[a b]", "expected `,` or `]` @ 1:4"},
      {"[a; b; c]", "expected `]` @ 1:6"},
      {"x[a b]", "expected `]` @ 1:5"},
      {"S { a: 1, ..b, }", "cannot use a comma after the base struct @ 1:14"},
      {"S { a 1 }", "expected `,` or `}` @ 1:7"},
      {"S { fn: 1 }", "expected identifier, found keyword `fn` @ 1:5"},
      {"'a: x", "expected `while`, `for`, `loop` or `{` after a label @ 1:5"},
      {"'a", "expected an expression @ 1:1"},
      {"if a { } else b", "expected `{` @ 1:15"},
      {"if a b", "expected `{` @ 1:6"},
      {"match x { a => 1 b => 2 }", "expected `,` following `match` arm @ 1:18"},
      {"match x { a 1 }", "expected `=>` @ 1:13"},
      {"for x y {}", "expected `in` @ 1:7"},
      {"|x| -> u8 x", "expected `{` @ 1:11"},
      {"|x", "unexpected end of input, expected `|` @ 1:3"},
      {"a = ", "unexpected end of input, expected an expression @ 1:5"},
      {"a b", "unexpected token @ 1:3"},
      {"#[a] ", "unexpected end of input, expected an expression @ 1:6"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(outcome(c.text, parse_one_expr), c.expected) << c.text;
}

// Inside a group, running out of tokens is reported at the closing delimiter, not at the end of
// the text: in `f(a +)` the `)` is column 6.
TEST(Expr, ErrorsInsideGroupsEndAtTheirClosingDelimiter) {
  EXPECT_EQ(outcome("f(a +)", parse_one_expr), "unexpected end of input, expected an expression @ 1:6");
  // Here a token does stand in the expression's place, the `;` at column 11, so the message does
  // not speak of the end of input.
  EXPECT_EQ(outcome("{ let x = ; }", parse_one_expr), "expected an expression @ 1:11");
  // Statements in a body are parsed and reported too, even though a block node shows no children.
  EXPECT_EQ(outcome("if a { b c }", parse_one_expr), "expected `;` @ 1:10");
}

// Parses `before`, an invisible group around `inner`, and `after` as one expression, and returns
// either the printed tree or "error: " with the first message. The position is left out, because
// `with_group` lexes the three pieces separately under one span.
std::string parse_grouped(const std::string& before, const std::string& inner, const std::string& after) {
  Cursor c(with_group(before, inner, after));
  auto e = parse_all(c, [](Cursor& cur) { return parse_expr(cur); });
  return e.ok() ? parenthesised(*e) : "error: " + e.error().first().text;
}

// `parenthesised` has no case for a group and prints its tokens unchanged. The first result, `(a +
// b * 2)`, is therefore the product of the group `a + b` and 2, and the text alone cannot tell it
// from another grouping; the checks on the tree below settle it.
TEST(Expr, InvisibleGroupsAreOneOperand) {
  // A captured `$e` of `a + b` stays one operand: `$e * 2` is (a + b) * 2.
  EXPECT_EQ(parse_grouped("", "a + b", " * 2"), "(a + b * 2)");
  Cursor c(with_group("", "a + b", " * 2"));
  auto e = parse_expr(c);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e->kind, ExprKind::Binary);
  EXPECT_EQ(e->op, "*");
  // The group stays as a node of its own, with the captured expression as its child. Dropping the
  // node would lose the mark that keeps `a + b` together when it is printed again.
  EXPECT_EQ(e->children[0].kind, ExprKind::Group);
  EXPECT_EQ(parenthesised(e->children[0].children[0]), "(a + b)");

  // The postfix call takes the whole group as receiver and binds tighter than the minus. The group
  // prints as spaced tokens, `a . b`, the call wraps that as `(a . b.c())`, and the unary adds the
  // outer pair.
  EXPECT_EQ(parse_grouped("-", "a.b", ".c()"), "(-(a . b.c()))");
  EXPECT_EQ(parse_grouped("x = ", "-1", ""), "(x = - 1)");
  // A path inside a group can still be the name of a struct literal whose braces lie outside it.
  EXPECT_EQ(parse_grouped("", "S", " { a }"), "S { a }");  // `$path { .. }`
  EXPECT_EQ(parse_grouped("", "f", "(1)"), "(f(1))");
  // The contents must be a complete expression by themselves; the end of the group counts as the
  // end of input.
  EXPECT_EQ(parse_grouped("", "a +", ""), "error: unexpected end of input, expected an expression");
  // Tokens left over inside the group are an error as well, so a group holds exactly one
  // expression.
  EXPECT_EQ(parse_grouped("", "a b", ""), "error: unexpected token");
}

}  // namespace
}  // namespace velmor::syntax
