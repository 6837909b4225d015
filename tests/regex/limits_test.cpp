// Hostile patterns fail with a message instead of exhausting the stack,
// memory or time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/regex/regex.hpp"

namespace velmor::regex {
namespace {

std::string compile_error(const std::string& pattern, const CompileOptions& options = {}) {
  CompileError error;
  velmor::Opt<Regex> re = Regex::compile(pattern, options, error);
  return re ? "OK" : error.message;
}

TEST(RegexLimits, NestingLimitCountsGroupsClassesAndRepetitions) {
  const std::string nest = "exceed the maximum number of nested parentheses/brackets (250)";
  EXPECT_EQ(compile_error(std::string(250, '(') + "a" + std::string(250, ')')), "OK");
  EXPECT_EQ(compile_error(std::string(251, '(') + "a" + std::string(251, ')')), nest);
  // A concatenation inside the innermost group is one level more.
  EXPECT_EQ(compile_error(std::string(250, '(') + "ab" + std::string(250, ')')), nest);
  EXPECT_EQ(compile_error(std::string(250, '[') + "a" + std::string(250, ']')), "OK");
  EXPECT_EQ(compile_error(std::string(251, '[') + "a" + std::string(251, ']')), nest);
  EXPECT_EQ(compile_error("a" + std::string(250, '*')), "OK");
  EXPECT_EQ(compile_error("a" + std::string(251, '*')), nest);
  CompileOptions low;
  low.nest_limit = 3;
  EXPECT_EQ(compile_error("((a))", low), "OK");
  EXPECT_EQ(compile_error("(((ab)))", low), "exceed the maximum number of nested parentheses/brackets (3)");
}

TEST(RegexLimits, DeepNestingIsAnErrorNotACrash) {
  const std::string nest = "exceed the maximum number of nested parentheses/brackets (250)";
  EXPECT_EQ(compile_error(std::string(100000, '(') + std::string(100000, ')')), nest);
  EXPECT_EQ(compile_error(std::string(100000, '[') + "a" + std::string(100000, ']')), nest);
  EXPECT_EQ(compile_error("a" + std::string(100000, '+')), nest);
  // Syntax errors are reported before the nesting.
  EXPECT_EQ(compile_error(std::string(100000, '(')), "unclosed group");
  EXPECT_EQ(compile_error(std::string(100000, '[')), "unclosed character class");
}

TEST(RegexLimits, HugeProgramsFailQuickly) {
  const std::string size = "Compiled regex exceeds size limit of 10485760 bytes.";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(compile_error(R"((\pL{100}){100})"), size);
  EXPECT_EQ(compile_error("a{1000}{1000}{1000}"), size);
  EXPECT_EQ(compile_error("(?:){4294967295}"), size);
  EXPECT_EQ(compile_error(R"(\w{1000})"), size);
  EXPECT_EQ(compile_error("((a{100000}){100000}){100000}"), size);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Ordinary patterns are far from the limit.
  EXPECT_EQ(compile_error(R"(\pL{100})"), "OK");
  EXPECT_EQ(compile_error(R"([^/]{1,1000})"), "OK");
  EXPECT_EQ(compile_error("a{100000}"), "OK");
  CompileOptions small;
  small.size_limit = 1000;
  EXPECT_EQ(compile_error(R"(\w)", small), "Compiled regex exceeds size limit of 1000 bytes.");
}

TEST(RegexLimits, MatchingIsLinear) {
  CompileError error;
  velmor::Opt<Regex> re = Regex::compile("(a*)*b", error);
  ASSERT_TRUE(re);
  std::string text(20000, 'a');
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(re->is_match(text));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace velmor::regex
