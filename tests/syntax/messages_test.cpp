// The parser's fixed messages, at their spans (line:col of the start).
#include <functional>
#include <string>
#include <vector>

#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax {
namespace {

using testing::outcome;
using testing::Source;
using Unit = tokens::Unit;

// Checks the exact wording and position of parse errors. A table row names a grammar, which
// becomes a parser of one common type, and the outcome on the row's text is compared with a string
// holding message and position. Two further tests handle attributes by hand: their arguments are
// read by a separate call after the attribute itself was accepted, so the errors come from args()
// or from the cursor it returns.
template <class T>
std::function<Result<Unit>(Cursor&)> discard(Result<T> (*parse)(Cursor&)) {
  // The parser is captured by value as a function pointer, so the returned function stays usable
  // after discard() has returned. The pointer type allows exactly one Cursor& parameter; a parser
  // that takes more needs its own lambda, as `path` has in grammar().
  return [parse](Cursor& c) -> Result<Unit> {
    auto r = parse(c);
    // The error passes through whole, since its message and span are what the table compares.
    if (!r.ok()) return std::move(r).error();
    return Unit{};
  };
}

struct Case {
  const char* grammar;
  const char* text;
  const char* expected;  // "message @ line:col"
};

// Turns a row's first column into a parser. An unknown name gives an empty std::function, which
// tests false, so a mistyped row fails at ASSERT_TRUE in the test before the function is used.
std::function<Result<Unit>(Cursor&)> grammar(const std::string& name) {
  if (name == "lit_str") return discard(parse_lit_str);
  if (name == "name_value") return discard(parse_meta_name_value);
  if (name == "fn") return discard(parse_item_fn);
  if (name == "mod") return discard(parse_item_mod);
  if (name == "file") return testing::parse_items;
  if (name == "type") return testing::parse_one_type;
  if (name == "path")
    return [](Cursor& c) -> Result<Unit> {
      auto p = parse_path(c, PathStyle::Type);
      if (!p.ok()) return std::move(p).error();
      return Unit{};
    };
  return nullptr;
}

TEST(Messages, FixedTextsAtTheirSpans) {
  // A wrong token is reported at its own start: in `pub struct S;` the visibility is accepted and
  // `struct` at column 5 is not. When the tokens run out, the message gains the prefix `unexpected
  // end of input` and points just past the text, as `a` gives 1:2. Inside a group the closing
  // delimiter is the end: `fn f(x) {}` lacks its `:` at the `)` in column 7.
  const std::vector<Case> cases = {
      // string literals, and leftovers of a whole-stream parse
      {"lit_str", "name = \"x\"", "expected string literal @ 1:1"},
      {"lit_str", "b\"x\"", "expected string literal @ 1:1"},
      {"lit_str", "", "unexpected end of input, expected string literal @ 1:1"},
      {"lit_str", "\"a\" \"b\"", "unexpected token @ 1:5"},
      {"lit_str", "\"a\",", "unexpected token @ 1:4"},
      // `name = value` options
      {"name_value", "1 = 2", "expected identifier @ 1:1"},
      {"name_value", ", a = 2", "expected identifier @ 1:1"},
      {"name_value", "fn = 2", "expected identifier, found keyword `fn` @ 1:1"},
      {"name_value", "a:: = 2", "expected path segment after `::` @ 1:5"},
      {"name_value", "a::", "unexpected end of input, expected path segment after `::` @ 1:4"},
      {"name_value", "a 2", "expected `=` @ 1:3"},
      {"name_value", "a", "unexpected end of input, expected `=` @ 1:2"},
      {"name_value", "a = #[x] 1", "unexpected attribute inside of attribute @ 1:5"},
      // functions and modules where something else stands
      {"fn", "pub struct S;", "expected `fn` @ 1:5"},
      {"fn", "#[get(\"/\")] mod m {}", "expected `fn` @ 1:13"},
      {"fn", "async mod m {}", "expected `fn` @ 1:7"},
      {"fn", "", "unexpected end of input, expected `fn` @ 1:1"},
      {"fn", "fn f() -> u8 {} x", "unexpected token @ 1:17"},
      // a handler needs a body
      {"fn", "async fn f() -> &'static str;", "expected `{` @ 1:29"},
      {"fn", "fn f<T>() -> u8 where T: Copy;", "expected `{` @ 1:30"},
      {"fn", "fn f() -> u8", "unexpected end of input, expected `{` @ 1:13"},
      {"mod", "async fn f() {}", "expected `mod` @ 1:1"},
      {"mod", "pub struct S;", "expected `mod` @ 1:5"},
      {"mod", "mod m {} fn f() {}", "unexpected token @ 1:10"},
      // identifiers, keywords and early ends
      {"file", "fn fn() {}", "expected identifier, found keyword `fn` @ 1:4"},
      {"file", "struct 1;", "expected identifier @ 1:8"},
      {"file", "fn f()", "unexpected end of input, expected `{` or `;` @ 1:7"},
      {"file", "struct S<T", "unexpected end of input, expected `,` or `>` @ 1:11"},
      {"file", "fn f(x) {}", "unexpected end of input, expected `:` @ 1:7"},
      {"file", "struct S { a: u8 b: u8 }", "expected `,` or `}` @ 1:18"},
      {"file", "const A: u8 = 1", "unexpected end of input, expected `;` @ 1:16"},
      {"file", "1", "expected item @ 1:1"},
      {"file", "let x = 1;", "expected item, found keyword `let` @ 1:1"},
      {"file", "use a::;", "expected path segment after `::` @ 1:8"},
      {"file", "#[a b] fn f() {}", "expected `]` @ 1:5"},
      {"file", "#![a] fn f() {} #![b]", "expected item @ 1:17"},
      // types and paths
      {"type", "", "unexpected end of input, expected type @ 1:1"},
      {"type", "fn", "unexpected end of input, expected `(` @ 1:3"},
      {"type", "*u8", "expected `mut` or `const` @ 1:2"},
      {"type", "struct", "expected type, found keyword `struct` @ 1:1"},
      {"type", "Vec<u8", "unexpected end of input, expected `,` or `>` @ 1:7"},
      {"type", "(u8 u8)", "expected `)` @ 1:5"},
      {"type", "dyn", "unexpected end of input, expected trait bound @ 1:4"},
      {"path", "a::1", "expected path segment after `::` @ 1:4"},
  };
  for (const Case& k : cases) {
    auto parse = grammar(k.grammar);
    ASSERT_TRUE(parse) << k.grammar;
    EXPECT_EQ(outcome(k.text, parse), k.expected) << k.grammar << ": " << k.text;
  }
}

TEST(Messages, AttributeWithoutParentheses) {
  struct ArgCase {
    const char* text;
    const char* message;
    // Where the first and last token of the reported span begin. In `#[velmor_web::get]` these are
    // 1:3 and, for `get`, 1:15. A leading `::` is left out, so `#[::a::b]` starts at 1:5.
    const char* start;
    const char* end;
  };
  const std::vector<ArgCase> cases = {
      {"#[get]", "expected attribute arguments in parentheses: #[get(...)]", "1:3", "1:3"},
      {"#[velmor_web::get]", "expected attribute arguments in parentheses: #[velmor_web::get(...)]", "1:3", "1:15"},
      {"#[::a::b]", "expected attribute arguments in parentheses: #[::a::b(...)]", "1:5", "1:8"},
      {"#[get = \"/\"]", "expected parentheses: #[get(...)]", "1:7", "1:7"},
      {"#![get]", "expected attribute arguments in parentheses: #![get(...)]", "1:4", "1:4"},
      {"#![get = 1]", "expected parentheses: #![get(...)]", "1:8", "1:8"},
  };
  for (const ArgCase& k : cases) {
    Source src(k.text);
    Cursor c = src.cursor();
    auto attrs = k.text[1] == '!' ? parse_inner_attributes(c) : parse_outer_attributes(c);
    // The attribute parses even without parentheses; the error comes from args(). The size check
    // also keeps front() off an empty list.
    ASSERT_TRUE(attrs.ok() && attrs->size() == 1) << k.text;
    auto args = attrs->front().args();
    ASSERT_FALSE(args.ok()) << k.text;
    EXPECT_EQ(args.error().first().text, k.message);
    EXPECT_EQ(src.at(args.error().first().start), k.start) << k.text;
    EXPECT_EQ(src.at(args.error().first().end), k.end) << k.text;
  }
}

TEST(Messages, ErrorsInsideGroupsEndAtTheClosingDelimiter) {
  // An attribute's arguments: the end of input is the closing parenthesis.
  Source src("#[get(  )]");
  Cursor c = src.cursor();
  auto attr = parse_outer_attribute(c);
  ASSERT_TRUE(attr.ok());
  auto args = attr->args();
  ASSERT_TRUE(args.ok());
  // The cursor from args() covers what stands between the parentheses, here nothing. Its end is
  // the `)` at column 9, after two spaces, not the end of the text.
  auto lit = parse_lit_str(args.value());
  ASSERT_FALSE(lit.ok());
  EXPECT_EQ(src.describe(lit.error()), "unexpected end of input, expected string literal @ 1:9");
}

}  // namespace
}  // namespace velmor::syntax
