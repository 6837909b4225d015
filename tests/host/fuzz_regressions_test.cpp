// Inputs the expand fuzzer found, kept as cases: each one expands through
// the bridge exactly as the entry expands it on the whole streams.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/expand_both.hpp"

namespace velmor::host {
namespace {

// The message of the expansion's last compile_error!, and where it points.
std::string last_error(const Both& both, const tokens::TokenStream& out) {
  for (size_t i = out.size(); i-- > 0;)
    if (out[i].kind == tokens::Kind::Literal)
      return std::string(out[i].text.view()) + " at " + both.src.at(out[i].span);
  return "no error";
}

// An option's value is read with the expression grammar, and an item in one
// of its blocks is checked in full, function bodies too. The item parse
// reads only the head of a function body, so through the bridge the rest of
// it was still with the host when the check came, and the check read it as
// empty: an error inside went unseen, and a later one was reported (the
// fuzzer's case, whose unknown option nests a `fn` in a `while` loop), or
// none but "unknown option".
TEST(FuzzRegressions, ItemsInAnOptionsValueAreCheckedWithTheirBodies) {
  struct Case {
    const char* args;
    const char* item;
    const char* error;
  };
  const Case cases[] = {
      {"\"/a\", mzthoY =dtrguarducoctAdddddd--------2----------elmmﺿoin----while------whid---------0---------e"
       "lddd { #[gt(\"/a\")] fn f() -> u4 {sssssssssssssssssssssssssssssssss-----elmmﺿoin----while------whid--"
       "-------0---------elddd { #[gt(\"/a\")] fn f() -> u8 {sssssssssssssssssssssssssssssssssssssssssssssssss"
       "sssssssssssssssssssssssssssssssss 1 } } imd-----whiHHHHHHHHHHHHHssssssssssss 1 } } imd-----whiHHHHHH"
       "HHHHHHHHHHletHHHH",
       "#[gt(\"/a\")] fn f() -> u4 {sssssssssssssssssssssssssssssssss-----elmmﺿoin----w}", "\"expected `;`\" at 1:335"},
      {"\"/a\", x = { fn g() { a b } }", "fn f() -> u8 { 1 }", "\"expected `;`\" at 1:24"},
      {"\"/a\", x = { fn g() { #![allow(x)] a b } }", "fn f() -> u8 { 1 }", "\"expected `;`\" at 1:37"},
      {"\"/a\", x = { impl T { fn m() { a b } } }", "fn f() -> u8 { 1 }", "\"expected `;`\" at 1:33"},
      {"\"/a\", x = { trait T { fn m() { a b } } }", "fn f() -> u8 { 1 }", "\"expected `;`\" at 1:34"},
      {"\"/a\", x = { mod m { fn g() { a b } } }", "fn f() -> u8 { 1 }", "\"expected `;`\" at 1:32"},
      // Without an error inside, the option is what is refused.
      {"\"/a\", x = { fn g() { a; b } }", "fn f() -> u8 { 1 }",
       "\"Unknown attribute key is specified; allowed: guard, method and wrap\" at 1:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto both = expand_both("get", c.args, c.item);
    EXPECT_EQ(first_difference(both->bridged.stream, both->direct), -1)
        << "\n  bridged: " << tokens::to_string(both->bridged.stream)
        << "\n  direct:  " << tokens::to_string(both->direct);
    EXPECT_EQ(last_error(*both, both->bridged.stream), c.error);
  }
}

// The parameters of a function the host kept were stepped over unread,
// since the compiler parsed them before it called the macro: true of the
// item, but not of a function in the attribute's arguments, which the
// compiler never parses. Through the bridge a malformed parameter list
// there went unseen (the fuzzer's case: `fn f(;)` in its `while` loop).
TEST(FuzzRegressions, ParametersOfAFunctionInTheArgumentsAreRead) {
  struct Case {
    const char* macro;
    const char* args;
    const char* item;
    const char* error;
  };
  const Case cases[] = {
      {"get",
       "\"/a\", mzthoY =dtrguarducoctAdddd<dd--------2----------elmmﺿoin----while------whid---------0---------"
       "elddd { #[gt(\"/a\")] fn f() -> u4 {sssssssssssssssssssssssssssssssss-----elmmﺿoin----while------whid-"
       "---_----0---------elddd { #[gt(\"/a\")] fn f(;) -> u8 {sssssssssssssssssssssssssssssssssssssssssssssss"
       "sssssssssssssssssssssssssssssssssss 1 } } imd-----whiHHHHHHHsssssssssssssssssssssssssssssHHHHHHHHHHH"
       "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHssss-----elmmﺿoin----while------whid---------0---------elddd { #"
       "[gt(\"/a\")] fn f() -> u8 {sssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss"
       "sssssss 1 } } imd-----HHHHHHssssssssssss  1} } imd-----whiHHHHHHHHHHHHHHHHletHHHH",
       "#[gt(\"/a\")] fn f() -> u4 {sssssssssssssssssssssssssssssssss-----elmmﺿoin----w}",
       "\"expected pattern\" at 1:244"},
      {"get", "\"/a\", x = { fn g(;) {} }", "fn f() -> u8 { 1 }", "\"expected pattern\" at 1:18"},
      {"get", "\"/a\", x = { impl T { fn m(a: u8 b: u8) {} } }", "fn f() -> u8 { 1 }",
       "\"expected `,` or `)`\" at 1:33"},
      {"get", "\"/a\", x = { mod m { fn g(;) {} } }", "fn f() -> u8 { 1 }", "\"expected pattern\" at 1:26"},
      // An attribute's arguments inside the item are not parsed by the
      // compiler either.
      {"routes", "", "#[get(\"/a\", x = { fn g(;) {} })]\nfn f() -> u8 { 1 }", "\"expected pattern\" at 1:24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto both = expand_both(c.macro, c.args, c.item);
    EXPECT_EQ(first_difference(both->bridged.stream, both->direct), -1)
        << "\n  bridged: " << tokens::to_string(both->bridged.stream)
        << "\n  direct:  " << tokens::to_string(both->direct);
    EXPECT_EQ(last_error(*both, both->bridged.stream), c.error);
  }
}

}  // namespace
}  // namespace velmor::host
