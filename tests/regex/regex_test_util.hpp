// Helpers shared by the regex tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/regex/regex.hpp"

namespace velmor::regex::testing {

// check() answers as compiling does, with the same message: the macros
// check their patterns with it, and the router compiles them.
inline void expect_check_agrees(std::string_view pattern, const CompileOptions& options,
                                const Result<Regex, CompileError>& compiled) {
  auto checked = check(pattern, options);
  ASSERT_EQ(checked.ok(), compiled.ok()) << pattern;
  if (!compiled.ok()) {
    EXPECT_EQ(checked.error().message, compiled.error().message) << pattern;
  }
}

// "OK" followed by the group names ("-" for an unnamed group), or the
// compile error's message.
inline std::string compile_outcome(std::string_view pattern) {
  auto re = Regex::compile(pattern);
  expect_check_agrees(pattern, {}, re);
  if (!re) return re.error().message;
  std::string out = "OK";
  for (const GroupInfo& g : re->groups()) out += " " + (g.name ? *g.name : std::string("-"));
  return out;
}

// The spans of a search as "b-e" per group ("_" when unset), or "none".
inline std::string search_outcome(std::string_view pattern, std::string_view text) {
  auto re = Regex::compile(pattern);
  if (!re) return "error: " + re.error().message;
  velmor::Opt<Captures> caps = re->captures(text);
  if (!caps) return "none";
  std::string out;
  for (const auto& g : caps->groups) {
    if (!out.empty()) out += " ";
    out += g ? std::to_string(g->begin) + "-" + std::to_string(g->end) : "_";
  }
  return out;
}

}  // namespace velmor::regex::testing
