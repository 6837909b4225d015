/*
 * Compares the output of escape() with exact strings, then compiles escaped text between anchors
 * to see that it matches literally.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/regex/regex.hpp"

namespace velmor::regex {
namespace {

TEST(RegexEscape, EscapesExactlyTheMetaCharacters) {
  EXPECT_EQ(escape("/a.b/"), "/a\\.b/");
  EXPECT_EQ(escape("#$&()*+-.?[\\]^{|}~"), "\\#\\$\\&\\(\\)\\*\\+\\-\\.\\?\\[\\\\\\]\\^\\{\\|\\}\\~");
  EXPECT_EQ(escape("/é_ !\"%',/:;<=>@`"), "/é_ !\"%',/:;<=>@`");
  EXPECT_EQ(escape(""), "");
}

TEST(RegexEscape, EscapedTextMatchesItselfLiterally) {
  std::string text = "/a.b/{x}*+?()[^$]|\\#&-~ é";
  auto re = Regex::compile("^" + escape(text) + "$");
  ASSERT_TRUE(re) << re.error().message;
  EXPECT_TRUE(re->is_match(text));
  // Only the dot differs, with X in its place, so an unescaped dot would match here and fail the
  // check.
  EXPECT_FALSE(re->is_match("/aXb/{x}*+?()[^$]|\\#&-~ é"));
  // In verbose mode too: '#' and space are escaped or harmless.
  re = Regex::compile("(?x)^" + escape("a#b") + "$");
  ASSERT_TRUE(re) << re.error().message;
  EXPECT_TRUE(re->is_match("a#b"));
}

}  // namespace
}  // namespace velmor::regex
