// Operator precedence and associativity, by the language reference's table:
// each expression printed fully parenthesised from the tree.
#include <string>
#include <vector>

#include "tests/syntax/expr_test_support.hpp"

namespace velmor::syntax {
namespace {

using testing::parenthesised;
using testing::Source;

// Turns each expression into a tree and the tree back into text with a pair of parentheses around
// every operation, so that a wrong grouping shows up as a different string. tree_of() does this
// for all tests but the one on `let` chains, which prints just the condition of an `if`. A failed
// parse yields text as well, which lets the rejected operator chains use the same table type, with
// a message and position in place of the tree.
struct Case {
  const char* text;
  const char* tree;
};

// parse_all makes leftover tokens an error, so an expression that stops too early cannot pass as a
// shorter tree. The `error: ` prefix keeps a failure apart from a printed tree.
std::string tree_of(const std::string& text) {
  Source src(text);
  auto e = parse_all(src.cursor(), [](Cursor& c) { return parse_expr(c); });
  return e.ok() ? parenthesised(*e) : "error: " + src.describe(e.error());
}

TEST(Precedence, BinaryLevelsAndAssociativity) {
  // Grouping follows from level first, then from associativity. In `a | b ^ c & d` the `&` binds
  // tightest and `|` loosest, giving `(a | (b ^ (c & d)))`. On one level `a - b - c` groups to the
  // left, `a = b = c` to the right. Ranges may lack either end, and their operands reach over
  // `||`: `a..b || c` is `(a .. (b || c))`.
  const std::vector<Case> cases = {
      // arithmetic and shifts
      {"a + b * c", "(a + (b * c))"},
      {"a * b + c", "((a * b) + c)"},
      {"a - b - c", "((a - b) - c)"},
      {"a / b * c % d", "(((a / b) * c) % d)"},
      {"a << b + c", "(a << (b + c))"},
      {"x << 1 >> 2", "((x << 1) >> 2)"},
      {"a - -b", "(a - (-b))"},
      // bit operators: & above ^ above |
      {"a | b ^ c & d", "(a | (b ^ (c & d)))"},
      {"a & b | c ^ d", "((a & b) | (c ^ d))"},
      {"a & &b", "(a & (&b))"},
      {"a + b & c", "((a + b) & c)"},
      // comparisons below the bit operators, above &&
      {"a & b == c", "((a & b) == c)"},
      {"a == b && c != d", "((a == b) && (c != d))"},
      {"a < b && b < c", "((a < b) && (b < c))"},
      {"a >= b || a <= c", "((a >= b) || (a <= c))"},
      {"a >> b > c", "((a >> b) > c)"},
      // lazy booleans
      {"a || b && c", "(a || (b && c))"},
      {"a && b || c && d", "((a && b) || (c && d))"},
      {"a || b || c", "((a || b) || c)"},
      {"a && &b", "(a && (&b))"},
      // ranges below ||, above assignment
      {"a..b", "(a .. b)"},
      {"a..=b", "(a ..= b)"},
      {"a || b..c", "((a || b) .. c)"},
      {"a..b || c", "(a .. (b || c))"},
      {"a..", "(a ..)"},
      {"..b", "(.. b)"},
      {"..=b", "(..= b)"},
      {"..", "(..)"},
      {"..a + b", "(.. (a + b))"},
      {"x = y..z", "(x = (y .. z))"},
      {"a = b..", "(a = (b ..))"},
      {"-1..1", "((-1) .. 1)"},
      // assignment: right-associative, lowest
      {"a = b = c", "(a = (b = c))"},
      {"a += b -= c", "(a += (b -= c))"},
      {"a = b || c", "(a = (b || c))"},
      {"a *= b + c", "(a *= (b + c))"},
      {"a <<= 1", "(a <<= 1)"},
      {"a >>= b | c", "(a >>= (b | c))"},
      {"a %= b ^= c", "(a %= (b ^= c))"},
      {"a &= b", "(a &= b)"},
      {"a |= b", "(a |= b)"},
      {"a /= b", "(a /= b)"},
      {"*a = b", "((*a) = b)"},
      {"a.b = c + d", "((a.b) = (c + d))"},
      {"a[i] += 1", "((a[i]) += 1)"},
      {"x = -1", "(x = (-1))"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

TEST(Precedence, UnaryCastAndPostfix) {
  // Parentheses in the source are nodes of their own and print as an extra pair: `(a + b) * c`
  // becomes `(((a + b)) * c)`. Generic arguments of a method call are not printed, so
  // `a.f::<u8>(b)` checks the nesting but not the `u8`. `a.0.1` must give two field accesses, not
  // one field `0.1`, and `&raw` with nothing behind it borrows a variable called `raw`.
  const std::vector<Case> cases = {
      // postfix binds tighter than prefix
      {"-a.b()", "(-(a.b()))"},
      {"!a?", "(!(a?))"},
      {"&a[0]", "(&(a[0]))"},
      {"*a.b", "(*(a.b))"},
      {"-a.0", "(-(a.0))"},
      {"-x.await", "(-(x.await))"},
      {"!f(x)", "(!(f(x)))"},
      // prefix binds tighter than `as`, `as` tighter than `*`
      {"-a as u8", "((-a) as u8)"},
      {"!a as bool", "((!a) as bool)"},
      {"a as u8 as u16", "((a as u8) as u16)"},
      {"a * b as u8", "(a * (b as u8))"},
      {"a as u8 + b", "((a as u8) + b)"},
      {"a - b as i64 - c", "((a - (b as i64)) - c)"},
      {"a as u32 <= 255", "((a as u32) <= 255)"},
      {"a as u32 > b", "((a as u32) > b)"},
      {"a as u32 == b", "((a as u32) == b)"},
      {"p as *const u8 <= q", "((p as * const u8) <= q)"},
      {"a as Vec<u8> <= b", "((a as Vec < u8 >) <= b)"},
      {"-a * b", "((-a) * b)"},
      // prefix operators nest
      {"- - x", "(-(-x))"},
      {"!!x", "(!(!x))"},
      {"&&x", "(&(&x))"},
      {"&mut x", "(&mut x)"},
      {"&&mut x", "(&(&mut x))"},
      {"&mut *x", "(&mut (*x))"},
      {"*&x", "(*(&x))"},
      {"&raw const x", "(&raw const x)"},
      {"&raw mut x.f", "(&raw mut (x.f))"},
      {"&raw", "(&raw)"},
      // postfix chains are left-associative
      {"a.b.c", "((a.b).c)"},
      {"a.0.1", "((a.0).1)"},
      {"a.0.1.2", "(((a.0).1).2)"},
      {"a.b().c?", "(((a.b()).c)?)"},
      {"f(a)(b)", "((f(a))(b))"},
      {"a[b][c]", "((a[b])[c])"},
      {"x.await?", "((x.await)?)"},
      {"a?.b", "((a?).b)"},
      {"a.f(b, c + d)", "(a.f(b, (c + d)))"},
      {"a.f::<u8>(b)", "(a.f(b))"},
      // parentheses, tuples and arrays group
      {"(a + b) * c", "(((a + b)) * c)"},
      {"(a, b + c)", "(a, (b + c))"},
      {"(a,)", "(a,)"},
      {"[a + b, c]", "[(a + b), c]"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

TEST(Precedence, ClosuresAndJumpsTakeTheWholeRest) {
  // (Leaves print their tokens spaced: `| x |` is `|x|`.)
  const std::vector<Case> cases = {
      {"|x| x + 1", "(| x | (x + 1))"},
      {"a = |x| x = 1", "(a = (| x | (x = 1)))"},
      {"|| a || b", "(|| (a || b))"},
      {"move |x| x..y", "(move | x | (x .. y))"},
      {"return a + b", "(return (a + b))"},
      {"break a = b", "(break (a = b))"},
      {"f(|x| x * 2, y)", "(f((| x | (x * 2)), y))"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

TEST(Precedence, LetChainsInConditions) {
  // The scrutinee of `let` binds tighter than `&&`.
  Source src("if let Some(x) = a && b == c && let y = d | e {}");
  auto e = parse_all(src.cursor(), [](Cursor& c) { return parse_expr(c); });
  ASSERT_TRUE(e.ok()) << src.describe(e.error());
  // Being an `if` is what makes children[0] the condition, so this must hold before the child is
  // printed.
  ASSERT_EQ(e->kind, ExprKind::If);
  EXPECT_EQ(parenthesised(e->children[0]), "(((let Some ( x ) = a) && (b == c)) && (let y = (d | e)))");
}

TEST(Precedence, NonAssociativeOperatorsMustBeParenthesised) {
  // Here the second column is a message, placed at the operator that cannot follow: in `a < b < c`
  // the second `<`, column 7. After a cast a `<` is read as the start of the type's generic
  // arguments, so `a as u8 < b` fails at column 9, while `a as u32 <= 255` and `a as u32 > b`
  // parse in the cast test above.
  const std::vector<Case> cases = {
      {"a < b < c", "comparison operators cannot be chained @ 1:7"},
      {"a == b == c", "comparison operators cannot be chained @ 1:8"},
      {"a < b > c", "comparison operators cannot be chained @ 1:7"},
      {"a != b <= c", "comparison operators cannot be chained @ 1:8"},
      {"a..b..c", "range operators cannot be chained @ 1:5"},
      {"..a..b", "range operators cannot be chained @ 1:4"},
      {"a.. ..b", "range operators cannot be chained @ 1:5"},
      {"a as u8 < b", "`<` is interpreted as a start of generic arguments for `u8`, not a comparison @ 1:9"},
      {"a as u8 << b", "`<<` is interpreted as a start of generic arguments for `u8`, not a shift @ 1:9"},
  };
  // The std::string is needed for the `+`, as two character pointers cannot be added.
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.text), std::string("error: ") + c.tree) << c.text;
  // Parenthesised, they are fine.
  EXPECT_EQ(tree_of("(a < b) < c"), "(((a < b)) < c)");
  // The inner range gets two pairs, one from the parentheses as written and one from the range
  // itself.
  EXPECT_EQ(tree_of("(a..b)..c"), "(((a .. b)) .. c)");
  EXPECT_EQ(tree_of("(a as u8) < b"), "(((a as u8)) < b)");
}

}  // namespace
}  // namespace velmor::syntax
