// Searches: leftmost-first matches and group spans (byte offsets), as
// Rust's `regex` crate reports them from `captures`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/regex/regex_test_util.hpp"

namespace velmor::regex {
namespace {

using testing::search_outcome;

struct Case {
  const char* pattern;
  const char* text;
  const char* spans;  // group spans, or "none"
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(search_outcome(c.pattern, c.text), c.spans) << "pattern: " << c.pattern << "  text: " << c.text;
  }
}

TEST(RegexMatch, PathPatterns) {
  check({
      {"((?s-m)^/users/(?P<id>[^/]+))$", "/users/42", "0-9 0-9 7-9"},
      {"((?s-m)^/users/(?P<id>[^/]+))$", "/users/42/x", "none"},
      {"((?s-m)^/users/(?P<id>[^/]+))$", "/users/", "none"},
      {"((?s-m)^/users/(?P<id>[^/]+))$", "x/users/42", "none"},
      {"((?s-m)^/files/(?P<path>.*))", "/files/a/b\nc", "0-12 0-12 7-12"},
      {"((?s-m)^/files/(?P<path>.*))", "/files/", "0-7 0-7 7-7"},
      {R"(((?s-m)^/a\.b/(?P<n>\d+)/x)$)", "/a.b/123/x", "0-10 0-10 5-8"},
      {R"(((?s-m)^/a\.b/(?P<n>\d+)/x)$)", "/aXb/123/x", "none"},
      {"((?s-m)^(?P<a>[^/]+)(?P<b>[^/]+))$", "abc", "0-3 0-3 0-2 2-3"},
      {"((?s-m)^/(?P<id>[^/]+))$", "/é", "0-3 0-3 1-3"},
      // $ without m is the very end, also before a final line break.
      {"((?s-m)^/(?P<id>[^/]+))$", "/a\n", "0-3 0-3 1-3"},
      {"(?-s)a$", "a\n", "none"},
  });
}

TEST(RegexMatch, LeftmostFirst) {
  check({
      {"a+", "xaaay", "1-4"},
      {"a|ab", "ab", "0-1"},
      {"ab|a", "ab", "0-2"},
      {"(a|ab)(c|bcd)(d*)", "abcd", "0-4 0-1 1-4 4-4"},
      // Every alternative, nested or not, goes on to what follows.
      {"(?:ab|c|(?:f|gh)i|)z", "xghiz", "1-5"},
      {"(?:ab|c|(?:f|gh)i|)z", "xabz", "1-4"},
      {"(?:ab|c|(?:f|gh)i|)z", "xfiz", "1-4"},
      {"(?:ab|c|(?:f|gh)i|)(z)", "xiz", "2-3 2-3"},
      {"a*?", "aaa", "0-0"},
      {"a+?", "aaa", "0-1"},
      {"a{2,4}", "aaaaa", "0-4"},
      {"a{2,4}?", "aaaaa", "0-2"},
      {"(?U)a+", "aaa", "0-1"},
      {"(?U)a+?", "aaa", "0-3"},
      {"a{2}", "aaa", "0-2"},
      {"a{2,}", "aaaa", "0-4"},
      {"", "abc", "0-0"},
      {"x*", "abc", "0-0"},
      {"b*", "abbb", "0-0"},
      {"(a)|b", "b", "0-1 _"},
      {"(a)*", "aaa", "0-3 2-3"},
      {"(a*)*", "b", "0-0 0-0"},
      {"(a*)+", "b", "0-0 0-0"},
      {R"((?:a??)*)", "aa", "0-0"},
      {"[a&&b]", "ab", "none"},
  });
}

TEST(RegexMatch, AnchorsAndLines) {
  check({
      {"^a", "ba", "none"},
      {"(?m)^a", "b\na", "2-3"},
      {"(?m)a$", "a\nb", "0-1"},
      {"(?m)^", "\n", "0-0"},
      {R"((?m)\Aa)", "b\na", "none"},
      {R"((?m)a\z)", "a\nb", "none"},
      {"(?s).+", "a\nb", "0-3"},
      {".+", "a\nb", "0-1"},
      {"(?mR)^b$", "a\r\nb\r\n", "3-4"},
      {"(?mR)a$", "a\r", "0-1"},
      {"(?R).+", "ab\rc", "0-2"},
      {"(?m)a$", "a\r\n", "none"},
      {"(?mR)$", "\r\n", "0-0"},
  });
}

TEST(RegexMatch, WordBoundaries) {
  check({
      {R"(\bfoo\b)", "a foo b", "2-5"},
      {R"(\bfoo\b)", "afoo", "none"},
      {R"(\Boo\B)", "foox", "1-3"},
      {R"(\bé)", " é", "1-3"},  // Unicode word characters
      {R"((?-u:\b)é)", " é", "none"},
      {R"(\b{start}\w+)", "  ab", "2-4"},
      {R"(\w+\b{end})", "ab  ", "0-2"},
      {R"(\<a)", "ba a", "3-4"},
      {R"(a\>)", "ab a", "3-4"},
      {R"(\b{start-half}a)", "-a", "1-2"},
      {R"(a\b{end-half})", "ab a-", "3-4"},
  });
}

TEST(RegexMatch, CaseInsensitive) {
  check({
      {"(?i)abc", "xABC", "1-4"},
      {"(?i)k", "\u212A", "0-3"},  // KELVIN SIGN folds with k
      {"(?i)Δ+", "ΔδΔ", "0-6"},
      {"(?i-u)k", "\u212A", "none"},
      {"(?i)[a-c]+", "ABCd", "0-3"},
      {"(?i)[^k]", "K", "none"},
      {"(?i)\\p{Lu}", "a", "0-1"},
      {"a(?i)b|c", "C", "0-1"},  // flags last to the end of the group
      {"(a(?i)b)c", "aBC", "none"},
      {"(?i:a)a", "Aa", "0-2"},
      {"(?i:a)a", "AA", "none"},
      {"(?i)[a\\p{Greek}]", "A", "0-1"},  // a literal folded with a set folded before
      {"(?i)[^[^k]]", "\u212A", "0-3"},
      {"(?i)[[a-z]&&[^k]]", "\u212A", "none"},
  });
}

TEST(RegexMatch, Classes) {
  check({
      {R"(\d+)", "x١٢٣", "1-7"},  // Arabic-Indic digits are \d
      {R"((?-u)\d+)", "x١٢٣9", "7-8"},
      {R"(\w+)", "--héllo--", "2-8"},
      {R"(\s)", "a\u3000b", "1-4"},
      {R"([\p{Greek}\d]+)", "aβ1γ-", "1-6"},
      {R"([\pL--\p{Greek}]+)", "βab", "2-4"},
      {"[^a]", "aé", "1-3"},
      {"[[:^alpha:]]", "aé", "1-3"},  // negated ASCII classes take every other character
      {"[a-g~~b-h]+", "xahb", "1-3"},
      {"[0-9--4]+", "34", "0-1"},
      {"[^[^a]]", "ba", "1-2"},  // nested negations cancel in pairs
      {"[^[^[^a]]]", "ab", "1-2"},
      {R"(\pN)", "Ⅷ", "0-3"},
      {R"([\x{1F600}-\x{1F64F}])", "a😀", "1-5"},
  });
}

TEST(RegexMatch, InvalidUtf8TextIsNotAChar) {
  check({
      {".", std::string("\xFF").c_str(), "none"},
      {"a",
       std::string("\xFF"
                   "a")
           .c_str(),
       "1-2"},
  });
}

TEST(RegexMatch, CopiesShareTheProgram) {
  auto re = Regex::compile("(?P<x>a+)");
  ASSERT_TRUE(re);
  Regex copy = *re;
  Regex moved = std::move(*re);
  EXPECT_EQ(copy.pattern(), "(?P<x>a+)");
  ASSERT_EQ(copy.groups().size(), 2u);
  ASSERT_TRUE(copy.groups()[1].name);
  EXPECT_EQ(*copy.groups()[1].name, "x");
  EXPECT_TRUE(copy.is_match("baa"));
  EXPECT_FALSE(moved.is_match("b"));
}

}  // namespace
}  // namespace velmor::regex
