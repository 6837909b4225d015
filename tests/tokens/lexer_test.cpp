// The lexer against what the compiler's own `str::parse::<TokenStream>` gives
// for the same text (the expected dumps were taken from the compiler).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/source_map.hpp"

namespace velmor::tokens {
namespace {

using namespace std::string_view_literals;

// Tokens as "I:name", "I:r#name", "P:+J" / "P:+A", "L:text", and the
// delimiters, separated by spaces; "ERR" when the text does not lex.
std::string dump(std::string_view text) {
  auto lexed = lex(text, Span::call_site());
  if (!lexed.ok()) return "ERR";
  std::string out;
  for (const Token& t : lexed->tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case Kind::Ident:
        out += "I:" + token_text(t);
        break;
      case Kind::Punct:
        out += "P:" + t.text + (t.spacing == Spacing::Joint ? "J" : "A");
        break;
      case Kind::Literal:
        out += "L:" + t.text;
        break;
      case Kind::Open:
      case Kind::Close:
        out += token_text(t);
        break;
      case Kind::Rest:
      case Kind::Run:
        break;  // the lexer makes neither
    }
  }
  return out;
}

struct Case {
  std::string_view text;
  std::string_view tokens;
};

void expect_dumps(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(dump(c.text), c.tokens) << "input: " << c.text;
}

TEST(Lexer, LifetimesAgainstCharLiterals) {
  expect_dumps({
      {"'a", "P:'J I:a"},
      {"'a'", "L:'a'"},
      {"'\\''", "L:'\\''"},
      {"'\"'", "L:'\"'"},
      {"'\\u{1F600}'", "L:'\\u{1F600}'"},
      {"'\xF0\x9F\x98\x80'", "L:'\xF0\x9F\x98\x80'"},
      {"'r#a", "P:'J I:r#a"},
      {"'_", "P:'J I:_"},
      {"'static", "P:'J I:static"},
      {"&'a T", "P:&A P:'J I:a I:T"},
      {"#'a", "P:#A P:'J I:a"},
      {"'a: loop {}", "P:'J I:a P::A I:loop { }"},
      {"'a'b", "L:'a'b"},  // a suffix
      {"1'a'", "L:1 L:'a'"},
      {"='a'", "P:=A L:'a'"},
      {"'\xC3\xA9", "P:'J I:\xC3\xA9"},
  });
}

TEST(Lexer, Numbers) {
  expect_dumps({
      {"1..2", "L:1 P:.J P:.A L:2"},
      {"1...", "L:1 P:.J P:.J P:.A"},
      {"1.foo()", "L:1 P:.A I:foo ( )"},
      {"1.0.0", "L:1.0 P:.A L:0"},
      {"1.0.foo", "L:1.0 P:.A I:foo"},
      {"1.", "L:1."},
      {"1.;", "L:1. P:;A"},
      {"1.e3", "L:1 P:.A I:e3"},
      {"1._x", "L:1 P:.A I:_x"},
      {"1e3.0", "L:1e3 P:.A L:0"},
      {"1.0e10f64", "L:1.0e10f64"},
      {"1.0e-5f64 1E+3 1e_3 1e+_3", "L:1.0e-5f64 L:1E+3 L:1e_3 L:1e+_3"},
      {"1f32 1_f32 1.0_f64", "L:1f32 L:1_f32 L:1.0_f64"},
      {"0x1F 0xffu8 0x1e3 0x1f32", "L:0x1F L:0xffu8 L:0x1e3 L:0x1f32"},
      {"0b1010_u8 0o777i16 0x_1 0o_7", "L:0b1010_u8 L:0o777i16 L:0x_1 L:0o_7"},
      {"1_000i128 1usize 1u8_ 1__", "L:1_000i128 L:1usize L:1u8_ L:1__"},
      {"00.5 01 0_8", "L:00.5 L:01 L:0_8"},
      {"1foo 1.0foo", "L:1foo L:1.0foo"},
      {"1r#x", "L:1r P:#A I:x"},  // a suffix is never raw
      {"1b\"x\"", "L:1b L:\"x\""},
      {"-1", "P:-A L:1"},
  });
}

TEST(Lexer, Strings) {
  expect_dumps({
      {"\"a\" \"\"", "L:\"a\" L:\"\""},
      {"\"a\"foo \"a\"_b", "L:\"a\"foo L:\"a\"_b"},
      {"\"a\"b\"c\"", "L:\"a\"b L:\"c\""},
      {"\"a\"r#x", "L:\"a\"r P:#A I:x"},
      {"\"esc \\n\\r\\t\\\\\\0\\'\\\" \\x7F \\u{10FFFF} \\u{1_F}\"",
       "L:\"esc \\n\\r\\t\\\\\\0\\'\\\" \\x7F \\u{10FFFF} \\u{1_F}\""},
      {"\"a\\\n   b\"", "L:\"a\\\n   b\""},
      {"\"\\\n\n  x\"", "L:\"\\\n\n  x\""},
      {"r\"a\\\" r#\"a\"# b\"\"", "L:r\"a\\\" L:r#\"a\"# L:b\"\""},
      {"r###\"a\"##\"###", "L:r###\"a\"##\"###"},
      {"r#\"a\"##", "L:r#\"a\"# P:#A"},
      {"r#\"a\"#x", "L:r#\"a\"#x"},
      {"br#\"a\"# br\"\\\"", "L:br#\"a\"# L:br\"\\\""},
      {"b\"\\x80\\xff\" b'\\x80' b'\\''", "L:b\"\\x80\\xff\" L:b'\\x80' L:b'\\''"},
      {"c\"a\" cr\"a\" cr#\"a\"# c\"\\xff\\u{e9}\" c\"\xC3\xA9\"",
       "L:c\"a\" L:cr\"a\" L:cr#\"a\"# L:c\"\\xff\\u{e9}\" L:c\"\xC3\xA9\""},
      {"\"\xC3\xA9\" \"\x00\""sv, "L:\"\xC3\xA9\" L:\"\x00\""sv},
      // CR LF inside a literal is read as LF, as the compiler normalises its source.
      {"\"a\r\nb\"", "L:\"a\nb\""},
      {"r\"a\r\nb\"", "L:r\"a\nb\""},
      {"\"a\\\r\nb\"", "L:\"a\\\nb\""},
      {"\"\\\n\r x\"", "L:\"\\\n\r x\""},  // CR among the whitespace skipped after a continuation
  });
}

// is_punct_char (which the wire format checks Punct tokens with) and the
// lexer agree on every ASCII character: a lone character lexes to one Punct
// exactly when it is one; the quote is a Punct only before a lifetime's name.
TEST(Lexer, PunctCharactersAreThoseThatLexAsPunct) {
  for (int i = 1; i < 0x80; ++i) {
    const char c = static_cast<char>(i);
    auto lexed = lex(std::string_view(&c, 1), Span::call_site());
    const bool lone_punct = lexed.ok() && lexed->size() == 1 && (*lexed)[0].is_punct(c);
    EXPECT_EQ(lone_punct, is_punct_char(c) && c != '\'') << "character " << i;
  }
  EXPECT_EQ(dump("'a"), "P:'J I:a");
  EXPECT_TRUE(is_punct_char('\''));
}

TEST(Lexer, IdentifiersAndPunctuation) {
  expect_dumps({
      {"r#foo r#_x _ gen", "I:r#foo I:r#_x I:_ I:gen"},
      {"r#x#y", "I:r#x P:#A I:y"},  // a raw identifier reserves no prefix
      {"r #\"a\"#", "I:r P:#A L:\"a\" P:#A"},
      {"na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC a\xC2\xB7", "I:na\xC3\xAFve I:\xE6\x97\xA5\xE6\x9C\xAC I:a\xC2\xB7"},
      // Identifiers come out in NFC: e + U+0301 is U+00E9, U+212B is U+00C5.
      {"e\xCC\x81 \xE2\x84\xAB", "I:\xC3\xA9 I:\xC3\x85"},
      {"x\xE2\x80\xA8y\xC2\x85z", "I:x I:y I:z"},  // U+2028 and U+0085 are whitespace
      // Unicode 15.1, 16.0 and 17.0 letters (the compiler's tables are 17.0's); ZWJ
      // continues an identifier since 15.1.
      {"\xF0\xAE\xAF\xB0 \xF0\x91\x8E\x80 x\xF0\xB2\x8E\xB0 a\xE2\x80\x8D"
       "b",
       "I:\xF0\xAE\xAF\xB0 I:\xF0\x91\x8E\x80 I:x\xF0\xB2\x8E\xB0 I:a\xE2\x80\x8D"
       "b"},
      // NFC with a composition of 16.0, and a class of 17.0: U+1ADD (220) goes
      // before U+0301 (230), which then composes with `a`.
      {"a\xF0\x91\x8E\x82\xF0\x91\x8F\x89 a\xCC\x81\xE1\xAB\x9D", "I:a\xF0\x91\x8E\x83 I:\xC3\xA1\xE1\xAB\x9D"},
      {"a...=b", "I:a P:.J P:.J P:.J P:=A I:b"},
      {":: -> <- < -", "P::J P::A P:-J P:>A P:<J P:-A P:<A P:-A"},
      {"~!@#$%^&*-=+|;:,./<>?",
       "P:~J P:!J P:@J P:#J P:$J P:%J P:^J P:&J P:*J P:-J P:=J P:+J P:|J P:;J "
       "P::J P:,J P:.J P:/J P:<J P:>J P:?A"},
      {"+/* c */+ +// c\n+ +/x", "P:+A P:+A P:+A P:+A P:+J P:/A I:x"},
      {"!( !\"s\" !'a')", "P:!A ( P:!A L:\"s\" P:!A L:'a' )"},
      {"x #![a]", "I:x P:#J P:!A [ I:a ]"},
      {"{[()]}", "{ [ ( ) ] }"},
  });
}

TEST(Lexer, Comments) {
  expect_dumps({
      {"/* /* */ */ x", "I:x"},
      {"/*/ */ x", "I:x"},
      {"/* */*/", "P:*J P:/A"},
      {"//// four\n/***/ /**/ /*** x */ x", "I:x"},
      {"// c\r\nx // d", "I:x"},
      {"/*\xC3\xA9*/", ""},
  });
}

TEST(Lexer, DocComments) {
  expect_dumps({
      {"/// hi", "P:#A [ I:doc P:=A L:\" hi\" ]"},
      {"//! inner", "P:#A P:!A [ I:doc P:=A L:\" inner\" ]"},
      {"/** block */", "P:#A [ I:doc P:=A L:\" block \" ]"},
      {"/*! iblock */ x", "P:#A P:!A [ I:doc P:=A L:\" iblock \" ] I:x"},
      {"/*!*/", "P:#A P:!A [ I:doc P:=A L:\"\" ]"},
      {"///", "P:#A [ I:doc P:=A L:\"\" ]"},
      {"///\r\n", "P:#A [ I:doc P:=A L:\"\" ]"},
      {"///!x //!!x", "P:#A [ I:doc P:=A L:\"!x //!!x\" ]"},
      {"/** a /* nested */ b */", "P:#A [ I:doc P:=A L:\" a /* nested */ b \" ]"},
      {"/** multi\n * line\n */", "P:#A [ I:doc P:=A L:\" multi\\n * line\\n \" ]"},
      {"+/// doc\n+", "P:+A P:#A [ I:doc P:=A L:\" doc\" ] P:+A"},
      // The text is escaped like the compiler's debug formatting of chars.
      {"/// it's \"q\" \\ \\n\ttab\x7F", "P:#A [ I:doc P:=A L:\" it\\'s \\\"q\\\" \\\\ \\\\n\\ttab\\u{7f}\" ]"},
      {"/// a\x00z"sv, "P:#A [ I:doc P:=A L:\" a\\0z\" ]"},
      {"/// \xC3\xA9 \xF0\x9F\x98\x80", "P:#A [ I:doc P:=A L:\" \xC3\xA9 \xF0\x9F\x98\x80\" ]"},
      // Grapheme extenders anywhere, and non-printing characters.
      {"/// a\xCC\x81 \xCC\x80", "P:#A [ I:doc P:=A L:\" a\\u{301} \\u{300}\" ]"},
      {"/// \xC2\xA0\xE2\x80\x8B\xC2\xAD\xEE\x80\x80\xE2\x80\xA8\xCD\xB8",
       "P:#A [ I:doc P:=A L:\" \\u{a0}\\u{200b}\\u{ad}\\u{e000}\\u{2028}\\u{378}\" ]"},
      // Unicode 17.0: U+1ACF extends graphemes, U+323B0 prints, U+1171E has
      // extended none since 16.0.
      {"/// \xE1\xAB\x8F \xF0\xB2\x8E\xB0 \xF0\x91\x9C\x9E",
       "P:#A [ I:doc P:=A L:\" \\u{1acf} \xF0\xB2\x8E\xB0 \xF0\x91\x9C\x9E\" ]"},
  });
}

TEST(Lexer, ShebangAndByteOrderMark) {
  expect_dumps({
      {"#!/bin/sh\nx", "I:x"},
      {"#!x", ""},
      {"#!\r\nx", "I:x"},
      {"#![allow(x)]", "P:#J P:!A [ I:allow ( I:x ) ]"},
      {"#! [x]", "P:#J P:!A [ I:x ]"},
      {"#!\n\n[a]", "P:#J P:!A [ I:a ]"},
      {"#!//c\n[x]", "P:#J P:!A [ I:x ]"},
      {"#! /* a */ // b\n [a]", "P:#J P:!A [ I:a ]"},
      {"#!///x\n[a]", "[ I:a ]"},  // a doc comment is no trivia: the first line goes
      {"#!/*x", ""},
      {" #!x", "P:#J P:!A I:x"},
      {"\xEF\xBB\xBFx", "I:x"},
      {"\xEF\xBB\xBF#!x\ny", "I:y"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "ERR"},
  });
}

// Texts the compiler refuses (an error from the parse or a lexer diagnostic),
// with the position the error points at.
TEST(Lexer, Errors) {
  struct ErrorCase {
    std::string_view text;
    std::string_view at;
  };
  const std::vector<ErrorCase> cases = {
      // delimiters
      {"(", "1:1"},
      {"a)", "1:2"},
      {"(]", "1:2"},
      {"{)", "1:2"},
      {"([)]", "1:3"},
      {"(\n  {\n  ", "2:3"},
      // unterminated
      {"\"abc", "1:1"},
      {"x \"a\\\"", "1:3"},
      {"r#\"abc\"", "1:1"},
      {"r##\"a\"#", "1:1"},
      {"/* abc", "1:1"},
      {"/* /* */", "1:1"},
      {"/*!x", "1:1"},
      {"'\\'", "1:1"},
      {"'", "1:1"},
      {"'r#a'", "1:5"},
      // characters that start no token
      {"\\", "1:1"},
      {"`", "1:1"},
      {"a\x01", "1:2"},
      {"x\xC2\xA0y", "1:2"},
      {"a\xE2\x80\x8B", "1:2"},
      {"x\xEF\xBB\xBF", "1:2"},
      {"\xF0\x9F\x98\x80", "1:1"},
      {"\xE2\x80\x8D"
       "b",
       "1:1"},             // ZWJ continues identifiers only
      {"ok \xFF", "1:4"},  // not UTF-8
      {"ok \xC3", "1:4"},
      {"\xED\xA0\x80", "1:1"},  // an encoded surrogate
      {"\xC0\xAF", "1:1"},      // overlong
      // reserved prefixes and raw names
      {"x#y", "1:1"},
      {"x\"a\"", "1:1"},
      {"x'a'", "1:1"},
      {"_\"a\"", "1:1"},
      {"b#x", "1:1"},
      {"rb\"a\"", "1:1"},
      {"c'a'", "1:1"},
      {"'a#", "1:1"},
      {"r#", "1:3"},
      {"r#1", "1:3"},
      {"br#x", "1:4"},
      {"r#_", "1:1"},
      {"r#crate", "1:1"},
      {"r#self", "1:1"},
      {"r#super", "1:1"},
      {"r#Self", "1:1"},
      {"'r#_", "1:1"},
      {"'r#Self", "1:1"},
      {"'1", "1:1"},
      {"'1a", "1:1"},
      // chars and bytes
      {"'''", "1:2"},
      {"''", "1:2"},
      {"b''", "1:3"},
      {"'ab'", "1:1"},
      {"'\t'", "1:2"},
      {"'\n'", "1:2"},
      {"b'\xC3\xA9'", "1:3"},
      {"'\\x80'", "1:2"},
      {"'\\x4'", "1:2"},
      {"'\\xG1'", "1:2"},
      {"'\\u{}'", "1:2"},
      {"'\\u{_41}'", "1:2"},
      {"'\\u41'", "1:2"},
      {"'\\u{41'", "1:2"},
      {"'\\u{0000041}'", "1:2"},
      {"'\\\n'", "1:2"},
      {"b'\\u{41}'", "1:3"},
      // strings
      {"\"\\q\"", "1:2"},
      {"\"\\x80\"", "1:2"},
      {"\"\\u{110000}\"", "1:2"},
      {"\"\\u{D800}\"", "1:2"},
      {"\"\\u{DFFF}\"", "1:2"},
      {"\"a\rb\"", "1:3"},
      {"\"\\\r\"", "1:2"},
      {"r\"a\rb\"", "1:4"},
      {"b\"\xC3\xA9\"", "1:3"},
      {"br\"\xC3\xA9\"", "1:4"},
      {"b\"\\u{41}\"", "1:3"},
      {"c\"\\0\"", "1:3"},
      {"c\"\\x00\"", "1:3"},
      {"c\"\\u{0}\"", "1:3"},
      {"c\"\x00\""sv, "1:3"},
      {"cr\"\x00\""sv, "1:4"},
      {"\"a\"_", "1:4"},
      {"r\"a\"_", "1:5"},
      {"'a'_", "1:4"},
      {"b\"a\"_", "1:5"},
      {"/// a\rb", "1:6"},
      {"/** a\rb */", "1:6"},
      // numbers
      {"0b102", "1:5"},
      {"0o78", "1:4"},
      {"0x", "1:1"},
      {"0b_", "1:1"},
      {"0xg", "1:1"},
      {"1e", "1:1"},
      {"1e+", "1:1"},
      {"1.0e", "1:1"},
      {"1e_", "1:1"},
      {"0x1.0", "1:1"},
      {"0b1e3", "1:1"},
      {"0o7.5", "1:1"},
      {"0b1.", "1:1"},
  };
  for (const ErrorCase& c : cases) {
    SourceMap map;
    auto lexed = lex(c.text, map.add_file("t.rs", c.text));
    ASSERT_FALSE(lexed.ok()) << "lexed: " << c.text << " as " << dump(c.text);
    const Error& e = lexed.error();
    ASSERT_EQ(e.messages().size(), 1u);
    EXPECT_EQ(e.first().text, "cannot parse string into token stream");
    EXPECT_EQ(map.line_col(e.first().start), c.at) << "input: " << c.text;
  }
}

TEST(Lexer, RawStringHashLimit) {
  const std::string hashes(255, '#');
  EXPECT_EQ(dump("r" + hashes + "\"a\"" + hashes), "L:r" + hashes + "\"a\"" + hashes);
  const std::string more(256, '#');
  EXPECT_EQ(dump("r" + more + "\"a\"" + more), "ERR");
}

// Spans: one per token for its bytes; a group's Open has its delimiter's
// span and the span of the whole group; a doc comment's tokens all carry the
// comment's span; columns count characters.
TEST(Lexer, Spans) {
  const std::string_view text = "fn \xC3\xA9(x: &'a u8) {\n    r#x + 1.0e3 /// d\n}";
  SourceMap map;
  auto lexed = lex(text, map.add_file("t.rs", text));
  ASSERT_TRUE(lexed.ok());
  const TokenStream& ts = lexed.value();
  std::vector<std::string> got;
  for (const Token& t : ts.tokens) {
    const Location loc = map.lookup(t.span);
    got.push_back(token_text(t) + "@" + std::to_string(loc.line) + ":" + std::to_string(loc.column) + "-" +
                  std::to_string(loc.end_line) + ":" + std::to_string(loc.end_column));
  }
  const std::vector<std::string> want = {
      "fn@1:1-1:3",       "\xC3\xA9@1:4-1:5", "(@1:5-1:6",    "x@1:6-1:7",   ":@1:7-1:8",     "&@1:9-1:10",
      "'@1:10-1:11",      "a@1:11-1:12",      "u8@1:13-1:15", ")@1:15-1:16", "{@1:17-1:18",   "r#x@2:5-2:8",
      "+@2:9-2:10",       "1.0e3@2:11-2:16",  "#@2:17-2:22",  "[@2:17-2:22", "doc@2:17-2:22", "=@2:17-2:22",
      "\" d\"@2:17-2:22", "]@2:17-2:22",      "}@3:1-3:2",
  };
  EXPECT_EQ(got, want);
  // Group spans.
  const Location paren = map.lookup(ts[2].group_span);
  EXPECT_EQ(std::to_string(paren.line) + ":" + std::to_string(paren.column) + "-" + std::to_string(paren.end_line) +
                ":" + std::to_string(paren.end_column),
            "1:5-1:16");
  const Location brace = map.lookup(ts[10].group_span);
  EXPECT_EQ(std::to_string(brace.line) + ":" + std::to_string(brace.column) + "-" + std::to_string(brace.end_line) +
                ":" + std::to_string(brace.end_column),
            "1:17-3:2");
  EXPECT_EQ(ts[2].partner, 7u);
  EXPECT_EQ(ts[9].partner, 7u);
  EXPECT_EQ(ts.tree_end(10), ts.size());
  EXPECT_EQ(ts[15].group_span, ts[14].span);  // the doc comment's brackets
}

TEST(Lexer, OneSpanForAll) {
  const Span span{7};
  auto lexed = lex("a (b) /// c", span);
  ASSERT_TRUE(lexed.ok());
  for (const Token& t : lexed->tokens) {
    EXPECT_EQ(t.span, span);
    if (t.kind == Kind::Open) {
      EXPECT_EQ(t.group_span, span);
    }
    EXPECT_EQ(t.origin, no_origin);
  }
}

TEST(Lexer, DeepNestingStaysFlat) {
  const size_t depth = 100000;
  const std::string balanced = std::string(depth, '(') + std::string(depth, ')');
  auto lexed = lex(balanced, Span::call_site());
  ASSERT_TRUE(lexed.ok());
  EXPECT_EQ(lexed->size(), 2 * depth);
  EXPECT_EQ(lexed->tree_count(), 1u);
  EXPECT_EQ(lexed.value()[0].partner, 2 * depth - 1);
  EXPECT_EQ(lexed.value()[depth - 1].partner, 1u);

  // Unbalanced: the error is at the innermost delimiter left open.
  const std::string open_only = std::string(depth, '(') + std::string(depth - 1, ')');
  SourceMap map;
  auto unbalanced = lex(open_only, map.add_file("deep.rs", open_only));
  ASSERT_FALSE(unbalanced.ok());
  EXPECT_EQ(map.line_col(unbalanced.error().first().start), "1:1");
  const std::string mismatched = std::string(depth, '[') + ")";
  SourceMap map2;
  auto wrong = lex(mismatched, map2.add_file("deep.rs", mismatched));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(map2.line_col(wrong.error().first().start), "1:" + std::to_string(depth + 1));
}

}  // namespace
}  // namespace velmor::tokens
