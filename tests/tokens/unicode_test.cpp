#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tokens/unicode.hpp"

namespace velmor::tokens::unicode {
namespace {

TEST(Unicode, IdentifierClasses) {
  for (char32_t c : {U'a', U'Z', U'\u00E9', U'\u65E5', U'\u0391', U'\U00020000'})
    EXPECT_TRUE(is_xid_start(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'_', U'0', U'\u00B7', U'\u0301', U'\u0660', U' ', U'\U0001F600', U'\u2E2F'}) {
    EXPECT_FALSE(is_xid_start(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'_', U'0', U'\u00B7', U'\u0301', U'\u0660'})
    EXPECT_TRUE(is_xid_continue(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'-', U'\u00A0', U'\U0001F600', U'\u200B'})
    EXPECT_FALSE(is_xid_continue(c)) << static_cast<uint32_t>(c);
  EXPECT_TRUE(is_ident_start(U'_'));
}

TEST(Unicode, NormalisationFormC) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const std::vector<Case> cases = {
      {"abc", "abc"},
      {"e\xCC\x81", "\xC3\xA9"},                                 // e + acute
      {"\xE2\x84\xAB", "\xC3\x85"},                              // ANGSTROM SIGN: a singleton
      {"a\xCC\x81\xCC\xA3", "\xE1\xBA\xA1\xCC\x81"},             // reordered below before above, then composed
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEA\xB0\x81"},  // Hangul L V T
      {"\xEA\xB0\x80\xE1\x86\xA8", "\xEA\xB0\x81"},              // Hangul LV + T
      {"\xE0\xA5\x98", "\xE0\xA4\x95\xE0\xA4\xBC"},              // excluded from composition
      {"\xCC\x81x", "\xCC\x81x"},                                // leading combining mark
      // A run of 18 marks, sorted stably: U+0323 and U+0316 (220) keep their
      // order before U+0301 (230); a composes with the first U+0323 only.
      {"a\xCC\x81\xCC\xA3\xCC\x96\xCC\x81\xCC\xA3\xCC\x96\xCC\x81\xCC\xA3\xCC\x96"
       "\xCC\x81\xCC\xA3\xCC\x96\xCC\x81\xCC\xA3\xCC\x96\xCC\x81\xCC\xA3\xCC\x96",
       "\xE1\xBA\xA1\xCC\x96\xCC\xA3\xCC\x96\xCC\xA3\xCC\x96\xCC\xA3\xCC\x96\xCC\xA3\xCC\x96"
       "\xCC\xA3\xCC\x96\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_nfc(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace velmor::tokens::unicode
