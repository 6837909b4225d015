// Attributes: styles, meta forms, list contents, and with_args.
#include <string>
#include <vector>

#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax {
namespace {

using testing::Source;
using tokens::Delimiter;

// The unsafe(...) wrapper is looked through: "#[unsafe(no_mangle)]" is expected as a bare path
// named no_mangle, not as a list named unsafe.
TEST(Attr, MetaForms) {
  struct Case {
    const char* text;
    MetaKind meta;
    const char* path;
    Delimiter delimiter;
  };
  const std::vector<Case> cases = {
      {"#[test]", MetaKind::Path, "test", Delimiter::Parenthesis},
      {"#[a::b::c]", MetaKind::Path, "a::b::c", Delimiter::Parenthesis},
      {"#[::r#type]", MetaKind::Path, "::r#type", Delimiter::Parenthesis},
      {"#[doc = \"x\"]", MetaKind::NameValue, "doc", Delimiter::Parenthesis},
      {"#[doc = include_str!(\"a\")]", MetaKind::NameValue, "doc", Delimiter::Parenthesis},
      {"#[get(\"/a\", name = \"x\")]", MetaKind::List, "get", Delimiter::Parenthesis},
      {"#[get[\"/a\"]]", MetaKind::List, "get", Delimiter::Bracket},
      {"#[get{\"/a\"}]", MetaKind::List, "get", Delimiter::Brace},
      {"#[unsafe(no_mangle)]", MetaKind::Path, "no_mangle", Delimiter::Parenthesis},
      {"#[unsafe(export_name = \"x\")]", MetaKind::NameValue, "export_name", Delimiter::Parenthesis},
  };
  for (const Case& k : cases) {
    Source src(k.text);
    Cursor c = src.cursor();
    auto attr = parse_all(c, parse_outer_attribute);
    ASSERT_TRUE(attr.ok()) << k.text << ": " << src.describe(attr.error());
    EXPECT_EQ(attr->style, AttrStyle::Outer);
    EXPECT_EQ(attr->meta, k.meta) << k.text;
    EXPECT_EQ(attr->path.display(), k.path) << k.text;
    // The delimiter is compared for lists alone; the Parenthesis in the other rows is just a
    // filler.
    if (k.meta == MetaKind::List) {
      EXPECT_EQ(attr->list_delimiter, k.delimiter) << k.text;
    }
    // The token range covers the whole attribute from `#` to the last `]`, even where the path
    // comes from inside unsafe(...).
    EXPECT_EQ(attr->tokens.begin, 0u);
    EXPECT_EQ(attr->tokens.end, src.buffer->size());
  }
}

TEST(Attr, InnerAndOuterLists) {
  Source src("#![allow(dead_code)]\n//! inner doc\n/// outer doc\n#[a]\nfn f() {}");
  Cursor c = src.cursor();
  auto inner = parse_inner_attributes(c);
  ASSERT_TRUE(inner.ok());
  // The `//!` comment counts as an inner attribute named doc. The inner pass stops at `///` and
  // leaves the cursor there for the outer pass, which in turn stops at `fn`.
  ASSERT_EQ(inner->size(), 2u);
  EXPECT_EQ((*inner)[0].style, AttrStyle::Inner);
  EXPECT_TRUE((*inner)[1].path.is_ident("doc"));
  auto outer = parse_outer_attributes(c);
  ASSERT_TRUE(outer.ok());
  ASSERT_EQ(outer->size(), 2u);
  EXPECT_EQ((*outer)[0].meta, MetaKind::NameValue);
  EXPECT_TRUE(c.peek_ident("fn"));
}

TEST(Attr, ArgsCursorCoversTheListContents) {
  Source src("#[get(\"/a\", name = \"x\")]");
  Cursor c = src.cursor();
  auto attr = parse_outer_attribute(c);
  ASSERT_TRUE(attr.ok());
  auto args = attr->args();
  ASSERT_TRUE(args.ok());
  Cursor a = args.value();
  auto lit = parse_lit_str(a);
  ASSERT_TRUE(lit.ok());
  EXPECT_EQ(lit->value, "/a");
  EXPECT_TRUE(a.peek_punct(','));
  // Counting columns from 1, the closing parenthesis is the 23rd character, so the end of the
  // arguments is located there and not at the `]`.
  EXPECT_EQ(src.at(a.end_span()), "1:23");  // the `)`
}

TEST(Attr, WithArgsReplacesOnlyTheListContents) {
  Source src("#[get(\"/a\", name = \"x\")]");
  Cursor c = src.cursor();
  auto attr = parse_outer_attribute(c);
  ASSERT_TRUE(attr.ok());
  TokenStream contents;
  contents.push_literal("\"/api/a\"", Span::call_site());
  const Attribute changed = attr->with_args(contents);
  EXPECT_TRUE(testing::tokens_are(changed.tokens, "#[get(\"/api/a\")]"));
  EXPECT_EQ(changed.meta, MetaKind::List);
  EXPECT_TRUE(changed.path.is_ident("get"));
  // `#`, the brackets, the path and the parentheses keep their spans.
  const TokenStream out = changed.tokens.to_stream();
  const TokenStream& in = *src.buffer;
  // The seven tokens are `#`, `[`, `get`, `(`, the literal, `)` and `]`, at indexes 0 to 6.
  ASSERT_EQ(out.size(), 7u);
  for (size_t i : {0u, 1u, 2u, 3u}) EXPECT_EQ(out[i].span, in[i].span) << i;
  EXPECT_EQ(out[5].span, in[in.size() - 2].span);  // `)`
  EXPECT_EQ(out[6].span, in[in.size() - 1].span);  // `]`
  EXPECT_EQ(out[4].span, Span::call_site());
  // A partner is a distance, not an index: `[` at 1 plus 5 reaches `]` at 6, and `(` at 3 plus 2
  // reaches `)` at 5. Both distances depend on the length of the contents, so they must fit the
  // new, shorter list.
  EXPECT_EQ(out[1].partner, 5u);
  EXPECT_EQ(out[3].partner, 2u);
  auto args = changed.args();
  ASSERT_TRUE(args.ok());
  EXPECT_EQ(parse_lit_str(args.value())->value, "/api/a");
}

TEST(Attr, WithArgsOnInnerAndBareAttributes) {
  Source src("#![get = \"x\"]");
  Cursor c = src.cursor();
  auto attr = parse_inner_attribute(c);
  ASSERT_TRUE(attr.ok());
  TokenStream contents;
  contents.push_ident("y", Span::call_site());
  // There is no list to replace here, so the `= "x"` part gives way to a parenthesized one, while
  // the `!` and the inner style are kept.
  const Attribute changed = attr->with_args(contents);
  EXPECT_EQ(changed.style, AttrStyle::Inner);
  EXPECT_TRUE(testing::tokens_are(changed.tokens, "#![get(y)]"));
}

}  // namespace
}  // namespace velmor::syntax
