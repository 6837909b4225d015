// Types and generics: the stable forms, where a type ends, and the nesting
// limit.
#include <string>
#include <vector>

#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax {
namespace {

using testing::nested;
using testing::outcome;
using testing::parse_one_type;
using testing::Source;

// Each entry goes through outcome(), whose parse_all reports leftover tokens as an error, so "ok"
// means the type was accepted and also that it reached the end of the text. `Trait + Send` passes
// only because parse_type goes on past the `+`.
TEST(Type, StableForms) {
  const std::vector<std::string> types = {
      "u8",
      "()",
      "(u8,)",
      "(u8, (u16, u32), )",
      "(u8)",
      "[u8]",
      "[u8; 4]",
      "[[u8; N]; { N * 2 }]",
      "!",
      "_",
      "&u8",
      "&'a u8",
      "&'static mut [u8]",
      "&&&u8",
      "*const u8",
      "*mut *const ()",
      "fn()",
      "fn(u8) -> u8",
      "unsafe fn(_: u8, ...)",
      "unsafe extern \"C\" fn(*const u8, ...) -> i32",
      "extern fn()",
      "for<'a> fn(&'a u8) -> &'a u8",
      "for<'a, 'b> unsafe fn(&'a u8, &'b u8)",
      "impl Trait",
      "impl Iterator<Item = u8> + Send + 'a",
      "impl Fn(u8) -> u8 + Clone",
      "impl ?Sized + use<'a, T>",
      "impl for<'a> Fn(&'a u8)",
      "impl (Fn())",
      "dyn Trait",
      "dyn Trait + Send + Sync + 'static",
      "dyn for<'a> Fn(&'a u8) -> u8",
      "Box<dyn Error + Send + Sync>",
      "Vec<Vec<Vec<u8>>>",
      "HashMap<String, Vec<(u8, &'a str)>>",
      "<T as Trait>::Assoc",
      "<T>::Assoc",
      "<Vec<T> as IntoIterator>::Item",
      "T::Assoc::Deeper",
      "Self",
      "Self::Item",
      "crate::a::B",
      "super::A",
      "self::A",
      "::std::string::String",
      "m!()",
      "a::m![u8]",
      "m! { }",
      "Option<fn() -> !>",
      "Foo<'a, 3, -1, { N }, true, 'c', \"s\">",
      "Foo<Item<'a> = &'a u8, Assoc: Clone + Send>",
      "Result<(), Box<dyn std::error::Error>>",
      "Pin<&mut (dyn Future<Output = ()> + Send)>",
      "r#type",
      "&'r#fn u8",
      "Trait + Send",
  };
  for (const std::string& t : types) EXPECT_EQ(outcome(t, parse_one_type), "ok") << t;
}

// Calls the parsers on a cursor directly instead of through parse_all, since the tokens left
// behind are what is checked here and parse_all would turn them into an error.
TEST(Type, WhereATypeEnds) {
  struct Case {
    const char* text;
    // Chooses the entry point: true runs parse_type, false parse_type_no_bounds. With false, `&dyn
    // A + Send` stops after `A` and leaves the `+`.
    bool with_bounds;
    const char* rest;  // the first token left
  };
  const std::vector<Case> cases = {
      {"u8 = 1", true, "="},
      {"Vec<u8>>", true, ">"},  // one `>` of a `>>` belongs to the caller
      {"&dyn A + Send", false, "+"},
      {"impl A + B", false, "+"},
      {"fn() -> u8 + Send", true, "+"},  // the return type takes no bounds
      {"u8 as u16", true, "as"},
      {"Vec<u8>, x", true, ","},
      {"T: Copy", true, ":"},
  };
  for (const Case& k : cases) {
    // Kept for the whole iteration because describe() looks positions up in its map.
    Source src(k.text);
    Cursor c = src.cursor();
    auto t = k.with_bounds ? detail::parse_type(c) : detail::parse_type_no_bounds(c);
    ASSERT_TRUE(t.ok()) << k.text << ": " << src.describe(t.error());
    // Every case must leave a token, and the next check dereferences peek(), so a null here has to
    // end the test.
    ASSERT_NE(c.peek(), nullptr) << k.text;
    // For `Vec<u8>>` the first `>` closes the arguments, so the text seen here is a single `>`,
    // not `>>`.
    EXPECT_EQ(tokens::token_text(*c.peek()), k.rest) << k.text;
  }
}

TEST(Type, Generics) {
  const std::vector<std::string> accepted = {
      "<>",
      "<T>",
      "<'a, 'b: 'a + 'c, T: 'a + ?Sized, U = u8, const N: usize = 4>",
      "<#[cfg(x)] T, #[may_dangle] 'a,>",
      "<T: Iterator<Item: Copy>>",
      "<F: Fn(u8) -> u8 + Send>",
      "<const B: bool = true, const C: char = 'x'>",
      "<const N: i32 = -1, const M: usize = { 1 + 2 }, const K: usize = DEFAULT>",
  };
  for (const std::string& g : accepted) {
    EXPECT_EQ(outcome(g,
                      [](Cursor& c) -> Result<tokens::Unit> {
                        auto r = detail::parse_generics(c);
                        // Hands the error on whole, so outcome() can still print its message and
                        // position.
                        if (!r.ok()) return std::move(r).error();
                        return tokens::Unit{};
                      }),
              "ok")
        << g;
  }
  // The edge cases are a bare `where` with no predicates, a trailing comma, and `T:` with an empty
  // list of bounds.
  const std::vector<std::string> wheres = {
      "where",
      "where T: Copy",
      "where T: Copy,",
      "where T:, U: 'a",
      "where 'a: 'b + 'c, T::Item: Copy",
      "where for<'a> F: Fn(&'a u8), <T as X>::Y: Z, Vec<T>: Default, [T; N]: Sized, &'a T: Into<u8>",
  };
  for (const std::string& w : wheres) {
    EXPECT_EQ(outcome(w,
                      [](Cursor& c) -> Result<tokens::Unit> {
                        auto r = detail::parse_where_clause(c);
                        if (!r.ok()) return std::move(r).error();
                        return tokens::Unit{};
                      }),
              "ok")
        << w;
  }
}

TEST(Type, DeepNesting) {
  // Groups and prefixes nest in a loop, at any depth; paths with generic
  // arguments and modules recurse, and 100,000 levels of them fail with
  // the limit's message (on the stack the budget needs).
  struct Case {
    // Owns its text: nested() returns a temporary string, and a pointer into it would dangle once
    // the table is built.
    std::string text;
    const char* expected;  // "ok", or the start of the message
  };
  // Every text is a complete item because parse_items reads a whole file. The first one is 9 +
  // 200,002 + 1 = 200,012 characters long. Parentheses round a type or a bound pass at this depth,
  // while the same parentheses in an array length are an expression and hit that limit.
  const std::vector<Case> cases = {
      {"type T = " + nested(100000, "(", "u8", ")") + ";", "ok"},
      {"type T = " + nested(100000, "&", "u8", "") + ";", "ok"},
      {"type T = " + nested(100000, "[", "u8", "]") + ";", "ok"},
      {"fn f(x: " + nested(100000, "(", "u8", ")") + ") {}", "ok"},
      {"type T = " + nested(100000, "Vec<", "u8", ">") + ";", "nesting too deep: types"},
      {"type T = " + nested(100000, "<", "T", " as X>::Y") + ";", "nesting too deep: types"},
      {"fn f<T: " + nested(100000, "(", "Copy", ")") + ">() {}", "ok"},
      {"fn f<T: " + nested(100000, "Iterator<Item: ", "Copy", ">") + ">() {}", "nesting too deep: types"},
      {nested(100000, "mod m { ", "", "}"), "nesting too deep: items"},
      {"type T = [u8; " + nested(100000, "(", "1", ")") + "];", "nesting too deep: expressions"},
  };
  for (const Case& k : cases) {
    // Runs on a thread of its own with the parse budget plus 2 MiB, so the result does not depend
    // on the stack the test runner happens to have.
    const std::string result = testing::outcome_on_stack(k.text, testing::budget_stack, testing::parse_items);
    // Compares only as many characters as `expected` has, which leaves out the rest of the message
    // and its ` @ line:col`. A shorter result still fails. The failure output shows just the first
    // 40 characters of a text that can exceed a million.
    EXPECT_EQ(result.substr(0, std::string(k.expected).size()), k.expected) << k.text.substr(0, 40) << ": " << result;
  }
  // Attribute contents are only delimited: deep lists are no trouble.
  EXPECT_EQ(outcome("#[a" + nested(100000, "(", "", ")") + "] fn f() {}", testing::parse_items), "ok");
}

}  // namespace
}  // namespace velmor::syntax
