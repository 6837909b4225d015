#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "router/src/resource.hpp"

namespace velmor::router {
namespace {

using Captures = std::vector<std::pair<std::string, std::string>>;

struct MatchCase {
  std::string_view pattern;
  std::string_view path;
  bool matches;
  Captures captures;
};

TEST(ResourceDef, MatchesPathsAndCapturesByName) {
  const MatchCase cases[] = {
      // Plain patterns compare the text exactly.
      {"/about", "/about", true, {}},
      {"/about", "/about/", false, {}},
      {"/about", "/About", false, {}},
      {"", "", true, {}},
      // Default segments: one or more characters other than "/", anchored
      // at both ends.
      {"/users/{id}", "/users/42", true, {{"id", "42"}}},
      {"/users/{id}", "/users/", false, {}},
      {"/users/{id}", "/users/42/", false, {}},
      {"/users/{id}", "/users/42/x", false, {}},
      {"/users/{id}", "x/users/42", false, {}},
      {"/users/{id}", "/users/42\n", true, {{"id", "42\n"}}},  // a line break is not "/"
      {"/users/{id}", "/users/a\nb", true, {{"id", "a\nb"}}},
      {"/{a}-{b}", "/x-y-z", true, {{"a", "x-y"}, {"b", "z"}}},
      {"/a.b/{n}", "/aXb/1", false, {}},  // constant text is literal
      {"/a.b/{n}", "/a.b/1", true, {{"n", "1"}}},
      // Custom bodies, with "." matching a line break under (?s).
      {"/x/{p:.+}", "/x/a\nb/c", true, {{"p", "a\nb/c"}}},
      {"/{n:\\d+}", "/123", true, {{"n", "123"}}},
      {"/{n:\\d+}", "/12a", false, {}},
      // (?-m): "^" and "$" hold only at the ends of the whole path.
      {"/{n:\\d+}", "/12\n", false, {}},
      {"/{n:\\d+}", "x\n/12", false, {}},
      {"/{n:\\d+}", "/12\n/34", false, {}},
      {"/{v:(?i)abc}", "/aBC", true, {{"v", "aBC"}}},
      {"/{x:(?P<inner>\\d+)-\\d+}", "/12-34", true, {{"x", "12-34"}, {"inner", "12"}}},
      {"/{x:a|(?P<y>b)}", "/a", true, {{"x", "a"}}},  // y took no part
      {"/{x:a|(?P<y>b)}", "/b", true, {{"x", "b"}, {"y", "b"}}},
      {"/{id:}", "/", true, {{"id", ""}}},
      // Tails take the rest, "/" included, and may be empty.
      {"/files/{path}*", "/files/a/b/c.txt", true, {{"path", "a/b/c.txt"}}},
      {"/files/{path}*", "/files/", true, {{"path", ""}}},
      {"/files/{path}*", "/files", false, {}},
      {"/files/{path}*", "/files/a\nb", true, {{"path", "a\nb"}}},
      // Unicode in constant text, segments and classes.
      {"/café/{id}", "/café/é", true, {{"id", "é"}}},
      {"/{name:\\p{L}+}", "/héllo", true, {{"name", "héllo"}}},
      {"/{name:\\p{L}+}", "/日本語", true, {{"name", "日本語"}}},
      {"/{name:\\p{L}+}", "/h3llo", false, {}},
      {"/{c:.}", "/😀", true, {{"c", "😀"}}},
      {"/{w:\\w+}", "/naïve_1", true, {{"w", "naïve_1"}}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("pattern `" + std::string(c.pattern) + "` path `" + std::string(c.path) + "`");
    auto built = ResourceDef::new_(std::string(c.pattern));
    ASSERT_TRUE(built.ok()) << built.error().message;
    const ResourceDef& def = *built;
    velmor::Opt<PathMatch> found = def.match_path(c.path);
    ASSERT_EQ(found.has_value(), c.matches);
    if (!found) continue;
    Captures got;
    for (const auto& [name, value] : found->captures) got.emplace_back(name, value);
    EXPECT_EQ(got, c.captures);
  }
}

}  // namespace
}  // namespace velmor::router
