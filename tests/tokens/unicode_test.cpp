#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tokens/unicode.hpp"

namespace velmor::tokens::unicode {
namespace {

TEST(Unicode, DecodesOnlyWellFormedUtf8) {
  struct Case {
    std::string_view bytes;
    size_t length;  // 0: rejected
    char32_t code;
  };
  const std::vector<Case> cases = {
      {"a", 1, U'a'},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xC0\x80", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xC3", 0, 0},              // truncated
      {"\xE2\x82", 0, 0},
      {"\x80", 0, 0},              // continuation byte
      {"\xC3\x28", 0, 0},
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t code = 0;
    EXPECT_EQ(decode_utf8(c.bytes, 0, code), c.length) << testing::PrintToString(c.bytes);
    if (c.length != 0) {
      EXPECT_EQ(code, c.code);
    }
  }
  const std::string_view ascii = "plain ascii text, long enough for the fast path";
  EXPECT_EQ(find_invalid_utf8(ascii), ascii.size());
  EXPECT_EQ(find_invalid_utf8("0123456789abcdef\xC3\xA9 and \xFF"), 23u);
}

TEST(Unicode, IdentifierClasses) {
  for (char32_t c : {U'a', U'Z', U'\u00E9', U'\u65E5', U'\u0391', U'\U00020000'}) EXPECT_TRUE(is_xid_start(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'_', U'0', U'\u00B7', U'\u0301', U'\u0660', U' ', U'\U0001F600', U'\u2E2F'}) {
    EXPECT_FALSE(is_xid_start(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'_', U'0', U'\u00B7', U'\u0301', U'\u0660'}) EXPECT_TRUE(is_xid_continue(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'-', U'\u00A0', U'\U0001F600', U'\u200B'}) EXPECT_FALSE(is_xid_continue(c)) << static_cast<uint32_t>(c);
  EXPECT_TRUE(is_ident_start(U'_'));
}

TEST(Unicode, NormalisationFormC) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const std::vector<Case> cases = {
      {"abc", "abc"},
      {"e\xCC\x81", "\xC3\xA9"},                       // e + acute
      {"\xE2\x84\xAB", "\xC3\x85"},                    // ANGSTROM SIGN: a singleton
      {"a\xCC\x81\xCC\xA3", "\xE1\xBA\xA1\xCC\x81"},   // reordered below before above, then composed
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEA\xB0\x81"},  // Hangul L V T
      {"\xEA\xB0\x80\xE1\x86\xA8", "\xEA\xB0\x81"},    // Hangul LV + T
      {"\xE0\xA5\x98", "\xE0\xA4\x95\xE0\xA4\xBC"},    // excluded from composition
      {"\xCC\x81x", "\xCC\x81x"},                      // leading combining mark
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
