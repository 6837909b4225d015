// HTTP method model and the guard fragments.
#include <gtest/gtest.h>

#include "codegen/src/route/method.hpp"
#include "platform/base/fatal.hpp"
#include "platform/syntax/grammar.hpp"
#include "tests/codegen/source.hpp"

namespace velmor::codegen::route {
namespace {

using testing::same_as;
using testing::Source;

// Checks how an HTTP method is recognised, compared and printed as a guard. Two helpers lex a
// piece of Rust text and parse it as a string literal or a path, and the tests hand the result to
// `MethodType` or `MethodTypeExt`. The first knows a fixed set of variants; the second adds custom
// names, which keep the literal they were written with. That kept literal decides both equality
// and the printed guard, so several cases differ in nothing but the quoting.
syntax::LitStr literal(Source& src, std::string_view text) {
  auto buffer = velmor::share<const TokenStream>(src.lex(text));
  syntax::Cursor c(buffer);
  auto lit = syntax::parse_lit_str(c);
  EXPECT_TRUE(lit.ok()) << text;
  return std::move(lit).value();
}

// Parses the text as a path in `Mod` style and returns the lookup's own answer, so a path that
// parses but names no method comes back empty instead of failing here.
velmor::Opt<MethodType> from_path(Source& src, std::string_view text) {
  auto buffer = velmor::share<const TokenStream>(src.lex(text));
  syntax::Cursor c(buffer);
  auto path = syntax::parse_path(c, syntax::PathStyle::Mod);
  EXPECT_TRUE(path.ok()) << text;
  return MethodType::from_path(path.value());
}

TEST(MethodType, NamesAndAttributePaths) {
  // The three arrays are indexed by the variant's number: 3 is `Delete`, "DELETE" and "delete".
  // They must follow the enum's order, and a variant added to the enum needs an entry in each,
  // since the loop runs to `MethodType::count`.
  const char* printed[] = {"Get", "Post", "Put", "Delete", "Head", "Connect", "Options", "Trace", "Patch"};
  const char* http[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "CONNECT", "OPTIONS", "TRACE", "PATCH"};
  const char* attr[] = {"get", "post", "put", "delete", "head", "connect", "options", "trace", "patch"};
  Source src;
  for (uint8_t i = 0; i < MethodType::count; ++i) {
    const MethodType m(static_cast<MethodType::Variant>(i));
    EXPECT_EQ(m.as_str(), printed[i]);
    auto parsed = MethodType::parse(http[i]);
    ASSERT_TRUE(parsed.ok()) << http[i];
    EXPECT_EQ(parsed.value(), m);
    EXPECT_EQ(from_path(src, attr[i]), m);
    TokenStream out;
    m.to_tokens(out);
    EXPECT_TRUE(same_as(out, printed[i]));
  }
  // An attribute counts as a method when it is one plain lowercase identifier; another case, a
  // qualified path, a leading `::` or a raw identifier rules it out.
  for (const char* other : {"GET", "Get", "route", "routes", "velmor_web::get", "::get", "r#get"})
    EXPECT_FALSE(from_path(src, other).has_value()) << other;
  auto lower = MethodType::parse("get");
  ASSERT_FALSE(lower.ok());
  EXPECT_EQ(lower.error(), "HTTP method must be uppercase: `get`");
}

TEST(MethodTypeExt, StandardCustomAndEquality) {
  Source src;
  auto get = MethodTypeExt::try_from(literal(src, "\"GET\""));
  // `\x45` is `E`, so the literal's value is `GET` although its text is not.
  auto escaped = MethodTypeExt::try_from(literal(src, "\"G\\x45T\""));
  auto raw_patch = MethodTypeExt::try_from(literal(src, "r#\"PATCH\"#"));
  auto patch = MethodTypeExt::try_from(literal(src, "\"PATCH\""));
  auto custom = MethodTypeExt::try_from(literal(src, "\"CUSTOM\""));
  auto custom_again = MethodTypeExt::try_from(literal(src, "\"CUSTOM\""));
  auto raw_custom = MethodTypeExt::try_from(literal(src, "r\"CUSTOM\""));
  // Stops the test before the values are read, as each of them is needed below.
  ASSERT_TRUE(get.ok() && escaped.ok() && raw_patch.ok() && patch.ok() && custom.ok() && custom_again.ok() &&
              raw_custom.ok());
  EXPECT_EQ(get->kind(), MethodTypeExt::Kind::Standard);
  EXPECT_TRUE(get.value() == escaped.value());  // escapes are resolved first
  EXPECT_TRUE(raw_patch.value() == patch.value());
  EXPECT_EQ(custom->kind(), MethodTypeExt::Kind::Custom);
  EXPECT_TRUE(custom.value() == custom_again.value());
  // Equal values must hash alike, or a hashed collection would miss a repeated custom method.
  EXPECT_EQ(custom->hash(), custom_again->hash());
  EXPECT_FALSE(custom.value() == raw_custom.value());  // same value, written differently
  // Lowercase, an underscore, a digit, a letter outside ASCII and a space: a custom name is made
  // of the letters A to Z and nothing else.
  for (const char* bad : {"\"get\"", "\"CU_STOM\"", "\"A1\"", "\"\"", "\"ÄB\"", "\"A B\""}) {
    auto result = MethodTypeExt::try_from(literal(src, bad));
    EXPECT_FALSE(result.ok()) << bad;
  }
}

TEST(Guards, SingleForEveryVariantAndCustomLiteralKeptAsWritten) {
  for (uint8_t i = 0; i < MethodType::count; ++i) {
    const MethodType m(static_cast<MethodType::Variant>(i));
    const std::string expected = ".guard(::velmor_web::guard::" + std::string(m.as_str()) + "())";
    TokenStream out;
    MethodTypeExt::standard(m).to_tokens_single_guard(out);
    EXPECT_TRUE(same_as(out, expected));
  }
  Source src;
  auto raw = MethodTypeExt::try_from(literal(src, "r#\"CUSTOM\"#"));
  ASSERT_TRUE(raw.ok());
  TokenStream out;
  // A token already in the stream shows that the guard is appended and does not replace what is
  // there.
  out.push_ident("before", tokens::Span::call_site());  // appended after what is there
  raw->to_tokens_single_guard(out);
  EXPECT_TRUE(same_as(out, R"(before .guard(::velmor_web::guard::Method(
      ::velmor_web::http::Method::from_bytes(r#"CUSTOM"#.as_bytes()).unwrap())))"));
  for (const auto& t : out.tokens) {
    if (t.kind == tokens::Kind::Literal) {
      // The user's literal is printed with its own span, not the call site's; it was the first
      // thing on its line, hence 1:1.
      EXPECT_EQ(src.at(t.span), "1:1");
    }
  }
}

TEST(Guards, MultiGuardKeepsTheChainInsideGuard) {
  // Starts at 1 because `Get` is the receiver below: the receiver goes into `Any(..)`, and the
  // eight chained methods each add one `.or(..)`.
  velmor::Vec<MethodTypeExt> chain;
  for (uint8_t i = 1; i < MethodType::count; ++i)
    chain.push_back(MethodTypeExt::standard(static_cast<MethodType::Variant>(i)));
  TokenStream out;
  MethodTypeExt::standard(MethodType::Get).to_tokens_multi_guard(chain, out);
  EXPECT_TRUE(same_as(out, R"(.guard(::velmor_web::guard::Any(::velmor_web::guard::Get())
      .or(::velmor_web::guard::Post()).or(::velmor_web::guard::Put()).or(::velmor_web::guard::Delete())
      .or(::velmor_web::guard::Head()).or(::velmor_web::guard::Connect()).or(::velmor_web::guard::Options())
      .or(::velmor_web::guard::Trace()).or(::velmor_web::guard::Patch())))"));
  // One method alone belongs to the single-guard form, so an empty chain is a caller's mistake and
  // throws `Fatal` instead of producing a compile error.
  try {
    TokenStream unused;
    MethodTypeExt::standard(MethodType::Get).to_tokens_multi_guard({}, unused);
    FAIL() << "an empty chain must be fatal";
  } catch (const Fatal& fatal) {
    EXPECT_EQ(fatal.message(), "empty or_chain passed to multi-guard constructor");
  }
}

}  // namespace
}  // namespace velmor::codegen::route
