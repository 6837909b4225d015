// Route macros: argument messages, assembly, and the registration code.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "codegen/src/lib.hpp"
#include "codegen/src/route/method.hpp"
#include "platform/base/fatal.hpp"
#include "tests/codegen/compile_errors.hpp"
#include "tests/codegen/source.hpp"

namespace velmor::codegen {
namespace {

using testing::compile_errors;
using testing::Diagnostic;
using testing::same_as;
using testing::Source;
using tokens::Span;

// Expands route attributes on short source texts and compares either the errors or the generated
// registration code. For failures, tables of ErrorCase go through expand, and errors_of then
// checks that the item leads the output unchanged before it reads the messages and positions
// behind it. For successes, the whole output is compared with expected source text, and some tests
// also check the spans of chosen tokens. Arguments must be lexed before the item, since the
// expected positions count on that order. A refused path is a third outcome: it throws Fatal and
// yields no output.
constexpr const char* invalid_definition = "invalid service definition, expected #[<method>(\"<path>\")]";
constexpr const char* handler = "async fn index() -> String { String::new() }";

// Keeps the Source together with the tokens lexed from it, because a span becomes a line:col
// position through `src.at` alone. `item` is the input as lexed, kept so that a failed expansion
// can be compared with it.
struct Expansion {
  Source src;
  TokenStream item;
  TokenStream out;
};

// Expands macro `name` with `args` (file 1) on `item` (file 2); a name that
// is no macro fails the test.
std::unique_ptr<Expansion> expand(std::string_view name, std::string_view args, std::string_view item) {
  auto e = std::make_unique<Expansion>();
  TokenStream arg_tokens = e->src.lex(args);
  e->item = e->src.lex(item);
  const MacroDeclaration* declaration = find_macro(name);
  if (declaration == nullptr) {
    // ADD_FAILURE records the failure and lets the code go on, so callers still get an object they
    // can dereference, with `out` left empty.
    ADD_FAILURE() << "no macro named `" << name << "`";
    return e;
  }
  e->out = declaration->entry(std::move(arg_tokens), e->item);
  // Later checks index and compare `out` token by token, so runs are expanded here once for all
  // callers.
  e->out.expand_runs();
  return e;
}

// Splits a failed expansion at the length of the item: the front must equal the item in tokens and
// spans, and the rest must be compile errors and nothing else. An expansion that succeeded by
// mistake therefore fails here instead of giving an empty list.
std::vector<Diagnostic> errors_of(const Expansion& e) {
  EXPECT_GE(e.out.size(), e.item.size());
  EXPECT_TRUE(tokens::same_tokens(e.out, 0, e.item.size(), e.item, 0, e.item.size()))
      << "a failed expansion must start with the item";
  // The checks above do not stop the test, so the loop is bounded by both sizes; an output shorter
  // than the item would otherwise be read past its end.
  for (size_t i = 0; i < e.item.size() && i < e.out.size(); ++i) EXPECT_EQ(e.out[i].span, e.item[i].span);
  return compile_errors(e.src, e.out, e.item.size());
}

// One failing input with its diagnostics in the order they are emitted. An end position is where
// the last token starts, not where it stops: in `"/a", method = "GET"` the error on the whole
// option runs from `method` at column 7 to the literal at column 16. The text "call_site" stands
// for a span that belongs to the attribute as a whole, as when the arguments end too early.
struct ErrorCase {
  const char* macro;
  const char* args;
  const char* item;
  std::vector<Diagnostic> expected;
};

// Arguments are file 1 and the item is file 2, both on one line, so
// positions read "1:col" in the one or the other.
const ErrorCase error_cases[] = {
    {"get",
     "",
     handler,
     {{"unexpected end of input, expected string literal", "call_site", "call_site"},
      {invalid_definition, "call_site", "call_site"}}},
    {"get", "name = \"x\"", handler, {{"expected string literal", "1:1", "1:1"}, {invalid_definition, "1:1", "1:1"}}},
    {"post", "42", handler, {{"expected string literal", "1:1", "1:1"}, {invalid_definition, "1:1", "1:1"}}},
    {"get",
     "\"/a\", \"/b\"",
     handler,
     {{"Multiple paths specified! There should be only one.", "call_site", "call_site"}}},
    {"get", "\"/a\", 1", handler, {{"Multiple paths specified! There should be only one.", "call_site", "call_site"}}},
    {"get", "\"/a\" \"/b\"", handler, {{"unexpected token", "1:6", "1:6"}}},
    {"get", "\"/a\", name = \"x\", \"/b\"", handler, {{"expected identifier", "1:19", "1:19"}}},
    {"get",
     "\"/a\", method = \"GET\"",
     handler,
     {{"HTTP method forbidden here; to handle multiple methods, use `route` instead", "1:7", "1:16"}}},
    {"route",
     "\"/a\", method = \"GET\", method = \"GET\"",
     handler,
     {{"HTTP method defined more than once: `GET`", "1:32", "1:32"}}},
    {"route", "\"/a\", method = \"get\"", handler, {{"HTTP method must be uppercase: `get`", "1:16", "1:16"}}},
    {"route", "\"/a\", method = \"Get\"", handler, {{"HTTP method must be uppercase: `Get`", "1:16", "1:16"}}},
    {"route", "\"/a\", method = \"\"", handler, {{"HTTP method must be uppercase: ``", "1:16", "1:16"}}},
    {"route", "\"/a\", method = \"CU-STOM\"", handler, {{"HTTP method must be uppercase: `CU-STOM`", "1:16", "1:16"}}},
    {"route", "\"/a\", method = \"CUSTOM1\"", handler, {{"HTTP method must be uppercase: `CUSTOM1`", "1:16", "1:16"}}},
    {"route", "\"/a\", method = GET", handler, {{"Attribute method expects literal string", "1:16", "1:16"}}},
    {"route",
     "\"/a\"",
     handler,
     {{"The #[route(..)] macro requires at least one `method` attribute", "call_site", "call_site"}}},
    {"route",
     "\"/a\"",
     "fn f() {}",
     {{"The #[route(..)] macro requires at least one `method` attribute", "call_site", "call_site"}}},
    {"route",
     "\"/a\", method = \"GET\"",
     "fn f() {}",
     {{"Function has no return type. Cannot be used as handler", "1:1", "1:9"}}},
    {"get",
     "\"/\"",
     "pub(crate) fn f(x: u8) { x; }",
     {{"Function has no return type. Cannot be used as handler", "1:1", "1:29"}}},
    // A handler needs a body: the error at the `;` that ends it without one.
    {"get", "\"/\"", "async fn f() -> &'static str;", {{"expected `{`", "1:29", "1:29"}}},
    {"route", "\"/a\", method = \"GET\"", "pub fn f() -> u8 where u8: Copy;", {{"expected `{`", "1:32", "1:32"}}},
    {"get", "\"/a\", guard = my_guard", handler, {{"Attribute guard expects literal string", "1:15", "1:15"}}},
    {"get", "\"/a\", wrap = Logger", handler, {{"Attribute wrap expects type", "1:14", "1:14"}}},
    {"get", "\"/a\", name = b\"x\"", handler, {{"Attribute name expects literal string", "1:14", "1:14"}}},
    {"get", "\"/a\", name = \"x\".to_string()", handler, {{"Attribute name expects literal string", "1:14", "1:28"}}},
    {"get",
     "\"/a\", foo = \"x\"",
     handler,
     {{"Unknown attribute key is specified; allowed: guard, method and wrap", "1:7", "1:7"}}},
    {"get",
     "\"/a\", ::name = \"x\"",
     handler,
     {{"Unknown attribute key is specified; allowed: guard, method and wrap", "1:7", "1:9"}}},
    {"get",
     "\"/a\", foo = 1, name = 2",
     handler,
     {{"Unknown attribute key is specified; allowed: guard, method and wrap", "1:7", "1:7"}}},
    {"get", "\"/a\", name = \"x\" guard = \"g\"", handler, {{"expected `,`", "1:18", "1:18"}}},
    {"get", "\"/a\", name", handler, {{"unexpected end of input, expected `=`", "call_site", "call_site"}}},
    {"get", "\"/a\", fn = \"x\"", handler, {{"expected identifier, found keyword `fn`", "1:7", "1:7"}}},
    {"get", "\"/a\", a:: = \"x\"", handler, {{"expected path segment after `::`", "1:11", "1:11"}}},
    {"get", "\"/a\", name = #[x] \"y\"", handler, {{"unexpected attribute inside of attribute", "1:14", "1:14"}}},
    {"get", "\"/a\", name =", handler, {{"unexpected end of input, expected an expression", "call_site", "call_site"}}},
    {"get", "\"/a\", name \"x\"", handler, {{"expected `=`", "1:12", "1:12"}}},
    {"get",
     "\"/a\", wrap = \"Logger::default(\"",
     handler,
     {{"cannot parse string into token stream", "1:14", "1:14"}}},
    {"get", "\"/a\", guard = \"g\"suffix", handler, {{"unexpected suffix `suffix` on string literal", "1:15", "1:15"}}},
    {"get", "\"/a\", guard = \"a b\"", handler, {{"unexpected token", "1:15", "1:15"}}},
    // The arguments are judged before the item is parsed.
    {"get", "name = 1", "struct S;", {{"expected string literal", "1:1", "1:1"}, {invalid_definition, "1:1", "1:1"}}},
    {"get", "\"/\"", "struct S;", {{"expected `fn`", "1:1", "1:1"}}},
};

// The rows also fix which error wins. Without a method, `route` on `fn f() {}` reports the missing
// method and not the missing return type. With `foo = 1, name = 2` the unknown key is reported and
// the bad value after it is not. Two diagnostics appear just where the path itself is missing or
// is no string: the parse error, then the expected form of the attribute.
TEST(RouteErrors, EachMessageAtItsSpan) {
  for (const ErrorCase& c : error_cases) {
    // Prints the case as a user would write it, since a mismatch in the diagnostics alone does not
    // tell which row failed.
    SCOPED_TRACE(std::string("#[") + c.macro + "(" + c.args + ")] " + c.item);
    auto e = expand(c.macro, c.args, c.item);
    EXPECT_EQ(errors_of(*e), c.expected);
  }
}

// What the framework's path compiler refuses when the application starts,
// the macro refuses at the attribute, with its message: a malformed segment,
// and a static text past the regex engine's size limit.
TEST(RouteErrors, RefusedPathIsFatalWhateverTheOptions) {
  // The path has 1,048,576 letters, a tenth of the 10,485,760 bytes named in the message, so the
  // limit must be applied to the compiled pattern and not to the length of the text.
  const std::string long_text = "/" + std::string(1 << 20, 'a') + "/{id}";
  // Both rows add `foo = 1`, which with a valid path gives the unknown-key compile error. Here the
  // path must be refused first. For `/{id` the message quotes the segment without its slash, while
  // the size message quotes the whole path.
  const std::pair<std::string, std::string> cases[] = {
      {"\"/{id\", foo = 1", "pattern \"{id\" contains malformed dynamic segment"},
      {"\"" + long_text + "\", foo = 1",
       "Wrong path pattern: \"" + long_text + "\" Compiled regex exceeds size limit of 10485760 bytes."},
  };
  for (const auto& [args, message] : cases) {
    // The second row's arguments are over a million characters long, so the trace shows the first
    // 20.
    SCOPED_TRACE(args.substr(0, 20));
    try {
      auto e = expand("get", args, handler);
      // Reached when expand returns normally. An ordinary compile error in the output counts as a
      // failure too, because a refused path has to throw.
      ADD_FAILURE() << "expected a fatal error";
    } catch (const Fatal& fatal) {
      EXPECT_EQ(fatal.message(), message);
    }
  }
}

TEST(Registration, WorkedExample) {
  auto e = expand("get", "\"/test\"", "async fn get_handler() -> HttpResponse { HttpResponse::Ok().finish() }");
  // The user's function is nested inside `register`, so `.to(get_handler)` means that function
  // even though the struct outside has the same name. With a single method its guard is passed
  // directly, without the `Any` wrapper that several methods need. No `name` option was given, so
  // the resource is named after the function.
  EXPECT_TRUE(same_as(e->out, R"(
    #[allow(non_camel_case_types, missing_docs)]
    pub struct get_handler;
    impl ::velmor_web::dev::HttpServiceFactory for get_handler {
      fn register(self, __config: &mut velmor_web::dev::AppService) {
        async fn get_handler() -> HttpResponse { HttpResponse::Ok().finish() }
        let __resource = ::velmor_web::Resource::new("/test")
            .name("get_handler")
            .guard(::velmor_web::guard::Get())
            .to(get_handler);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
      }
    })"));
  // The handler's name keeps its span wherever it is printed; the path
  // literal is the user's token; written tokens are at the call site.
  const std::string name_at = e->src.at(e->item[2].span);
  // Counting matters because the span check sits inside an `if`: were the name never printed, the
  // loop would pass without having checked anything.
  size_t name_count = 0;
  for (const auto& t : e->out.tokens) {
    if (t.is_ident("get_handler")) {
      ++name_count;
      EXPECT_EQ(e->src.at(t.span), name_at);
    }
    if (t.text == "\"/test\"") {
      // The literal is the first token of the arguments, hence 1:1 there; it is passed on, not
      // written anew from its value.
      EXPECT_EQ(e->src.at(t.span), "1:1");
    }
    // The resource name is a string built from the identifier, so it takes the call site while the
    // identifier itself keeps its place in the item.
    if (t.text == "\"get_handler\"" || t.is_ident("Resource")) {
      EXPECT_EQ(t.span, Span::call_site());
    }
  }
  EXPECT_EQ(name_count, 4u);  // struct, impl, the local fn, .to(..)
}

// Guards and wraps are interleaved in the arguments but come out grouped: the method's guard
// first, then the guards as written, then the wraps as written. These options accumulate, whereas
// a repeated `name` replaces the earlier one, so "last" is printed and "first" is gone.
TEST(Registration, OptionsInTheirOrder) {
  auto e = expand("get",
                  "\"/a/{id}\", name = \"first\", guard = \"g::one\", wrap = \"W::new(1)\", guard = \"two\", "
                  "wrap = \"w2\", name = \"last\"",
                  "fn h() -> u8 { 1 }");
  EXPECT_TRUE(same_as(e->out, R"(
    #[allow(non_camel_case_types, missing_docs)]
    pub struct h;
    impl ::velmor_web::dev::HttpServiceFactory for h {
      fn register(self, __config: &mut velmor_web::dev::AppService) {
        fn h() -> u8 { 1 }
        let __resource = ::velmor_web::Resource::new("/a/{id}").name("last")
            .guard(::velmor_web::guard::Get())
            .guard(::velmor_web::guard::fn_guard(g::one))
            .guard(::velmor_web::guard::fn_guard(two))
            .wrap(W::new(1))
            .wrap(w2)
            .to(h);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
      }
    })"));
  // Tokens parsed out of a guard or wrap string carry the string's span.
  for (const auto& t : e->out.tokens) {
    // These identifiers exist in the arguments just as text inside string literals, so they become
    // tokens when the strings are parsed. An error the Rust compiler finds in them can then point
    // at the user's string.
    if (t.is_ident("one") || t.is_ident("W") || t.is_ident("w2")) {
      EXPECT_NE(t.span, Span::call_site());
    }
  }
}

// The `r#` prefix stays in the identifiers, where Rust needs it because `type` is a keyword, and
// also in the resource name. The handler returns `()` explicitly, which is accepted; leaving the
// return type out is refused even though Rust gives it the same meaning.
TEST(Registration, ResourceNameOfARawIdentifier) {
  auto e = expand("post", "\"/\"", "fn r#type() -> () {}");
  EXPECT_TRUE(same_as(e->out, R"(
    #[allow(non_camel_case_types, missing_docs)]
    pub struct r#type;
    impl ::velmor_web::dev::HttpServiceFactory for r#type {
      fn register(self, __config: &mut velmor_web::dev::AppService) {
        fn r#type() -> () {}
        let __resource = ::velmor_web::Resource::new("/").name("r#type")
            .guard(::velmor_web::guard::Post()).to(r#type);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
      }
    })"));
}

TEST(Registration, MultiMethodGuardInTheOrderWritten) {
  auto e = expand("route", "\"/test\", method = \"GET\", method = \"HEAD\", method = r\"CUSTOM\", method = \"CUSTOM\"",
                  "fn h() -> u8 { 1 }");
  // The first method becomes the argument of `Any` and each later one an `.or(..)`. GET and HEAD
  // have guards of their own, while CUSTOM is built at run time from the bytes of the literal.
  // Both spellings of CUSTOM are kept, each printed as written, so the raw string stays raw.
  EXPECT_TRUE(same_as(e->out, R"(
    #[allow(non_camel_case_types, missing_docs)]
    pub struct h;
    impl ::velmor_web::dev::HttpServiceFactory for h {
      fn register(self, __config: &mut velmor_web::dev::AppService) {
        fn h() -> u8 { 1 }
        let __resource = ::velmor_web::Resource::new("/test").name("h")
            .guard(::velmor_web::guard::Any(::velmor_web::guard::Get())
                .or(::velmor_web::guard::Head())
                .or(::velmor_web::guard::Method(::velmor_web::http::Method::from_bytes(r"CUSTOM".as_bytes()).unwrap()))
                .or(::velmor_web::guard::Method(::velmor_web::http::Method::from_bytes("CUSTOM".as_bytes()).unwrap())))
            .to(h);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
      }
    })"));
}

TEST(Registration, RoutesWithDocsAndOtherAttributes) {
  auto e = expand("routes", "anything at all, 1 2 3",
                  "/// Line one.\n/// Line two.\n#[get(\"/test2\")]\n#[inline]\n#[delete(\"/test\")]\n"
                  "#[velmor_web::get(\"/kept\")]\nasync fn both() -> &'static str { \"ok\" }");
  // `get` and `delete` are consumed, and each gives its own resource and register call, in the
  // order written. The second `let __resource` shadows the first, which has already been handed
  // over by then. `#[inline]` and the path-qualified `get` are left on the function, since a bare
  // name is what marks a method attribute. Docs go to both the struct and the function, other
  // attributes to the function alone.
  EXPECT_TRUE(same_as(e->out, R"(
    /// Line one.
    /// Line two.
    #[allow(non_camel_case_types, missing_docs)]
    pub struct both;
    impl ::velmor_web::dev::HttpServiceFactory for both {
      fn register(self, __config: &mut velmor_web::dev::AppService) {
        /// Line one.
        /// Line two.
        #[inline]
        #[velmor_web::get("/kept")]
        async fn both() -> &'static str { "ok" }
        let __resource = ::velmor_web::Resource::new("/test2").name("both")
            .guard(::velmor_web::guard::Get()).to(both);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
        let __resource = ::velmor_web::Resource::new("/test").name("both")
            .guard(::velmor_web::guard::Delete()).to(both);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
      }
    })"));
  // Arguments of `routes` itself are ignored.
  auto plain = expand("routes", "", "#[get(\"/\")] fn f() -> u8 { 1 }");
  auto noisy = expand("routes", "x = 1", "#[get(\"/\")] fn f() -> u8 { 1 }");
  EXPECT_TRUE(tokens::same_tokens(plain->out, noisy->out));
}

TEST(Registration, InnerDocsBecomeOuterDocsOfTheStruct) {
  // The function keeps its inner docs as written; the struct gets them as
  // outer attributes, after the outer ones, with their spans.
  auto e = expand("get", "\"/\"", "/// Outer.\nfn f() -> u8 {\n  //! Inner.\n  #![doc = \"More.\"]\n  1\n}");
  // An inner attribute is valid just inside the body, so the struct's copies change form: `//!`
  // becomes `///` and `#![doc]` becomes `#[doc]`. They come before the generated `#[allow(..)]`.
  EXPECT_TRUE(same_as(e->out, R"(
    /// Outer.
    /// Inner.
    #[doc = "More."]
    #[allow(non_camel_case_types, missing_docs)]
    pub struct f;
    impl ::velmor_web::dev::HttpServiceFactory for f {
      fn register(self, __config: &mut velmor_web::dev::AppService) {
        /// Outer.
        fn f() -> u8 {
          //! Inner.
          #![doc = "More."]
          1
        }
        let __resource = ::velmor_web::Resource::new("/").name("f")
            .guard(::velmor_web::guard::Get()).to(f);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
      }
    })"));
  // The struct's attributes are printed before the function, so the first match is the converted
  // copy, and the loop stops there. Position 4:12 is the literal in the user's `#![doc =
  // "More."]`, which shows that the copy kept its span.
  for (const auto& t : e->out.tokens) {
    if (t.kind == tokens::Kind::Literal && t.text.find("More.") != std::string::npos) {
      EXPECT_EQ(e->src.at(t.span), "4:12");
      break;
    }
  }
}

// A method attribute counts in its inner form too. `#![get(..)]` is taken out of the body and
// becomes the resource, while `#![allow(unused)]` stays where it was and, not being a doc, is not
// copied to the struct.
TEST(Registration, InnerMethodAttributesUnderRoutes) {
  auto e = expand("routes", "", "fn f() -> u8 { #![get(\"/inner\")] #![allow(unused)] 1 }");
  EXPECT_TRUE(same_as(e->out, R"(
    #[allow(non_camel_case_types, missing_docs)]
    pub struct f;
    impl ::velmor_web::dev::HttpServiceFactory for f {
      fn register(self, __config: &mut velmor_web::dev::AppService) {
        fn f() -> u8 { #![allow(unused)] 1 }
        let __resource = ::velmor_web::Resource::new("/inner").name("f")
            .guard(::velmor_web::guard::Get()).to(f);
        ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
      }
    })"));
}

// Here the method attributes are part of the item, so positions refer to the item's text. A
// missing path in `#[get()]` is therefore reported at the closing parenthesis, 1:7, where a
// directly used `get` reports the call site. The first row shows what does not count as a method
// attribute: `route`, a path-qualified name and an uppercase one.
const ErrorCase routes_cases[] = {
    {"routes",
     "",
     "#[route(\"/a\", method = \"GET\")] #[velmor_web::get(\"/b\")] #[GET(\"/c\")] fn f() -> u8 { 1 }",
     {{"The #[routes] macro requires at least one `#[<method>(..)]` attribute.", "call_site", "call_site"}}},
    {"routes",
     "",
     "#[get] fn f() -> u8 { 1 }",
     {{"expected attribute arguments in parentheses: #[get(...)]", "1:3", "1:3"}}},
    {"routes", "", "#[put = \"/x\"] fn f() -> u8 { 1 }", {{"expected parentheses: #[put(...)]", "1:7", "1:7"}}},
    {"routes",
     "",
     "fn f() -> u8 { #![patch] 1 }",
     {{"expected attribute arguments in parentheses: #![patch(...)]", "1:19", "1:19"}}},
    {"routes",
     "",
     "#[get()] fn f() -> u8 { 1 }",
     {{"unexpected end of input, expected string literal", "1:7", "1:7"}, {invalid_definition, "1:7", "1:7"}}},
    {"routes",
     "",
     "#[get(\"/a\", foo = 1)] #[post(bad)] fn f() -> u8 { 1 }",
     {{"Unknown attribute key is specified; allowed: guard, method and wrap", "1:13", "1:13"}}},
    {"routes",
     "",
     "#[get(\"/a\", method = \"GET\")] fn f() -> u8 { 1 }",
     {{"HTTP method forbidden here; to handle multiple methods, use `route` instead", "1:13", "1:22"}}},
    {"routes",
     "",
     "#[get(\"/a\")] fn f() {}",
     {{"Function has no return type. Cannot be used as handler", "1:14", "1:22"}}},
    {"routes", "", "struct S;", {{"expected `fn`", "1:1", "1:1"}}},
    {"routes", "", "#[get(\"/a\")] fn f() -> u8;", {{"expected `{`", "1:26", "1:26"}}},
};

// The item is parsed before method attributes are looked for, so `struct S;` reports the missing
// `fn` and not the missing method. Attributes are then read in order and the first bad one ends
// the expansion, which is why `#[post(bad)]` after a faulty `get` adds no message. The return-type
// error starts at `fn`, column 14, and leaves out the attribute before it.
TEST(RoutesErrors, EachMessageAtItsSpan) {
  for (const ErrorCase& c : routes_cases) {
    // The arguments are empty in each row, so the trace names the item alone.
    SCOPED_TRACE(std::string("#[routes] ") + c.item);
    auto e = expand(c.macro, c.args, c.item);
    EXPECT_EQ(errors_of(*e), c.expected);
  }
}

}  // namespace
}  // namespace velmor::codegen
