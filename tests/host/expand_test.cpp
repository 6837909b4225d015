// Whole expansions through the bridge, as the compiler runs them: what
// crosses, that laziness changes nothing in the output, and that every
// failure becomes a fatal response with the right message.
#include "codegen/src/host/expand.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "codegen/src/host/local_host.hpp"
#include "codegen/src/host/wire.hpp"
#include "platform/base/fatal.hpp"
#include "platform/log/log.hpp"
#include "platform/syntax/cursor.hpp"
#include "platform/tokens/lexer.hpp"
#include "tests/codegen/source.hpp"
#include "tests/host/expand_both.hpp"

namespace velmor::host {
namespace {

using codegen::MacroDeclaration;
using codegen::MacroKind;
using tokens::Delimiter;
using tokens::Span;
using tokens::TokenStream;

TEST(Expand, FetchingOnlyWhatIsParsedChangesNothing) {
  struct Case {
    const char* name;
    const char* args;
    const char* item;
  };
  const std::vector<Case> cases = {
      {"get", "\"/users/{id}\"",
       "/// Looks a user up.\nasync fn user(path: web::Path<(u32,)>) -> impl Responder {\n"
       "    let (id,) = path.into_inner();\n    match id { 0 => HttpResponse::NotFound(), _ => ok(id) }\n}"},
      {"get", "\"/\"", "fn f() -> u8 {\n    //! Inner docs.\n    #![allow(unused)]\n    1\n}"},
      {"route", "\"/a\", method = \"GET\", method = \"PURGE\", name = \"n\", guard = \"g::h\", wrap = \"W::new(1)\"",
       "fn f() -> u8 { 1 }"},
      {"routes", "",
       "#[get(\"/a\")]\n#[doc = \"d\"]\nfn f() -> u8 {\n    #![post(\"/b\")]\n    #![doc = \"e\"]\n    1\n}"},
      {"routes", "", "fn f() -> u8 {\n    #![get(\"/b\")]\n    #![inline]\n    let x = (1, [2]);\n    x.0\n}"},
      {"scope", "\"/api\"",
       "mod api {\n    use super::*;\n    #[get(\"/a\", name = \"x\")]\n    fn a() -> u8 { 1 }\n"
       "    impl T { fn m(&self) { #![doc = \"m\"] } }\n    #[route(\"/b\", method = \"GET\")]\n"
       "    fn b() -> u8 {\n        #![post(\"/c\")]\n        2\n    }\n    struct S(u8);\n}"},
      {"scope", "\"/api\"", "mod api {\n    #![allow(dead_code)]\n}"},
      {"main", "", "async fn main() { run(|x| { x }).await }"},
      {"test", "", "async fn t() { assert!((1, 2).0 == 1) }"},
      // Failures: the item comes back as it came, then the errors.
      {"get", "\"/a\", foo = \"x\"", "fn f() -> u8 { 1 }"},
      {"get", "\"/a\"", "fn f() { (1) }"},
      {"get", "\"/a\"", "struct S { a: u8 }"},
      {"routes", "", "#[get(\"/a\", foo = 1)]\n#[post(bad)]\nfn f() -> u8 { 1 }"},
      {"scope", "\"/api/\"", "mod api { fn f() {} }"},
      {"scope", "\"/api\"", "fn not_a_module() { [1][0] }"},
      {"get", "\"/{a\"", "fn f() -> u8 { 1 }"},
      {"route", "\"/a\", method = \"get\"", "fn f() -> u8 { 1 }"},
  };
  for (const Case& c : cases) {
    auto both = expand_both(c.name, c.args, c.item);
    EXPECT_EQ(first_difference(both->bridged.stream, both->direct), -1)
        << c.name << "(" << c.args << ") on " << c.item << "\n  bridged: " << tokens::to_string(both->bridged.stream)
        << "\n  direct:  " << tokens::to_string(both->direct);
  }
}

TEST(Expand, FunctionBodiesAndParametersDoNotCross) {
  // The same handler with a small body, a body with a long group, a body
  // with many trees at its top level, and many parameters: the same number
  // of trees cross, and nothing is fetched (the body's head is known from
  // the request, and the compiler parsed the parameters before it called
  // the macro: they are not read again). A body that begins with `#` has
  // its head asked for.
  std::string long_group = "fn f() -> u8 { x(";
  std::string many_trees = "fn f() -> u8 {";
  std::string many_params = "fn f(";
  for (int i = 0; i < 2000; ++i) {
    long_group += "1, ";
    many_trees += " 1;";
    many_params += "a" + std::to_string(i) + ": Vec<(u8, [u8; 2])>, ";
  }
  long_group += ") }";
  many_trees += " }";
  many_params += ") -> u8 { 1 }";
  struct Case {
    std::string item;
    size_t trees_sent;  // `"/"`, `fn f () - > u8 {}` and the body's rest, then what is read
    size_t fetches;
  };
  const std::vector<Case> cases = {
      {"fn f() -> u8 { 1 }", 9, 0},
      {long_group, 9, 0},
      {many_trees, 9, 0},
      {many_params, 9, 0},
      {"fn f() -> u8 { #![allow(unused)] 1 }", 14, 2},  // `# ! [..]`, and inside it `allow (..)`
      {"fn f() -> u8 { #[allow(unused)] let x = 1; x }", 9, 1},
  };
  for (const Case& c : cases) {
    auto both = expand_both("get", "\"/\"", c.item);
    ASSERT_EQ(both->bridged.status, Status::Ok);
    EXPECT_EQ(first_difference(both->bridged.stream, both->direct), -1) << c.item.substr(0, 40);
    EXPECT_EQ(both->trees_sent, c.trees_sent) << c.item.substr(0, 40);
    EXPECT_EQ(both->fetches, c.fetches) << c.item.substr(0, 40);
  }
}

TEST(Expand, EachGroupIsFetchedOnce) {
  // routes re-reads its method attributes and scope rebuilds the ones it
  // prefixes: the host answers each group once all the same.
  auto routes = expand_both("routes", "", "#[get(\"/a\")]\n#[post(\"/b\", name = \"x\")]\nfn f(a: u8) -> u8 { a }");
  auto scope = expand_both("scope", "\"/p\"", "mod m {\n    #[get(\"/a\")]\n    fn a() -> u8 { 1 }\n}");
  for (const Both* both : {routes.get(), scope.get()}) {
    ASSERT_EQ(both->bridged.status, Status::Ok);
    // Every fetch is of a different group: there are no more fetches than
    // groups that crossed.
    size_t groups = 0;
    for (const TokenStream* s : {&both->args, &both->item})
      for (const auto& t : s->tokens) groups += t.kind == tokens::Kind::Open ? 1 : 0;
    EXPECT_LE(both->fetches, groups);
  }
}

TEST(Expand, AModuleOfManyHandlersExpandsThroughTheBridge) {
  // Every handler's attribute is fetched, each at a higher origin than the
  // last: what the expansion keeps of them grows with the module, not
  // faster.
  std::string module = "mod m {\n";
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    module += "    #[get(\"/a" + n + "\")]\n    fn a" + n + "() -> u8 { " + n + " }\n";
  }
  module += "}";
  auto both = expand_both("scope", "\"/p\"", module);
  ASSERT_EQ(both->bridged.status, Status::Ok) << both->bridged.message;
  EXPECT_EQ(first_difference(both->bridged.stream, both->direct), -1);
  EXPECT_GE(both->fetches, 200u);
}

// Records what each warning says of where the macro was called.
class WhereOfWarnings final : public log::Subscriber {
 public:
  WhereOfWarnings() : previous_(log::set_subscriber(this)) {}
  ~WhereOfWarnings() override { log::set_subscriber(previous_); }
  void event(const log::Event& event) override { seen.push_back(event.location ? event.location->describe() : "-"); }
  std::vector<std::string> seen;

 private:
  log::Subscriber* previous_;
};

TEST(Expand, WarningsSayWhereTheMacroWasCalled) {
  // The path compiler warns of `/files/*` while `get` expands: the record
  // says where the compiler says the macro was called, which the core asks
  // only then; the IDE's server says nothing (an empty file).
  const TokenStream args = tokens::lex("\"/files/*\"", Span{}).value();
  const TokenStream quiet_args = tokens::lex("\"/files/{rest}*\"", Span{}).value();
  const TokenStream item = tokens::lex("fn f() -> u8 { 1 }", Span{}).value();
  struct Case {
    const TokenStream* args;
    CallSite site;
    std::vector<std::string> seen;
    size_t fetches;  // the call site, when a record needs it (the body's head is known)
  };
  const std::vector<Case> cases = {
      // CallSite named: from bare braces g++ 12 -O2 thinks the strings of the
      // list may be destroyed uninitialised (-Wmaybe-uninitialized).
      {&args, CallSite{"src/main.rs", 7, 1}, {"src/main.rs:7:1"}, 1},
      {&args, CallSite{"", 1, 1}, {""}, 1},
      {&quiet_args, CallSite{"src/main.rs", 7, 1}, {}, 0},
  };
  for (const Case& c : cases) {
    WhereOfWarnings warnings;
    LocalHost host(*c.args, item, c.site);
    auto response = host.read(host.expand("get"));
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->status, Status::Ok);
    EXPECT_EQ(warnings.seen, c.seen);
    EXPECT_EQ(host.fetches(), c.fetches);
  }
  WhereOfWarnings after;
  log::warn("velmor_router::resource", "outside an expansion");
  EXPECT_EQ(after.seen, std::vector<std::string>{"-"});
}

TokenStream echo_item(TokenStream, TokenStream item) { return item; }
TokenStream read_body(TokenStream, TokenStream item) {
  syntax::Cursor c = syntax::Cursor::over(std::move(item));
  c.next_token();  // fn
  syntax::Cursor inner = c;
  c.group(Delimiter::Brace, inner);
  return TokenStream();
}
TokenStream throws_fatal(TokenStream, TokenStream) {
  velmor::fatal("Only 16 dynamic segments are allowed, provided: 17");
}
TokenStream throws_std(TokenStream, TokenStream) { throw std::out_of_range("vector::at"); }
TokenStream throws_alloc(TokenStream, TokenStream) { throw std::bad_alloc(); }
TokenStream throws_int(TokenStream, TokenStream) { throw 7; }
TokenStream broken_output(TokenStream, TokenStream) {
  TokenStream out;
  out.open_group(Delimiter::Brace, Span::call_site());  // never closed
  return out;
}

int refuse(void*, uint32_t, uint32_t, const uint8_t**, size_t*) { return 1; }
int garbage(void*, uint32_t, uint32_t, const uint8_t** trees, size_t* len) {
  static const uint8_t bytes[] = {1, 0, 0, 0, 9, 0, 0};
  *trees = bytes;
  *len = sizeof bytes;
  return 0;
}

// What an entry throws becomes the message of a fatal response; run on
// tokens at hand (expand_tokens, as the tools run a macro), the same message.
TEST(Expand, FailuresBecomeFatalMessages) {
  TokenStream item = tokens::lex("fn {}", Span{}).value();
  LocalHost local(TokenStream(), item);
  const Vec<uint8_t>& request = local.request();
  struct Case {
    codegen::Entry entry;
    Vec<uint8_t> request;
    Host host;
    std::string message;
  };
  const std::vector<Case> cases = {
      {throws_fatal, request, {}, "Only 16 dynamic segments are allowed, provided: 17"},
      {throws_std, request, {}, "internal error: vector::at"},
      {throws_alloc, request, {}, "out of memory while expanding `#[get]`"},
      {throws_int, request, {}, "internal error: unknown exception"},
      {broken_output, request, {}, "internal error: malformed expansion: group at index 0 has no matching close token"},
      {echo_item, {1, 2, 3}, {}, "internal error: malformed request: wire version 1, expected 4 at byte 1"},
      {read_body, request, {refuse, nullptr}, "internal error: the host could not give the contents of input tree 1"},
      {read_body,
       request,
       {garbage, nullptr},
       "internal error: malformed contents of input tree 1: unknown tag 9 at byte 4"},
  };
  for (const Case& c : cases) {
    const MacroDeclaration macro{MacroKind::Attribute, "get", c.entry};
    auto response = local.read(expand(macro, c.request, c.host));
    ASSERT_TRUE(response.ok()) << response.error().first().text;
    EXPECT_EQ(response->status, Status::Fatal) << c.message;
    EXPECT_EQ(response->message, c.message);
    auto direct = expand_tokens(macro, TokenStream(), item);
    const bool thrown = c.entry == throws_fatal || c.entry == throws_std || c.entry == throws_alloc ||
                        c.entry == throws_int;
    EXPECT_EQ(direct.ok() ? std::string("(tokens)") : direct.error(), thrown ? c.message : "(tokens)");
  }
}

TEST(Expand, ResponsesAreHandedOverInMemoryTheHostFrees) {
  Bytes bytes = encode_fatal("x");
  const std::vector<uint8_t> expected(bytes.data(), bytes.data() + bytes.size());
  uint8_t* out = nullptr;
  size_t len = 0;
  ASSERT_EQ(hand_over(std::move(bytes), &out, &len), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(out, out + len), expected);
  EXPECT_EQ(bytes.data(), nullptr);
  std::free(out);  // what velmor_free does
}

}  // namespace
}  // namespace velmor::host
