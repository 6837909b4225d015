// Templates: named holes filled by name, fixed text kept, misuse refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/fatal.hpp"
#include "platform/quote/quote.hpp"
#include "platform/tokens/lexer.hpp"

#ifndef VELMOR_DCHECKS
#define VELMOR_DCHECKS 0
#endif

namespace velmor::quote {
namespace {

using tokens::Span;

TokenStream lex(std::string_view text) {
  auto lexed = tokens::lex(text, Span::call_site());
  EXPECT_TRUE(lexed.ok()) << text;
  return lexed.ok() ? std::move(lexed).value() : TokenStream();
}

// Equal tokens, spacing included (to_string shows joint punctuation glued).
void expect_same(const TokenStream& out, std::string_view expected) {
  const TokenStream want = lex(expected);
  EXPECT_TRUE(tokens::same_tokens(out, want))
      << "\n  actual:   " << tokens::to_string(out) << "\n  expected: " << tokens::to_string(want);
}

TEST(Template, FillsNamedHoles) {
  const TokenStream path = lex("\"/a\"");
  const TokenStream handler = lex("index");
  const TokenStream guards = lex(".guard(G).guard(H)");
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      // A hole right after a method call's dot: no space needed.
      {"new(#path)#guards.to(#handler)", "new(\"/a\").guard(G).guard(H).to(index)"},
      // The same name in several places, and holes inside nested groups.
      {"struct X; impl F for X { fn f() { [#path, (#path)] #guards #handler } }",
       "struct X; impl F for X { fn f() { [\"/a\", (\"/a\")] .guard(G).guard(H) index } }"},
      // `#[..]` and `#![..]` are text; so is a `#` before a literal or a raw name.
      {"#[allow(x)] #![doc = #path] #0 #r#handler #guards #handler",
       "#[allow(x)] #![doc = \"/a\"] #0 #r#handler .guard(G).guard(H) index"},
      // What stands before a hole is spaced as before an identifier.
      {"a::#path #guards #handler", "a::\"/a\" .guard(G).guard(H) index"},
  };
  for (const Case& c : cases) {
    const Template t(c.text);
    // The names in the order they first appear.
    expect_same(t.expand({{"path", path}, {"guards", guards}, {"handler", handler}}), c.expected);
  }
  // Spans: fixed tokens at the call site, pieces keep theirs.
  TokenStream located = lex("x");
  located[0].span = Span{7};
  const TokenStream out = Template("f(#x)").expand({{"x", located}});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].span, Span::call_site());
  EXPECT_EQ(out[2].span, Span{7});
}

TEST(Template, WriterPiecesAppendInPlace) {
  const Template t(".guard(Any(#first)#others)");
  const TokenStream out = t.expand({{"first", lex("Get()")}, {"others", Piece::writer([](TokenStream& o) {
                                                                o.append(lex(".or(Post())"));
                                                                o.append(lex(".or(Put())"));
                                                              })}});
  expect_same(out, ".guard(Any(Get()).or(Post()).or(Put()))");
  // Groups that hold holes are closed where they belong.
  ASSERT_EQ(out[2].kind, tokens::Kind::Open);
  EXPECT_EQ(out.tree_end(2), out.size());
}

TEST(Template, MisuseIsAFatalError) {
  const TokenStream a = lex("a");
  const Template t("f(#x, #y)");
  struct Case {
    std::function<void()> expand;
    const char* message;
  };
  const bool names_checked = VELMOR_DCHECKS;
  const Case cases[] = {
      {[&] {
         t.expand({{"x", a}});
       },
       "internal error: template with 2 hole names given 1 values"},
      {[&] {
         t.expand({{"x", a}, {"y", a}, {"z", a}});
       },
       "internal error: template with 2 hole names given 3 values"},
      {[&] {
         t.expand({{"y", a}, {"x", a}});
       },
       "internal error: template hole #x given the value of #y"},
      {[&] {
         t.expand({{"x", a}, {"z", a}});
       },
       "internal error: template hole #y given the value of #z"},
  };
  for (const Case& c : cases) {
    if (!names_checked && std::string_view(c.message).find("given the value") != std::string_view::npos) continue;
    try {
      c.expand();
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const Fatal& fatal) {
      EXPECT_EQ(fatal.message(), c.message);
    }
  }
  EXPECT_THROW(Template("f(#a #b #c #d #e #f #g #h #i)"), Fatal);  // more names than kMaxHoles
  EXPECT_THROW(Template("f(\"unterminated)"), Fatal);
  // Groups that hold a hole, nested: as deep as the expansion's stack of
  // them goes, and one deeper.
  const std::string deep =
      std::string(Template::kMaxOpenHoleGroups, '(') + "#x" + std::string(Template::kMaxOpenHoleGroups, ')');
  EXPECT_TRUE(tokens::same_tokens(Template(deep).expand({{"x", a}}),
                                  lex(deep.substr(0, deep.find('#')) + "a" + deep.substr(deep.find('#') + 2))));
  EXPECT_THROW(Template("(" + deep + ")"), Fatal);
}

}  // namespace
}  // namespace velmor::quote
