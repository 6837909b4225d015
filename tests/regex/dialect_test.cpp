// Which patterns the engine accepts, with which groups, and the message of
// each refusal. The cases follow the dialect of Rust's `regex` crate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/regex/regex_test_util.hpp"

namespace velmor::regex {
namespace {

using testing::compile_outcome;

// One row of a table: a pattern and the text compile_outcome must return for it.
struct Case {
  const char* pattern;
  // The groups start with the whole match, and an unnamed one shows as a dash. "(?P<a>x)(y)" would
  // give "OK - a -": whole match, a, unnamed.
  const char* outcome;  // "OK <groups>" or the message
};

// Uses EXPECT, so a failing row is reported with its pattern and the rest still run. Patterns are
// C strings, which means a row can't contain a zero character.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(compile_outcome(c.pattern), c.outcome) << "pattern: " << c.pattern;
}

// A backslash before ASCII punctuation is accepted even where it has no effect, while an unknown
// letter such as \y is an error. Digits get a message of their own, because they look like
// backreferences.
TEST(RegexDialect, LiteralsAndEscapes) {
  // Braced hex is limited by its value, not its length: twelve digits are fine for 41, but 110000
  // lies past the last code point and D800 is a surrogate. 100000000 doesn't fit into 32 bits and
  // must be refused the same way, not wrap around to 0. A fixed-width escape that runs out of
  // pattern counts as incomplete, not as a bad digit.
  check({
      {"", "OK -"},
      {"abc", "OK -"},
      {R"(\x7F\x{10FFFF}\u007F\u{7F}\U0000007F\U{7F})", "OK -"},
      {R"(\x{000000000041})", "OK -"},
      {R"(\a\f\t\n\r\v)", "OK -"},
      {R"(\.\+\*\?\(\)\|\[\]\{\}\^\$\#\&\-\~\\)", "OK -"},
      {R"(\_\ \!\"\%\'\,\/\:\;\=\@\`)", "OK -"},  // any ASCII punctuation may be escaped
      {R"(\y)", "unrecognized escape sequence"},
      {R"(\é)", "unrecognized escape sequence"},
      {"\\", "incomplete escape sequence, reached end of pattern prematurely"},
      {R"(\x)", "incomplete escape sequence, reached end of pattern prematurely"},
      {R"(\x4)", "incomplete escape sequence, reached end of pattern prematurely"},
      {R"(\xZZ)", "invalid hexadecimal digit"},
      {R"(\x{ZZ})", "invalid hexadecimal digit"},
      {R"(\x{)", "incomplete escape sequence, reached end of pattern prematurely"},
      {R"(\x{})", "hexadecimal literal empty"},
      {R"(\x{110000})", "hexadecimal literal is not a Unicode scalar value"},
      {R"(\x{D800})", "hexadecimal literal is not a Unicode scalar value"},
      {R"(\x{100000000})", "hexadecimal literal is not a Unicode scalar value"},
      {R"(\u004)", "incomplete escape sequence, reached end of pattern prematurely"},
      {R"(\1)", "backreferences are not supported"},
      {R"(\0)", "backreferences are not supported"},
      {R"(\9)", "backreferences are not supported"},
      {"a]}", "OK -"},  // closing brackets alone are literals
  });
}

// Groups are listed in the order of their opening parentheses, and (?:...) adds none. Names may
// contain dots and brackets but can't start with a digit or contain a hyphen.
TEST(RegexDialect, Groups) {
  // "(?<" begins both a named group and a look-behind, so the character after it decides: "=" or
  // "!" gives the look-around message, and ">" at once gives an empty name. "(?P=a)" isn't a name
  // either; it is read as flags and fails there.
  check({
      {"(a)(b)", "OK - - -"},
      {"(?:a)(b)", "OK - -"},
      {"(?P<id>[^/]+)", "OK - id"},
      {"(?<id>x)", "OK - id"},
      {"(?P<a>x)(y)(?<b>z)", "OK - a - b"},
      {"(?P<_a.b[0]>x)", "OK - _a.b[0]"},
      {"(?P<név>x)(?P<ид1>y)", "OK - név ид1"},  // Unicode letters and digits
      {"(?P<a٣>x)", "OK - a٣"},
      {"(?P<>a)", "empty capture group names are not allowed"},
      {"(?<>a)", "empty capture group names are not allowed"},
      {"(?P<1st>a)", "invalid group name"},
      {"(?P<user-id>a)", "invalid group name"},
      {"(?P<a b>a)", "invalid group name"},
      {"(?P<a>x)(?P<a>y)", "duplicate capture group name"},
      {"(?P<a", "unclosed capture group name"},
      {"(?P<", "unclosed capture group name"},
      {"(a", "unclosed group"},
      {"(?", "unclosed group"},
      {"((a)", "unclosed group"},
      {"a)", "unopened group"},
      {"a|b)", "unopened group"},
      {"(?=a)", "look-around, including look-ahead and look-behind, is not supported"},
      {"(?!a)", "look-around, including look-ahead and look-behind, is not supported"},
      {"(?<=a)", "look-around, including look-ahead and look-behind, is not supported"},
      {"(?<!a)", "look-around, including look-ahead and look-behind, is not supported"},
      {"(?P=a)", "unrecognized flag"},
      {"a|", "OK -"},
      {"|", "OK -"},
      {"(|a|)", "OK - -"},
      {"()", "OK - -"},
  });
}

// Setting flags creates no group, so accepted rows list just the whole match. A flag may appear
// once per list, and the minus doesn't start a new count: "(?i-i)" is a duplicate.
TEST(RegexDialect, Flags) {
  // "(?)" has no flags, so its question mark is taken as a repetition with nothing before it.
  // "(?i)*" gives the same message, since setting flags isn't an expression that can be repeated.
  // A minus must be followed by a flag, whether the list ends in ")" or ":".
  check({
      {"(?i)a", "OK -"},
      {"(?imsUuxR)a", "OK -"},
      {"(?i-s:a)", "OK -"},
      {"(?-i)a", "OK -"},
      {"(?s-m)^a$", "OK -"},
      {"(?)", "repetition operator missing expression"},
      {"(?ii)", "duplicate flag"},
      {"(?i-i)", "duplicate flag"},
      {"(?i-)", "dangling flag negation operator"},
      {"(?-)", "dangling flag negation operator"},
      {"(?-:a)", "dangling flag negation operator"},
      {"(?-i-s)", "flag negation operator repeated"},
      {"(?a)", "unrecognized flag"},
      {"(?i", "expected flag but got end of regex"},
      {"(?i)*", "repetition operator missing expression"},
  });
}

// A repetition needs an expression directly before it, so the start of a pattern, a group or an
// alternative doesn't qualify. An empty group does.
TEST(RegexDialect, Repetitions) {
  // The lower bound can't be left out, unlike the upper one: "a{2,}" is fine and "a{,5}" isn't.
  // 4294967296 is 2^32, one more than a 32-bit count can hold. A missing closing brace gets the
  // same message wherever the pattern stops.
  check({
      {"a*b+c?", "OK -"},
      {"a*?b+?c??", "OK -"},
      {"a{2}a{2,}a{2,5}a{2}?a{2,}?a{2,5}?", "OK -"},
      {"a{ 2 , 5 }", "OK -"},
      {"a**", "OK -"},  // a repetition may be repeated
      {"()*", "OK - -"},
      {R"(\b{5})", "OK -"},  // not a special word boundary: a counted repetition
      {"*", "repetition operator missing expression"},
      {"a|*", "repetition operator missing expression"},
      {"(*)", "repetition operator missing expression"},
      {"{2}", "repetition operator missing expression"},
      {"a{5,2}", "invalid repetition count range, the start must be <= the end"},
      {"a{,5}", "repetition quantifier expects a valid decimal"},
      {"a{}", "repetition quantifier expects a valid decimal"},
      {"a{x}", "repetition quantifier expects a valid decimal"},
      {"a{", "unclosed counted repetition"},
      {"a{2", "unclosed counted repetition"},
      {"a{2,", "unclosed counted repetition"},
      {"a{2,3", "unclosed counted repetition"},
      {"a{4294967296}", "decimal literal invalid"},
  });
}

// Anchors match no text but may still be repeated, as "^*" shows.
TEST(RegexDialect, AnchorsAndBoundaries) {
  // What follows "\b{" decides how it is read. Letters make it a named boundary, which must then
  // be known and closed; a digit makes it a counted repetition of \b. If the pattern ends right at
  // the brace, both readings are possible, and the message says so.
  check({
      {R"(^$\A\z\b\B)", "OK -"},
      {R"(\b{start}\b{end}\b{start-half}\b{end-half}\<\>)", "OK -"},
      {R"((?x)\b{ start })", "OK -"},
      {R"(\b{ start })", "repetition quantifier expects a valid decimal"},  // spaces only count in verbose mode
      {R"(\b{foo})",
       "unrecognized special word boundary assertion, valid choices are: start, end, start-half or end-half"},
      {R"(\b{start)", "special word boundary assertion is either unclosed or contains an invalid character"},
      {R"(\b{)",
       "found either the beginning of a special word boundary or a bounded repetition on a \\b with an opening brace, "
       "but no closing brace"},
      {"^*", "OK -"},
  });
}

// A "]" directly after "[" or "[^" is a literal, which is why "[]" never closes. In "[[]]" the
// first "]" is a literal of the inner class and the second closes it, leaving the outer one open.
// "[-]]" is different: the hyphen comes first, so the class ends at the first "]" and the second
// is plain text.
TEST(RegexDialect, BracketedClasses) {
  // A hyphen at either edge is literal; between two items it forms a range, and both ends must be
  // single characters. "[a-&&b]" therefore fails as a range from a to &, which runs backwards,
  // before && can mean an intersection. Assertions such as \b have no meaning inside a class and
  // are refused.
  check({
      {"[abc]", "OK -"},
      {"[^/]+", "OK -"},
      {"[a-z0-9_]", "OK -"},
      {"[a[bc]]", "OK -"},
      {"[]a]", "OK -"},  // ']' first is literal
      {"[^]a]", "OK -"},
      {"[-a]", "OK -"},
      {"[a-]", "OK -"},
      {"[a-b-c]", "OK -"},
      {"[-]]", "OK -"},
      {"[a&&b]", "OK -"},  // empty classes are allowed and match nothing
      {"[a-z&&[^aeiou]]", "OK -"},
      {"[0-9--4]", "OK -"},
      {"[a-g~~b-h]", "OK -"},
      {"[a&]", "OK -"},
      {"[[:alpha:][:^digit:]]", "OK -"},
      {"[[:foo:]]", "OK -"},  // not an ASCII class name: a nested class
      {"[:alpha:]", "OK -"},
      {R"([\d\pL\p{Greek}\x41-\x5A])", "OK -"},
      {R"([\[\]])", "OK -"},
      {"[]", "unclosed character class"},
      {"[^]", "unclosed character class"},
      {"[a", "unclosed character class"},
      {"[[]]", "unclosed character class"},
      {"[[:alpha:]", "unclosed character class"},
      {"[z-a]", "invalid character class range, the start must be <= the end"},
      {"[a-&&b]", "invalid character class range, the start must be <= the end"},
      {R"([a-\d])", "invalid range boundary, must be a literal"},
      {R"([\pL-a])", "invalid range boundary, must be a literal"},
      {R"([\A])", "invalid escape sequence found in character class"},
      {R"([\b])", "invalid escape sequence found in character class"},
      {R"([\<])", "invalid escape sequence found in character class"},
  });
}

// Names are compared loosely: case, spaces, hyphens, underscores and a leading "is" don't matter,
// so gr_e-ek finds Greek. Negation is written as \P or "!=", not with a caret inside the braces.
TEST(RegexDialect, UnicodeClasses) {
  // Two messages tell apart what is unknown. "foo=bar" fails on the property, "sc=XYZ" on the
  // value of a known one. A value that exists in Unicode but has no characters here counts as not
  // found, even when negated. In the last row the raw string ends in a backslash, so \p is
  // followed by a character that can't name a class.
  check({
      {R"(\pL\PL\pN\pz)", "OK -"},
      {R"(\p{L}\p{Lu}\p{LC}\p{Letter}\p{Cased_Letter}\p{gc=Lu}\p{gc:Lu}\p{General_Category=Lu})", "OK -"},
      {R"(\p{Greek}\p{Script=Latin}\p{sc=Latin}\p{scx=Greek}\p{Script_Extensions=Greek})", "OK -"},
      {R"(\p{Alphabetic}\p{White_Space}\p{Emoji}\p{Extended_Pictographic}\p{Bidi_Mirrored})", "OK -"},
      {R"(\p{Any}\p{ASCII}\p{Assigned}\p{gc=Any}\p{Cn})", "OK -"},
      {R"(\p{age=6.0}\p{Age:V6_0}\p{age=15.0})", "OK -"},
      {R"(\p{gcb=Extend}\p{wb=ALetter}\p{sb=ATerm})", "OK -"},
      {R"(\p{ greek }\p{isGreek}\p{GREEK}\p{gr_e-ek})", "OK -"},
      {R"(\p{sc!=Greek}\P{Greek})", "OK -"},
      {R"(\p{sc}\p{lc}\p{cf})", "OK -"},  // general categories, not properties
      {R"(\p{XYZ})", "Unicode property not found"},
      {R"(\p{})", "Unicode property not found"},
      {R"(\p{Script})", "Unicode property not found"},
      {R"(\p{^Greek})", "Unicode property not found"},
      {R"(\p{Composition_Exclusion})", "Unicode property not found"},
      {R"(\p{foo=bar})", "Unicode property not found"},
      {R"(\p{sc=XYZ})", "Unicode property value not found"},
      {R"(\p{Zzzz})", "Unicode property value not found"},  // a script without characters
      {R"(\p{gcb=XX})", "Unicode property value not found"},
      {R"(\p{bc=L})", "Unicode property value not found"},
      {R"(\p{age=NA})", "Unicode property value not found"},
      // Surrogates are no scalar values: their category has no characters.
      {R"(\p{Cs})", "Unicode property value not found"},
      {R"(\P{Cs})", "Unicode property value not found"},
      {R"(\p{gc=Surrogate})", "Unicode property value not found"},
      {R"([a\p{Cs}])", "Unicode property value not found"},
      {R"(\p{Other}\p{C})", "OK -"},                  // a category that includes them
      {R"(\p{InCB})", "Unicode property not found"},  // an enumerated property, not a binary one
      {R"(\p{Greek)", "incomplete escape sequence, reached end of pattern prematurely"},
      {R"(\p)", "incomplete escape sequence, reached end of pattern prematurely"},
      {R"(\p\)", "invalid Unicode character class"},
  });
}

// Verbose mode skips spaces and comments between the parts of a construct, even between "(" and
// "?:". A comment runs to the end of its line, so the c after the newline is pattern text again.
TEST(RegexDialect, VerboseMode) {
  // A group name is not such a place: the space in "(?P< a>b)" belongs to the name and makes it
  // invalid.
  check({
      {"(?x) a b # comment\n c", "OK -"},
      {R"((?x)\ \#)", "OK -"},
      {"(?x)( ?: a )", "OK -"},
      {"(?x)a{ 2 }", "OK -"},
      {R"((?x)\x{ 41 }\p{ L })", "OK -"},
      {"(?x)[ a - z ]", "OK -"},
      {"(?x)(?P< a>b)", "invalid group name"},
      {"(?x:a b)c d", "OK -"},
  });
}

// Rust's `Regex` works on valid UTF-8 only: what could match part of a
// character is refused, as is Unicode data where Unicode is off.
TEST(RegexDialect, AsciiModeAndUtf8) {
  // With Unicode off, \xFF is a single byte, which can't stand alone in UTF-8, while \x7F is ASCII
  // and passes. Negated forms and the dot would take in bytes from 80 to FF and are refused for
  // that. \x{FF} names a code point instead, hence the other message. The last row has Unicode on,
  // where the same negations cover whole characters.
  check({
      {R"((?-u)\w\d\s[a-z][[:alpha:]]\b)", "OK -"},
      {R"((?-u)\x7F)", "OK -"},
      {R"((?-u:\xFF))", "pattern can match invalid UTF-8"},
      {"(?-u).", "pattern can match invalid UTF-8"},
      {"(?s-u).", "pattern can match invalid UTF-8"},
      {"(?-u)[^a]", "pattern can match invalid UTF-8"},
      {"(?-u)[^[^a]]", "pattern can match invalid UTF-8"},  // each nested class on its own
      {R"((?-u)[\xFF])", "pattern can match invalid UTF-8"},
      {"(?-u)[[:^alpha:]]", "pattern can match invalid UTF-8"},
      {R"((?-u)\B)", "pattern can match invalid UTF-8"},
      {R"((?-u)\W)", "pattern can match invalid UTF-8"},
      {R"((?-u)\pL)", "Unicode not allowed here"},
      {"(?-u)é", "Unicode not allowed here"},
      {R"((?-u)\x{FF})", "Unicode not allowed here"},
      {"(?-u)[é]", "Unicode not allowed here"},
      {R"([[:^alpha:]]\W)", "OK -"},
  });
}

TEST(RegexDialect, InvalidUtf8PatternIsRefused) {
  // The byte FF occurs nowhere in valid UTF-8, so the pattern is refused for its encoding and not
  // for its syntax.
  EXPECT_EQ(compile_outcome(std::string("a\xFF")), "regex pattern is not valid UTF-8");
}

// The option turns a backslash and digits from a backreference error into a character: \141 is
// 1*64 + 4*8 + 1 = 97, the letter a. 8 isn't an octal digit, so \8 stays an error, now with the
// message for unknown escapes.
TEST(RegexDialect, OctalOption) {
  CompileOptions options;
  options.octal = true;
  auto re = Regex::compile(R"(\141\8)", options);
  // Stops the test if the pattern compiled, since the next line reads the error.
  ASSERT_FALSE(re);
  EXPECT_EQ(re.error().message, "unrecognized escape sequence");
  re = Regex::compile(R"(\141)", options);
  ASSERT_TRUE(re);
  EXPECT_TRUE(re->is_match("a"));
}

// The patterns the path compiler writes for its segments.
TEST(RegexDialect, PathCompilerPatterns) {
  // The outer parentheses are an unnamed group of their own, so the first named segment is group 2
  // and the list begins with two dashes. (?s-m) lets the dot match line breaks and ties ^ to the
  // start of the text. A group that matches nothing still claims its name, which makes the second
  // id a duplicate.
  check({
      {"((?s-m)^/users/(?P<id>[^/]+))$", "OK - - id"},
      {R"(((?s-m)^/a\.b/(?P<n>\d+)/x)$)", "OK - - n"},
      {"((?s-m)^/files/(?P<path>.*))", "OK - - path"},
      {"((?s-m)^)$", "OK - -"},
      {"((?s-m)^/(?P<id>)/(?P<id>[^/]+))$", "duplicate capture group name"},
      {"((?s-m)^/(?P<>[^/]+))$", "empty capture group names are not allowed"},
      {"((?s-m)^/(?P<user-id>[^/]+))$", "invalid group name"},
  });
}

}  // namespace
}  // namespace velmor::regex
