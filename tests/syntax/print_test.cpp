// Printing: unchanged nodes give back their very tokens (spans and
// origins); changed attribute lists rebuild only the groups around them.
#include <string>
#include <vector>

#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax {
namespace {

using testing::Source;
using tokens::Kind;

// A source whose tokens carry origins (their own index), as from the host.
struct HostSource : Source {
  explicit HostSource(std::string_view text) : Source(text) {
    TokenStream s = *buffer;
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i].kind != Kind::Close) s[i].origin = static_cast<uint32_t>(i);
    buffer = velmor::share<const TokenStream>(std::move(s));
  }
};

bool identical(const TokenStream& a, const TokenStream& b) {
  if (!tokens::same_tokens(a, b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].span != b[i].span || a[i].origin != b[i].origin || a[i].group_span != b[i].group_span) return false;
  return true;
}

TEST(Print, UnchangedItemsGiveBackTheirTokens) {
  const std::vector<std::string> files = {
      "#![allow(x)]\n/// doc\n#[get(\"/\")]\npub async fn f(x: u8) -> u8 { #![inner] x }\nstruct S;",
      "mod m { #![a] fn f() {} impl T for S { fn g(&self) {} } }\nuse a::{b, c};\nmacro_rules! m { () => {} }",
  };
  for (const std::string& text : files) {
    HostSource src(text);
    Cursor c = src.cursor();
    auto file = parse_all(c, parse_file);
    ASSERT_TRUE(file.ok()) << src.describe(file.error());
    TokenStream out;
    for (const Attribute& a : file->inner_attrs) a.print(out);
    for (const Item& item : file->items) item.print(out);
    EXPECT_TRUE(identical(out, *src.buffer)) << text;
  }
}

TEST(Print, FunctionWithRemovedOuterAttribute) {
  HostSource src("#[routes]\n#[get(\"/a\")]\n/// doc\nfn f() -> u8 { #![allow(x)] 1 }");
  Cursor c = src.cursor();
  auto fn = parse_all(c, parse_item_fn);
  ASSERT_TRUE(fn.ok());
  fn->attrs.erase(fn->attrs.begin() + 1);  // the #[get] attribute
  EXPECT_FALSE(fn->unchanged());
  TokenStream out;
  fn->print(out);
  EXPECT_TRUE(testing::tokens_are(Slice{velmor::share<const TokenStream>(out), 0, uint32_t(out.size())},
                                  "#[routes] #[doc = \" doc\"] fn f() -> u8 { #![allow(x)] 1 }"))
      << tokens::to_string(out);
  // The body was not touched: its group keeps its origin.
  size_t body = 0;
  while (body < out.size() && !out[body].is_open(tokens::Delimiter::Brace)) ++body;
  ASSERT_LT(body, out.size());
  EXPECT_EQ(out[body].origin, (*src.buffer)[fn->body_open].origin);
  EXPECT_NE(out[body].origin, tokens::no_origin);
}

TEST(Print, FunctionWithChangedInnerAttribute) {
  HostSource src("#[a]\nfn f() { #![get(\"/a\")] 1 }");
  Cursor c = src.cursor();
  auto fn = parse_all(c, parse_item_fn);
  ASSERT_TRUE(fn.ok());
  ASSERT_EQ(fn->attrs.size(), 2u);
  TokenStream args;
  args.push_literal("\"/api/a\"", Span::call_site());
  fn->attrs[1] = fn->attrs[1].with_args(args);
  TokenStream out;
  fn->print(out);
  EXPECT_TRUE(testing::tokens_are(Slice{velmor::share<const TokenStream>(out), 0, uint32_t(out.size())},
                                  "#[a] fn f() { #![get(\"/api/a\")] 1 }"));
  const TokenStream& in = *src.buffer;
  const Token& body_in = in[fn->body_open];
  size_t body = 0;
  while (!out[body].is_open(tokens::Delimiter::Brace)) ++body;
  // The changed group keeps its spans and loses its origin.
  EXPECT_EQ(out[body].origin, tokens::no_origin);
  EXPECT_EQ(out[body].span, body_in.span);
  EXPECT_EQ(out[body].group_span, body_in.group_span);
  EXPECT_EQ(out[body + out[body].partner].span, in[fn->body_open + body_in.partner].span);
  EXPECT_EQ(out.tree_end(body), out.size());
  // The outer attribute and the head keep their origins.
  EXPECT_EQ(out[0].origin, in[0].origin);
  EXPECT_EQ(out[2].origin, in[2].origin);  // `fn`
  // The `1` after the inner attribute keeps its origin too.
  EXPECT_EQ(out[out.size() - 2].origin, in[in.size() - 2].origin);
}

TEST(Print, ModuleWithRewrittenFunctionAttribute) {
  HostSource src("#[scope(\"/api\")]\nmod m {\n #![allow(x)]\n #[get(\"/a\")] fn a() {}\n struct S;\n}");
  Cursor c = src.cursor();
  auto m = parse_all(c, parse_item_mod);
  ASSERT_TRUE(m.ok());
  TokenStream args;
  args.push_literal("\"/api/a\"", Span::call_site());
  ASSERT_TRUE(m->items[0].fn);
  m->items[0].fn->attrs[0] = m->items[0].fn->attrs[0].with_args(args);
  TokenStream out;
  m->print(out);
  EXPECT_TRUE(testing::tokens_are(Slice{velmor::share<const TokenStream>(out), 0, uint32_t(out.size())},
                                  "#[scope(\"/api\")] mod m { #![allow(x)] #[get(\"/api/a\")] fn a() {} struct S; }"));
  const TokenStream& in = *src.buffer;
  size_t body = 0;
  while (!out[body].is_open(tokens::Delimiter::Brace)) ++body;
  EXPECT_EQ(out[body].origin, tokens::no_origin);
  EXPECT_EQ(out[body].span, in[m->body_open].span);
  EXPECT_EQ(out.tree_end(body), out.size());
  // The untouched `struct S;` and the outer attribute keep their origins.
  EXPECT_EQ(out[out.size() - 2].origin, in[in.size() - 2].origin);
  EXPECT_EQ(out[0].origin, in[0].origin);
  // A module whose items are unchanged prints exactly as parsed.
  Cursor d = src.cursor();
  auto same = parse_all(d, parse_item_mod);
  TokenStream again;
  same->print(again);
  EXPECT_TRUE(identical(again, in));
}

}  // namespace
}  // namespace velmor::syntax

namespace velmor::syntax {
namespace {

// Wraps the tree at [begin, end) of `s` in an invisible group.
TokenStream wrap_invisible(const TokenStream& s, size_t begin, size_t end) {
  TokenStream out;
  out.append(s, 0, begin);
  const size_t g = out.open_group(tokens::Delimiter::None, Span::call_site());
  out.append(s, begin, end);
  out.close_group(g);
  out.append(s, end, s.size());
  return out;
}

// Every Open's partner is its own Close, and the stream is balanced.
bool well_linked(const TokenStream& s) {
  std::vector<size_t> open;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].kind == tokens::Kind::Open) open.push_back(i);
    if (s[i].kind == tokens::Kind::Close) {
      if (open.empty()) return false;
      const size_t o = open.back();
      open.pop_back();
      if (s[o].partner != i - o || s[i].partner != i - o) return false;
    }
  }
  return open.empty();
}

TEST(Print, BodyInAnInvisibleGroup) {
  // `fn f() ⟦{ #![get("/a")] 1 }⟧`, as a macro passes a `$body:block` on.
  Source src("fn f() { #![get(\"/a\")] 1 }");
  const TokenStream& plain = *src.buffer;
  size_t brace = 0;
  while (!plain[brace].is_open(tokens::Delimiter::Brace)) ++brace;
  auto buffer = velmor::share<const TokenStream>(wrap_invisible(plain, brace, plain.tree_end(brace)));
  Cursor c(buffer);
  auto fn = parse_all(c, parse_item_fn);
  ASSERT_TRUE(fn.ok()) << fn.error().first().text;
  ASSERT_EQ(fn->attrs.size(), 1u);
  TokenStream args;
  args.push_literal("\"/api/a\"", Span::call_site());
  fn->attrs[0] = fn->attrs[0].with_args(args);
  TokenStream out;
  fn->print(out);
  EXPECT_TRUE(well_linked(out));
  EXPECT_EQ(out.size(), buffer->size());  // the invisible group stays
  Source expected("fn f() { #![get(\"/api/a\")] 1 }");
  EXPECT_EQ(tokens::to_string(out), tokens::to_string(*expected.buffer));
}

TEST(Print, WholeItemInAnInvisibleGroup) {
  Source src("#[get(\"/\")] fn f() -> u8 { 1 }");
  auto buffer = velmor::share<const TokenStream>(wrap_invisible(*src.buffer, 0, src.buffer->size()));
  Cursor c(buffer);
  auto fn = parse_all(c, parse_item_fn);
  ASSERT_TRUE(fn.ok()) << fn.error().first().text;
  EXPECT_EQ(fn->ident.text, "f");
  fn->attrs.clear();
  TokenStream out;
  fn->print(out);
  EXPECT_TRUE(well_linked(out));
  EXPECT_TRUE(
      testing::tokens_are(Slice{velmor::share<const TokenStream>(out), 0, uint32_t(out.size())}, "fn f() -> u8 { 1 }"));
  // A `$vis` group is a visibility, not an item.
  Source vis("pub fn g() {}");
  auto wrapped = velmor::share<const TokenStream>(wrap_invisible(*vis.buffer, 0, 1));
  Cursor v(wrapped);
  auto g = parse_all(v, parse_item_fn);
  ASSERT_TRUE(g.ok()) << g.error().first().text;
  EXPECT_EQ(g->ident.text, "g");
}

TEST(Print, NestedModulesChangedAtSeveralDepths) {
  HostSource src(
      "mod a { fn x() {} mod b { #[get(\"/b\")] fn f() {} mod c { mod d { #[get(\"/d\")] fn g() {} } } "
      "struct S; } mod e { fn h() {} } }");
  Cursor c = src.cursor();
  auto a = parse_all(c, parse_item_mod);
  ASSERT_TRUE(a.ok());
  ItemMod& b = *a->items[1].mod;
  ItemMod& d = *b.items[1].mod->items[0].mod;
  TokenStream args;
  args.push_literal("\"/x\"", Span::call_site());
  b.items[0].fn->attrs[0] = b.items[0].fn->attrs[0].with_args(args);
  d.items[0].fn->attrs[0] = d.items[0].fn->attrs[0].with_args(args);
  EXPECT_FALSE(a->unchanged());
  EXPECT_TRUE(a->items[2].mod->unchanged());
  TokenStream out;
  a->print(out);
  EXPECT_TRUE(testing::tokens_are(
      Slice{velmor::share<const TokenStream>(out), 0, uint32_t(out.size())},
      "mod a { fn x() {} mod b { #[get(\"/x\")] fn f() {} mod c { mod d { #[get(\"/x\")] fn g() {} } } struct S; } "
      "mod e { fn h() {} } }"))
      << tokens::to_string(out);
  EXPECT_TRUE(well_linked(out));
  // The groups around a change lose their origin; `mod e` and `fn x` keep
  // every origin.
  size_t brace = 0;
  std::vector<uint32_t> lost;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].is_open(tokens::Delimiter::Brace) && out[i].origin == tokens::no_origin) lost.push_back(brace);
    if (out[i].is_open(tokens::Delimiter::Brace)) ++brace;
  }
  EXPECT_EQ(lost, (std::vector<uint32_t>{0, 2, 4, 5}));  // a, b, c and d; not x, f, e, h or g
  const TokenStream& in = *src.buffer;
  EXPECT_EQ(out[out.size() - 2].origin, in[in.size() - 2].origin);  // the `}` of `mod e`
}

TEST(Print, DeepModuleTreesPrintAndTearDownOnASmallStack) {
  // 2,400 modules (as deep as the compiler goes), the innermost one changed:
  // judging, printing and tearing the tree down walk it with explicit
  // stacks.
  const std::string text = testing::nested(2400, "mod m { ", "#[get(\"/a\")] fn f() {}", " }");
  Source src(text);
  Result<ItemMod> parsed = Error("not parsed", Span{});
  testing::on_stack(testing::budget_stack, [&] {
    Cursor c = src.cursor();
    parsed = parse_all(c, parse_item_mod);
  });
  ASSERT_TRUE(parsed.ok());
  ItemMod* inner = &parsed.value();
  while (!inner->items.empty() && inner->items[0].mod) inner = inner->items[0].mod.get();
  TokenStream args;
  args.push_literal("\"/b\"", Span::call_site());
  inner->items[0].fn->attrs[0] = inner->items[0].fn->attrs[0].with_args(args);
  TokenStream out;
  testing::on_stack(testing::frame_scale * 256 * 1024, [&] {
    ItemMod tree = std::move(parsed.value());
    EXPECT_FALSE(tree.unchanged());
    tree.print(out);
  });
  EXPECT_TRUE(testing::tokens_are(Slice{velmor::share<const TokenStream>(out), 0, uint32_t(out.size())},
                                  testing::nested(2400, "mod m { ", "#[get(\"/b\")] fn f() {}", " }")));
  EXPECT_TRUE(well_linked(out));
}

}  // namespace
}  // namespace velmor::syntax
