// Hostile patterns compile, or fail with a message, instead of exhausting
// the stack or memory. How their cost grows with their length is measured
// in bench/regex.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/regex/regex.hpp"
#include "tests/regex/regex_test_util.hpp"

namespace velmor::regex {
namespace {

std::string compile_error(const std::string& pattern, const CompileOptions& options = {}) {
  auto re = Regex::compile(pattern, options);
  testing::expect_check_agrees(pattern, options, re);
  return re ? "OK" : re.error().message;
}

std::string repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Empty groups with distinct names: a count of 2 gives "(?P<n0>)(?P<n1>)", so the result has no
// duplicate name of its own.
std::string named_groups(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "(?P<n" + std::to_string(i) + ">)";
  return out;
}

TEST(RegexLimits, NestingLimitCountsGroupsClassesAndRepetitions) {
  const std::string nest = "exceed the maximum number of nested parentheses/brackets (250)";
  // A lone literal adds no level, so 250 groups around it sit exactly at the limit and one more
  // group goes past it.
  EXPECT_EQ(compile_error(std::string(250, '(') + "a" + std::string(250, ')')), "OK");
  EXPECT_EQ(compile_error(std::string(251, '(') + "a" + std::string(251, ')')), nest);
  // A concatenation inside the innermost group is one level more.
  EXPECT_EQ(compile_error(std::string(250, '(') + "ab" + std::string(250, ')')), nest);
  EXPECT_EQ(compile_error(std::string(250, '[') + "a" + std::string(250, ']')), "OK");
  EXPECT_EQ(compile_error(std::string(251, '[') + "a" + std::string(251, ']')), nest);
  // Each further star repeats the repetition before it, so 250 stars nest 250 deep without a
  // single bracket.
  EXPECT_EQ(compile_error("a" + std::string(250, '*')), "OK");
  EXPECT_EQ(compile_error("a" + std::string(251, '*')), nest);
  CompileOptions low;
  low.nest_limit = 3;
  EXPECT_EQ(compile_error("((a))", low), "OK");
  // Three groups plus the concatenation "ab" make four levels against a limit of 3, where "((a))"
  // makes only two.
  EXPECT_EQ(compile_error("(((ab)))", low), "exceed the maximum number of nested parentheses/brackets (3)");
  // However high the option, the deepest nesting honoured is 1000.
  CompileOptions high;
  high.nest_limit = 100000;
  EXPECT_EQ(compile_error(std::string(1000, '(') + std::string(1000, ')'), high), "OK");
  // The message quotes the capped 1000, not the 100000 asked for.
  EXPECT_EQ(compile_error(std::string(1001, '(') + std::string(1001, ')'), high),
            "exceed the maximum number of nested parentheses/brackets (1000)");
}

TEST(RegexLimits, DeepNestingIsAnErrorNotACrash) {
  const std::string nest = "exceed the maximum number of nested parentheses/brackets (250)";
  // At 400 times the limit, a parser that recursed once per level with no depth check could
  // overflow the stack before returning a message.
  EXPECT_EQ(compile_error(std::string(100000, '(') + std::string(100000, ')')), nest);
  EXPECT_EQ(compile_error(std::string(100000, '[') + "a" + std::string(100000, ']')), nest);
  EXPECT_EQ(compile_error("a" + std::string(100000, '+')), nest);
  // Syntax errors are reported before the nesting.
  EXPECT_EQ(compile_error(std::string(100000, '(')), "unclosed group");
  EXPECT_EQ(compile_error(std::string(100000, '[')), "unclosed character class");
}

TEST(RegexLimits, HugeProgramsAreRefused) {
  const std::string size = "Compiled regex exceeds size limit of 10485760 bytes.";
  // Nested counts multiply: 100 times 100 is 10,000 copies of the class, while the 100 copies
  // further down fit.
  EXPECT_EQ(compile_error(R"((\pL{100}){100})"), size);
  EXPECT_EQ(compile_error("a{1000}{1000}{1000}"), size);
  // The repeated group is empty, yet a count of 2^32 - 1 is still refused for size.
  EXPECT_EQ(compile_error("(?:){4294967295}"), size);
  EXPECT_EQ(compile_error(R"(\w{1000})"), size);
  // 100000 cubed is 10^15 copies, more than 32 bits can hold, so a product that wrapped could pass
  // for a small program.
  EXPECT_EQ(compile_error("((a{100000}){100000}){100000}"), size);
  // Ordinary patterns are far from the limit.
  EXPECT_EQ(compile_error(R"(\pL{100})"), "OK");
  EXPECT_EQ(compile_error(R"([^/]{1,1000})"), "OK");
  EXPECT_EQ(compile_error("a{100000}"), "OK");
  CompileOptions small;
  small.size_limit = 1000;
  EXPECT_EQ(compile_error(R"(\w)", small), "Compiled regex exceeds size limit of 1000 bytes.");
}

// The least size limit under which `pattern` compiles.
uint64_t least_size_limit(const std::string& pattern) {
  uint64_t lo = 0, hi = kDefaultSizeLimit;
  while (lo < hi) {
    CompileOptions options;
    options.size_limit = (lo + hi) / 2;
    if (Regex::compile(pattern, options)) {
      hi = options.size_limit;
    } else {
      lo = options.size_limit + 1;
    }
  }
  return lo;
}

// Literal text takes kInstSize bytes of the size limit per byte of its
// UTF-8, whatever its characters and however they are escaped: the path
// compiler leaves a pattern's static text uncompiled on this figure.
TEST(RegexLimits, LiteralTextTakesTheInstructionSizePerByte) {
  for (const std::string unit : {"a", ".", "\\", "é", "日", "😀"}) {
    SCOPED_TRACE(unit);
    const std::string text = repeat(unit, 1000);
    const uint64_t once = least_size_limit("(?s-m)^/" + escape(text) + "(?P<id>[^/]+)$");
    const uint64_t twice = least_size_limit("(?s-m)^/" + escape(text + text) + "(?P<id>[^/]+)$");
    EXPECT_EQ(twice - once, text.size() * kInstSize);
  }
}

// Long patterns of one shape repeated, each once the cause of work that
// grew with the square of the length, within the limits or just past them.
TEST(RegexLimits, LongPatternsOfOneShape) {
  const std::string size = "Compiled regex exceeds size limit of 10485760 bytes.";
  const std::string nest = "exceed the maximum number of nested parentheses/brackets (250)";
  struct Shape {
    const char* what;
    std::string pattern;
    std::string outcome;
  };
  // Where a pattern breaks both limits, nesting is the one reported: 300 stacked {1000} go past
  // 250 levels, while 100 of them stay within and fail on size. The 240 brackets are likewise kept
  // under 250.
  const std::vector<Shape> shapes = {
      {"empty alternatives", repeat("|", 160000), "OK"},
      {"alternatives", repeat("ab|", 50000) + "c", "OK"},
      {"alternatives in groups", repeat("(?:a|b|)", 20000), "OK"},
      {"named groups", named_groups(20000), "OK"},
      {"a name used twice, far apart", named_groups(20000) + "(?P<n1>)", "duplicate capture group name"},
      {"case-insensitive Unicode classes", repeat(R"((?i)\pL)", 4000), size},
      {"Unicode classes in every spelling", repeat(R"(\p{L}\p{ l }\p{letter}\p{isL})", 1000), size},
      {"case-insensitive nested classes", "(?i)" + repeat("[", 240) + R"(\pL)" + repeat("]", 240), "OK"},
      {"nested negated classes", repeat("[^", 240) + R"(\pL)" + repeat("]", 240), "OK"},
      {"class intersections", "(?i)[\\pL" + repeat("&&\\pL", 120) + "]", "OK"},
      {"nested groups of alternatives", repeat("(?:a|", 100000) + repeat(")", 100000), nest},
      {"counted repetitions of counted repetitions", "a" + repeat("{1000}", 100), size},
      {"more of them than the nesting allows", "a" + repeat("{1000}", 300), nest},
      {"counted repetitions side by side", repeat("a{1000}", 400), size},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every failing shape by its label.
  for (const Shape& s : shapes) EXPECT_EQ(compile_error(s.pattern), s.outcome) << s.what;
}

TEST(RegexLimits, NestedStarsOverALongText) {
  auto re = Regex::compile("(a*)*b");
  ASSERT_TRUE(re);
  // With no b to find, a plain backtracking search would try an exponential number of ways to
  // split the a's between the two stars, so finishing at all is part of the check.
  EXPECT_FALSE(re->is_match(std::string(20000, 'a')));
  EXPECT_TRUE(re->is_match(std::string(20000, 'a') + "b"));
}

}  // namespace
}  // namespace velmor::regex
