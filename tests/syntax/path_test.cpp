// Paths in their three styles, segments, display and is_ident.
#include <string>
#include <vector>

#include "tests/syntax/syntax_support.hpp"

namespace velmor::syntax {
namespace {

using testing::Source;

// Checks how paths are read in the three styles and what the parsed path reports about itself. The
// styles differ in which generic arguments they take, so the table test demands through parse_all
// that the whole text is consumed, while another calls parse_path alone and looks at the token
// left behind. Further tests cover is_ident(), the keyword lookup and string literals, which must
// also print back as the tokens they came from.
struct Case {
  const char* text;
  PathStyle style;
  // Segment names joined by `::`, without generic arguments or a `<T as Trait>` prefix:
  // `Vec::<u8>::new` shows as `Vec::new`.
  const char* display;
  size_t segments;
  // True for a `::` that opens the text; the one after the `>` in `<T as Trait>::Assoc` does not
  // count.
  bool leading_colon;
};

TEST(Path, Styles) {
  const std::vector<Case> cases = {
      {"a", PathStyle::Mod, "a", 1, false},
      {"::a::b", PathStyle::Mod, "::a::b", 2, true},
      {"self::a", PathStyle::Mod, "self::a", 2, false},
      {"super::super::a", PathStyle::Mod, "super::super::a", 3, false},
      {"crate::a", PathStyle::Mod, "crate::a", 2, false},
      {"r#type::r#fn", PathStyle::Mod, "r#type::r#fn", 2, false},
      {"Vec<u8>", PathStyle::Type, "Vec", 1, false},
      {"Vec::<u8>", PathStyle::Type, "Vec", 1, false},
      {"std::vec::Vec<Vec<u8>>", PathStyle::Type, "std::vec::Vec", 3, false},
      {"Fn(u8, &str) -> Option<u8>", PathStyle::Type, "Fn", 1, false},
      {"FnMut()", PathStyle::Type, "FnMut", 1, false},
      {"<T as Trait>::Assoc", PathStyle::Type, "Assoc", 1, false},
      {"<T as a::Trait<u8>>::Assoc::X", PathStyle::Type, "Assoc::X", 2, false},
      {"<[u8]>::len", PathStyle::Expr, "len", 1, false},
      {"Self::new", PathStyle::Expr, "Self::new", 2, false},
      {"Vec::<u8>::new", PathStyle::Expr, "Vec::new", 2, false},
      {"iter::once::<fn()>", PathStyle::Expr, "iter::once", 2, false},
      {"a::b::<'a, T, 3, { N }>", PathStyle::Expr, "a::b", 2, false},
      {"Iterator<Item = u8>", PathStyle::Type, "Iterator", 1, false},
      {"X<Item: Copy + 'static, Gat<'a> = u8>", PathStyle::Type, "X", 1, false},
  };
  for (const Case& k : cases) {
    Source src(k.text);
    Cursor c = src.cursor();
    auto path = parse_all(c, [&](Cursor& cur) { return parse_path(cur, k.style); });
    ASSERT_TRUE(path.ok()) << k.text << ": " << src.describe(path.error());
    EXPECT_EQ(path->display(), k.display) << k.text;
    EXPECT_EQ(path->segments.size(), k.segments) << k.text;
    EXPECT_EQ(path->leading_colon, k.leading_colon) << k.text;
    // The recorded range must reach the last token, generic arguments included, although display()
    // leaves them out.
    EXPECT_EQ(path->tokens.end, src.buffer->size()) << k.text;
  }
}

TEST(Path, ExprStyleStopsAtComparisons) {
  // In expressions `a < b` is a comparison, not generic arguments.
  Source src("a < b");
  Cursor c = src.cursor();
  // Called without parse_all, as the `<` has to be left over. In this style arguments need `::<`,
  // as in `iter::once::<fn()>` above.
  auto path = parse_path(c, PathStyle::Expr);
  ASSERT_TRUE(path.ok());
  EXPECT_TRUE(c.peek_punct('<'));
  // Mod style takes no generic arguments.
  Source mod("a::b<T>");
  Cursor m = mod.cursor();
  ASSERT_TRUE(parse_path(m, PathStyle::Mod).ok());
  EXPECT_TRUE(m.peek_punct('<'));
}

TEST(Path, IsIdent) {
  struct IdentCase {
    const char* text;
    const char* name;
    bool expected;
  };
  const std::vector<IdentCase> cases = {
      {"get", "get", true},     {"GET", "get", false},   {"::get", "get", false},           {"a::get", "get", false},
      {"get<T>", "get", false}, {"r#get", "get", false}, {"velmor_web::get", "get", false},
  };
  for (const IdentCase& k : cases) {
    Source src(k.text);
    Cursor c = src.cursor();
    // Type style takes `get<T>` whole, so is_ident() has arguments to refuse. Mod style would stop
    // at the `<` and leave a bare `get`.
    auto path = parse_path(c, PathStyle::Type);
    ASSERT_TRUE(path.ok()) << k.text;
    EXPECT_EQ(path->is_ident(k.name), k.expected) << k.text;
  }
}

// Keywords are what a path segment, an identifier or a binding may not be.
// Every keyword, and words one letter off, weak keywords and non-ASCII.
TEST(Path, Keywords) {
  const std::vector<std::string> keywords = {
      "Self",   "abstract", "as",   "async",   "await",  "become", "box",   "break", "const",    "continue", "crate",
      "do",     "dyn",      "else", "enum",    "extern", "false",  "final", "fn",    "for",      "if",       "impl",
      "in",     "let",      "loop", "macro",   "match",  "mod",    "move",  "mut",   "override", "priv",     "pub",
      "ref",    "return",   "self", "static",  "struct", "super",  "trait", "true",  "try",      "type",     "typeof",
      "unsafe", "unsized",  "use",  "virtual", "where",  "while",  "yield",
  };
  // Three near misses per keyword: a letter added, the last one dropped, the first one replaced.
  // For `as` these are `ass`, `a` and `_s`. An entry must not be empty, as substr(1) would throw,
  // and none of its variants may be a keyword itself.
  for (const std::string& k : keywords) {
    EXPECT_TRUE(is_keyword(k)) << k;
    EXPECT_FALSE(is_keyword(k + "s")) << k;
    EXPECT_FALSE(is_keyword(k.substr(0, k.size() - 1))) << k;
    EXPECT_FALSE(is_keyword("_" + k.substr(1))) << k;
  }
  // The literal is split after `\xff` because a hex escape takes in all hex digits that follow,
  // and the `a` of `as` is one. Bytes above 0x7f are negative where char is signed.
  for (const char* word : {"", "a", "SELF", "self_", "union", "macro_rules", "raw", "safe", "auto", "default", "gen",
                           "abstracts", "zz", "\xc3\xa9",
                           "\xff"
                           "as",
                           "~fn", "Fn", "Static"})
    EXPECT_FALSE(is_keyword(word)) << word;
}

TEST(Path, LitStr) {
  struct LitCase {
    const char* text;
    // The text after escapes are decoded: `\n` in the source is a single newline here.
    const char* value;
    const char* suffix;
    bool raw;
  };
  const std::vector<LitCase> cases = {
      {R"("/users/{id}")", "/users/{id}", "", false},
      {R"("")", "", "", false},
      {"\"a\tb\"", "a\tb", "", false},  // a tab as written: beside the printable ASCII of most paths
      {R"("café")", "café", "", false},
      {R"("a\\b")", "a\\b", "", false},
      {R"("a\n\"b\"")", "a\n\"b\"", "", false},
      {R"(r#"a"b"#)", "a\"b", "", true},
      {R"("x"suffix)", "x", "suffix", false},
  };
  for (const LitCase& k : cases) {
    Source src(k.text);
    Cursor c = src.cursor();
    auto lit = parse_all(c, parse_lit_str);
    ASSERT_TRUE(lit.ok()) << k.text;
    EXPECT_EQ(lit->value, k.value);
    EXPECT_EQ(lit->suffix, k.suffix);
    EXPECT_EQ(lit->raw, k.raw);
    EXPECT_EQ(lit->span(), (*src.buffer)[0].span);
    TokenStream out;
    lit->print(out);
    EXPECT_TRUE(tokens::same_tokens(out, *src.buffer));
  }
}

}  // namespace
}  // namespace velmor::syntax
