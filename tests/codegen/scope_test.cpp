// `scope`: which attributes are rewritten, how, and every message.
#include <gtest/gtest.h>

#include "codegen/src/lib.hpp"
#include "platform/base/fatal.hpp"
#include "platform/syntax/cursor.hpp"
#include "tests/codegen/compile_errors.hpp"
#include "tests/codegen/deep.hpp"
#include "tests/codegen/source.hpp"

namespace velmor::codegen {
namespace {

using testing::compile_errors;
using testing::Diagnostic;
using testing::nested;
using testing::same_as;
using testing::Source;
using tokens::Span;

// One row: the attribute's argument as Rust source, quotes included, the module it is put on, and
// the module expected back. The texts are compared as tokens, so layout in `expected` is free, but
// a token's kind, text, spacing and delimiter must match; spans are not compared here.
struct Rewrite {
  std::string prefix;
  std::string module;
  std::string expected;
};

// The prefix is joined to the path as plain text, with no slash added: `/api` and `hello` give
// `/apihello`. A rewritten argument list is built anew, which is why the trailing comma of the
// `route` row is gone. Names are matched exactly as written: `ROUTE` is rewritten, while `GET` and
// the qualified `velmor_web::get` stay as they were.
const std::vector<Rewrite> rewrites = {
    {"\"/api\"", "mod api { #[get(\"/hello\")] async fn hello() -> &'static str { \"hi\" } }",
     "mod api { #[get(\"/api/hello\")] async fn hello() -> &'static str { \"hi\" } }"},
    {"\"/api\"", "mod m { #[route(\"/x\", method = \"GET\", method = \"HEAD\",)] fn f() -> u8 { 1 } }",
     "mod m { #[route(\"/api/x\", method = \"GET\", method = \"HEAD\")] fn f() -> u8 { 1 } }"},
    {"\"/api\"", "mod m { #[get(\"hello\", name = \"n\")] fn f() -> u8 { 1 } }",
     "mod m { #[get(\"/apihello\", name = \"n\")] fn f() -> u8 { 1 } }"},
    {"\"\"", "pub mod m { #[post(r\"/raw\")] fn f() -> u8 { 1 } }",
     "pub mod m { #[post(\"/raw\")] fn f() -> u8 { 1 } }"},
    {"r\"/v1\"", "mod m { #[ROUTE(\"/a\")] #[GET(\"/b\")] #[velmor_web::get(\"/c\")] fn f() -> u8 { 1 } }",
     "mod m { #[ROUTE(\"/v1/a\")] #[GET(\"/b\")] #[velmor_web::get(\"/c\")] fn f() -> u8 { 1 } }"},
    // Under `routes` each method attribute is rewritten; `routes` stays.
    {"\"/p\"", "mod m { #[routes] #[get(\"/a\")] #[delete(\"/b\")] fn f() -> u8 { 1 } }",
     "mod m { #[routes] #[get(\"/p/a\")] #[delete(\"/p/b\")] fn f() -> u8 { 1 } }"},
    // Bracket and brace delimiters are kept; inner attributes are rewritten in place.
    {"\"/p\"", "mod m { #[get[\"/a\"]] fn f() -> u8 { #![put{\"/b\"}] 1 } }",
     "mod m { #[get[\"/p/a\"]] fn f() -> u8 { #![put{\"/p/b\"}] 1 } }"},
    // Options that do not parse leave the attribute alone for the route macro to report.
    {"\"/p\"", "mod m { #[get(\"/x\", foo)] fn f() -> u8 { 1 } #[get = \"/y\"] fn g() -> u8 { 1 } }",
     "mod m { #[get(\"/x\", foo)] fn f() -> u8 { 1 } #[get = \"/y\"] fn g() -> u8 { 1 } }"},
    // Only functions directly in the module are touched.
    {"\"/p\"",
     "mod m { mod inner { #[get(\"/a\")] fn f() -> u8 { 1 } } impl S { #[get(\"/b\")] fn g() -> u8 { 1 } } "
     "struct S; #[get(\"/c\")] fn h() -> u8 { 1 } }",
     "mod m { mod inner { #[get(\"/a\")] fn f() -> u8 { 1 } } impl S { #[get(\"/b\")] fn g() -> u8 { 1 } } "
     "struct S; #[get(\"/p/c\")] fn h() -> u8 { 1 } }"},
    {"\"/p\"", "mod m;", "mod m;"},
    // Nesting as deep as the compiler takes it, in the module's items.
    {"\"/p\"", "mod m { type Deep = " + nested(90, "Vec<", "u8", ">") + "; #[get(\"/a\")] fn f() -> u8 { 1 } }",
     "mod m { type Deep = " + nested(90, "Vec<", "u8", ">") + "; #[get(\"/p/a\")] fn f() -> u8 { 1 } }"},
    {"\"/p\"", "mod m { #[get(\"/a\")] fn f() -> u8 { 1 } " + nested(720, "mod n { ", "", " }") + " }",
     "mod m { #[get(\"/p/a\")] fn f() -> u8 { 1 } " + nested(720, "mod n { ", "", " }") + " }"},
};

TEST(Scope, RewritesRouteAttributesOfTheModulesFunctions) {
  for (const Rewrite& r : rewrites) {
    // Names the failing row in the output, since all rows share the one assertion below.
    SCOPED_TRACE(std::string("#[scope(") + r.prefix + ")] " + r.module);
    Source src;
    TokenStream out = entry::scope(src.lex(r.prefix), src.lex(r.module));
    EXPECT_TRUE(same_as(out, r.expected));
  }
}

// Spans decide where the compiler points, and the table above does not look at them, so they are
// checked here for tokens that are made new and for tokens that are carried over.
TEST(Scope, JoinedPathIsANewLiteralAndOptionsKeepTheirSpans) {
  Source src;
  TokenStream item = src.lex("mod m {\n  #[get(\"/a\", name = \"n\")]\n  fn f() -> u8 { 1 }\n}");
  TokenStream out = entry::scope(src.lex("\"/api\""), item);
  for (const auto& t : out.tokens) {
    // This text is in neither input, so a match can only be the joined literal.
    if (t.text == "\"/api/a\"") {
      EXPECT_EQ(t.span, Span::call_site());
    }
    if (t.is_ident("name")) {
      EXPECT_EQ(src.at(t.span), "2:15");
    }
    if (t.is_ident("fn")) {
      EXPECT_EQ(src.at(t.span), "3:3");
    }
    // The input's one comma stands between path and options. It is expected with the call site's
    // span, not its own, because the separator is written anew while the option after it is kept.
    if (t.is_punct(',')) {
      EXPECT_EQ(t.span, Span::call_site());
    }
  }
}

struct ScopeError {
  const char* args;
  const char* item;
  Diagnostic expected;
};

// Positions are line:col within whichever text is at fault: `"/api"` fills columns 1 to 6, so the
// comma after it is 1:7. With no arguments there is no token to point at, hence `call_site`. The
// row with both a bad prefix and a function expects only the prefix message, so arguments are
// judged before the item. Input that ends inside a group is reported at the closing delimiter, as
// at 1:23.
const ScopeError scope_errors[] = {
    {"", "mod m {}", {"missing arguments for scope macro, expected: #[scope(\"/prefix\")]", "call_site", "call_site"}},
    {"/api",
     "mod m {}",
     {"argument to scope macro is not a string literal, expected: #[scope(\"/prefix\")]", "1:1", "1:1"}},
    {"\"/api\", \"/next\"",
     "mod m {}",
     {"argument to scope macro is not a string literal, expected: #[scope(\"/prefix\")]", "1:7", "1:7"}},
    {"\"/api\",",
     "mod m {}",
     {"argument to scope macro is not a string literal, expected: #[scope(\"/prefix\")]", "1:7", "1:7"}},
    {"\"/\"",
     "mod m {}",
     {"scopes should not have trailing slashes; see https://docs.rs/velmor-web/4/velmor_web/struct.Scope.html"
      "#avoid-trailing-slashes",
      "1:1", "1:1"}},
    {"\"/api/\"",
     "fn f() {}",
     {"scopes should not have trailing slashes; see https://docs.rs/velmor-web/4/velmor_web/struct.Scope.html"
      "#avoid-trailing-slashes",
      "1:1", "1:1"}},
    {"\"/api\"", "fn f() {}", {"#[scope] macro must be attached to a module", "1:1", "1:1"}},
    {"\"/api\"", "pub async fn f() {}", {"#[scope] macro must be attached to a module", "1:5", "1:5"}},
    {"\"/api\"", "struct S;", {"#[scope] macro must be attached to a module", "1:1", "1:1"}},
    {"\"/api\"", "mod m {} fn f() {}", {"#[scope] macro must be attached to a module", "1:10", "1:10"}},
    // A module that does not parse says why, where it fails.
    {"\"/api\"", "mod m { fn f() -> {} }", {"expected type", "1:19", "1:19"}},
    {"\"/api\"", "mod m { struct S { a: } }", {"unexpected end of input, expected type", "1:23", "1:23"}},
    {"\"/api\"", "#[doc = ] pub mod m {}", {"unexpected end of input, expected an expression", "1:9", "1:9"}},
};

TEST(Scope, EachMessageAtItsSpanAfterTheUnchangedItem) {
  for (const ScopeError& c : scope_errors) {
    SCOPED_TRACE(std::string("#[scope(") + c.args + ")] " + c.item);
    Source src;
    TokenStream args = src.lex(c.args);
    // Kept in a variable because the output is compared with it after the call.
    TokenStream item = src.lex(c.item);
    TokenStream out = entry::scope(std::move(args), item);
    // Must stop the test on failure: the comparison below reads the first `item.size()` tokens of
    // `out`.
    ASSERT_GE(out.size(), item.size());
    EXPECT_TRUE(tokens::same_tokens(out, 0, item.size(), item, 0, item.size()));
    // Reading starts right after the item, and anything there besides compile errors fails too, so
    // this demands exactly one error and nothing else.
    EXPECT_EQ(compile_errors(src, out, item.size()), std::vector<Diagnostic>{c.expected});
  }
}

TEST(Scope, ModulesNestedPastTheLimitSaySo) {
  // 100,000 nested modules: the limit's message, at a token deep inside
  // (on a thread with the stack the parse may use).
  Source src;
  TokenStream item = src.lex(nested(100000, "mod m { ", "", " }"));
  // Declared outside the lambda so that the checks run in the test body, once the thread is done.
  std::vector<Diagnostic> errors;
  // The guard plus 2 MiB (2 << 20 bytes), so the size follows the parser's constant if that
  // changes.
  testing::on_stack(syntax::parse_stack_guard + (size_t{2} << 20), [&] {
    TokenStream out = entry::scope(src.lex("\"/api\""), item);
    errors = compile_errors(src, out, item.size());
  });
  // Guards the `errors[0]` reads below.
  ASSERT_EQ(errors.size(), 1u);
  // The compared text is exactly 24 characters long; what follows it in the message is left open.
  // Changing the text means changing the count.
  EXPECT_EQ(errors[0].message.substr(0, 24), "nesting too deep: items ");
  // 1:1 is the outermost `mod`, so any other position shows that the error points further in.
  EXPECT_NE(errors[0].start, "1:1");
}

// Unlike options that do not parse, which leave the attribute alone, a bad path pattern ends the
// expansion with an exception, and no item or compile error is returned.
TEST(Scope, MalformedPathInsideTheModuleIsFatal) {
  Source src;
  TokenStream item = src.lex("mod m { #[get(\"/{id\")] fn f() -> u8 { 1 } }");
  try {
    (void)entry::scope(src.lex("\"/api\""), item);
    // Reached only if the expansion returns normally.
    FAIL() << "expected a fatal error";
  } catch (const Fatal& fatal) {
    // The message quotes the pattern from its brace on, without the leading slash or the `/api`
    // prefix.
    EXPECT_EQ(fatal.message(), "pattern \"{id\" contains malformed dynamic segment");
  }
}

}  // namespace
}  // namespace velmor::codegen
