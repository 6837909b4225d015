/*
 * Table tests for classifying a literal's text, decoding a string literal and writing one from a
 * value, with a last test that joins them. The tables pair an input with its exact result,
 * refusals included. The round-trip test sends each written literal through the classifier, the
 * reader and the lexer, so all three have to agree on what the writer produces.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::tokens {
namespace {

// The whole text has to be one literal, so a trailing space or a second dot makes it Invalid. One
// minus is accepted before a number but not before a string. An f32 or f64 ending turns a decimal
// number into a Float, as in 1f32, while a base prefix keeps 0x1f32 and 0b1f32 as Int.
TEST(LiteralKind, OfTexts) {
  struct Case {
    std::string_view text;
    LiteralKind kind;
  };
  const std::vector<Case> cases = {
      {"\"a\"", LiteralKind::Str},
      {"\"a\"suffix", LiteralKind::Str},
      {"r#\"a\"#", LiteralKind::Str},
      {"r\"\"", LiteralKind::Str},
      {"b\"a\"", LiteralKind::ByteStr},
      {"br##\"a\"##", LiteralKind::ByteStr},
      {"c\"a\"", LiteralKind::CStr},
      {"cr\"a\"", LiteralKind::CStr},
      {"'a'", LiteralKind::Char},
      {"'\\u{1F600}'", LiteralKind::Char},
      {"b'a'", LiteralKind::Byte},
      {"1", LiteralKind::Int},
      {"0x1F", LiteralKind::Int},
      {"1u8", LiteralKind::Int},
      {"0x1f32", LiteralKind::Int},  // hex digits, no suffix
      {"0b1f32", LiteralKind::Int},
      {"-1", LiteralKind::Int},  // a negative literal made by a macro
      {"1.0", LiteralKind::Float},
      {"1.", LiteralKind::Float},
      {"1e10", LiteralKind::Float},
      {"1.0f64", LiteralKind::Float},
      {"1f32", LiteralKind::Float},
      {"-2.5e-3", LiteralKind::Float},
      {"", LiteralKind::Invalid},
      {"-", LiteralKind::Invalid},
      {"abc", LiteralKind::Invalid},
      {"'a", LiteralKind::Invalid},
      {"'ab'", LiteralKind::Invalid},
      {"\"abc", LiteralKind::Invalid},
      {"\"a\" ", LiteralKind::Invalid},
      {"\"a\"_", LiteralKind::Invalid},
      {"\"\\q\"", LiteralKind::Invalid},
      {"1.0.0", LiteralKind::Invalid},
      {"1..", LiteralKind::Invalid},
      {"0x", LiteralKind::Invalid},
      {"-\"a\"", LiteralKind::Invalid},
      {"--1", LiteralKind::Invalid},
      {"b\"\xC3\xA9\"", LiteralKind::Invalid},
      {"\"\xFF\"", LiteralKind::Invalid},
  };
  for (const Case& c : cases) EXPECT_EQ(literal_kind(c.text), c.kind) << "literal: " << c.text;
}

TEST(ReadStrLiteral, Values) {
  struct Case {
    std::string_view text;
    std::string_view value;
    std::string_view suffix;
    bool raw;
  };
  // The value holding a NUL is given its length, 7, because a string_view built from a char
  // pointer stops at the first NUL. A backslash before a line end drops that line end and the
  // whitespace after it, so the pieces join as ab. An unescaped CR LF reads as LF, in raw strings
  // too.
  const std::vector<Case> cases = {
      {"\"\"", "", "", false},
      {"\"plain /users/{id}\"", "plain /users/{id}", "", false},
      {"\"\\n\\r\\t\\\\\\0\\'\\\"\"", std::string_view("\n\r\t\\\0'\"", 7), "", false},
      {"\"\\x41\\x7F\"", "A\x7F", "", false},
      {"\"\\u{e9}\\u{1F600}\\u{1_0}\"", "\xC3\xA9\xF0\x9F\x98\x80\x10", "", false},
      {"\"a\\\n   b\"", "ab", "", false},
      {"\"a\\\n\n\t \r\n  b\"", "ab", "", false},
      {"\"a\\\r\n  b\"", "ab", "", false},
      {"\"two\nlines\"", "two\nlines", "", false},
      {"\"crlf\r\nline\"", "crlf\nline", "", false},
      {"\"\xC3\xA9\"", "\xC3\xA9", "", false},
      {"\"x\"suffix", "x", "suffix", false},
      {"\"x\"_y", "x", "_y", false},
      {"r\"\\n\"", "\\n", "", true},
      {"r#\"say \"hi\"\"#", "say \"hi\"", "", true},
      {"r##\"a\"#b\"##", "a\"#b", "", true},
      {"r\"a\r\nb\"s", "a\nb", "s", true},
  };
  for (const Case& c : cases) {
    auto read = read_str_literal(c.text);
    // A failed read ends the test here, because the checks below dereference the optional.
    ASSERT_TRUE(read.has_value()) << "literal: " << c.text;
    EXPECT_EQ(read->value, c.value) << "literal: " << c.text;
    EXPECT_EQ(read->suffix, c.suffix) << "literal: " << c.text;
    EXPECT_EQ(read->raw, c.raw) << "literal: " << c.text;
  }
}

TEST(ReadStrLiteral, RejectsWhatIsNoStringLiteral) {
  // Byte, C, char and number literals are refused although they are well formed, as are strings
  // with a bad escape, a lone CR, a bare underscore as suffix or a missing closing hash.
  for (std::string_view text : {"", "abc", "\"abc", "\"a\"\"", "\"\\q\"", "\"\\x80\"", "\"\\u{D800}\"", "\"a\rb\"",
                                "\"a\"_", "b\"a\"", "c\"a\"", "'a'", "1", "r#\"a\"", "r#x", "\"\xFF\""}) {
    EXPECT_FALSE(read_str_literal(text).has_value()) << "literal: " << text;
  }
}

TEST(WriteStrLiteral, Texts) {
  struct Case {
    std::string_view value;
    std::string_view text;
  };
  // U+202E is escaped but U+2028 and the single quote are written as they are. A byte that is not
  // UTF-8 becomes U+FFFD, so such a value cannot read back unchanged.
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"/users/{id}", "\"/users/{id}\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {std::string_view("a\nb\rc\td\0e", 9), "\"a\\nb\\rc\\td\\0e\""},
      {"\x01\x1B\x7F", "\"\\u{1}\\u{1b}\\u{7f}\""},
      {"\xC2\x85", "\"\\u{85}\""},
      {"\xE2\x80\xAE", "\"\\u{202e}\""},  // changes text direction
      {"'\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\xA8", "\"'\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\xA8\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const Case& c : cases) EXPECT_EQ(write_str_literal(c.value), c.text);
}

// Whatever the value, the written literal lexes as one string literal and
// reads back as exactly that value.
TEST(WriteStrLiteral, RoundTrips) {
  // Several values change if written without escapes: a backslash before a newline would read as a
  // continuation, CR LF would collapse to LF, and a trailing backslash would escape the closing
  // quote. The decomposed e + U+0301 has to stay decomposed, unlike in an identifier, which the
  // lexer puts in NFC.
  std::vector<std::string> values = {
      "",
      "\"",
      "\\",
      "\\\"",
      "\"\\",
      "a\\\nb",
      "line\nbreak",
      "\r\n",
      "\t",
      "{id}",
      "\xF0\x9F\x98\x80",
      "e\xCC\x81",
      "\xE2\x81\xA6rtl\xE2\x81\xA9",
      "trailing \\",
      "r#\"raw\"#",
      "'",
  };
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  controls += "\x7F\xC2\x80\xC2\x9F";
  values.push_back(controls);
  for (const std::string& value : values) {
    const std::string text = write_str_literal(value);
    EXPECT_EQ(literal_kind(text), LiteralKind::Str) << text;
    auto read = read_str_literal(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(read->value, value);
    EXPECT_FALSE(read->raw);
    auto lexed = lex(text, Span::call_site());
    ASSERT_TRUE(lexed.ok()) << text;
    ASSERT_EQ(lexed->size(), 1u);
    // The lexer turns CR LF inside a literal into LF, so equal text also shows that the writer
    // left no raw CR LF.
    EXPECT_EQ(lexed.value()[0].text, text);
  }
}

}  // namespace
}  // namespace velmor::tokens
