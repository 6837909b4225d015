// UTF-8: each decoding form, validation and encoding agree on which bytes
// are well-formed (the edges: the shortest and longest forms, overlong
// forms, surrogates, U+10FFFF and past it, truncated and broken sequences).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/utf8.hpp"

namespace velmor::utf8 {
namespace {

// Checks the UTF-8 functions against tables of byte strings, each row giving the expected result,
// so that a new edge case is one more row. One table holds single sequences and runs them through
// decoding, validation and encoding; the others look for the first bad byte in longer text and
// decode backwards from an offset. Failure messages show the bytes as hex pairs, such as "C3 A9 ",
// because broken sequences would not print.
std::string hex(std::string_view bytes) {
  std::string out;
  // Unsigned, so that 0xC3 shifts to index 12; a signed char would give a negative index.
  for (unsigned char b : bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out;
}

TEST(Utf8, EveryFormAgreesOnWhatIsWellFormed) {
  struct Case {
    std::string_view bytes;
    size_t length;  // of the sequence at 0; 0: not well-formed
    char32_t code;
  };
  // The NUL row states its length, because a view made from the bare literal would stop at the NUL
  // and be empty.
  const Case cases[] = {
      {"a", 1, U'a'},
      {std::string_view("\0", 1), 1, 0},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xC3\xA9", 2, 0xE9},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xED\xA0\x80", 0, 0},  // surrogates
      {"\xED\xBF\xBF", 0, 0},
      {"\xC0\x80", 0, 0},  // overlong
      {"\xC1\xBF", 0, 0},
      {"\xE0\x80\xAF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xC3", 0, 0},  // truncated
      {"\xE2\x82", 0, 0},
      {"\xF0\x9F\x98", 0, 0},
      {"\x80", 0, 0},  // continuation byte
      {"\xBF\x80", 0, 0},
      {"\xC3\x28", 0, 0},  // broken
      {"\xE2\x28\xA1", 0, 0},
      {"\xF0\x9F\x28\x80", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string what = hex(c.bytes);
    // No row expects '?', so finding it afterwards shows that decode wrote nothing.
    char32_t code = U'?';
    EXPECT_EQ(decode(c.bytes, 0, code), c.length) << what;
    EXPECT_EQ(code, c.length != 0 ? c.code : U'?') << what;  // untouched when refused

    char32_t stepped = 0;
    // A refused sequence still advances by one byte, so a loop over broken text always moves on:
    // E2 82 gives kInvalid and a step of 1.
    EXPECT_EQ(decode_or_invalid(c.bytes, 0, stepped), c.length != 0 ? c.length : 1) << what;
    EXPECT_EQ(stepped, c.length != 0 ? c.code : kInvalid) << what;

    EXPECT_EQ(is_utf8(c.bytes), c.length == c.bytes.size()) << what;
    // With nothing invalid the result is the size. Malformed rows give 0, the start of the bad
    // sequence, even where the fault is in a later byte, as in E2 28 A1.
    EXPECT_EQ(find_invalid(c.bytes), c.length == c.bytes.size() ? c.bytes.size() : 0) << what;
    if (c.length == 0) continue;
    // Encoding must give back the same bytes: 0x20AC becomes E2 82 AC again.
    std::string encoded;
    append(encoded, c.code);
    EXPECT_EQ(encoded, c.bytes) << what;
    EXPECT_EQ(encoded_length(c.code), c.length) << what;
    EXPECT_EQ(decode_before(c.bytes, c.bytes.size()), c.code) << what;
  }
  char32_t code = U'?';
  EXPECT_EQ(decode("ab", 2, code), 0u);  // past the end
  EXPECT_EQ(code, U'?');
}

TEST(Utf8, FindsTheFirstInvalidByte) {
  struct Case {
    std::string_view text;
    size_t invalid;  // npos: none
  };
  // Offsets count bytes: in the third row 16 digits, 2 bytes of C3 A9 and the 5 of " and " put FF
  // at 23.
  const Case cases[] = {
      {"", std::string_view::npos},
      {"plain ascii text, long enough for the fast path", std::string_view::npos},
      {"0123456789abcdef\xC3\xA9 and \xFF", 23},
      {"abcdefgh\x80", 8},                                           // just after a word of ASCII
      {"abcdefg\xE2\x82\xAC xyz and more", std::string_view::npos},  // a sequence across words
      {"abcdefg\xE2\x82", 7},                                        // truncated at the end
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xED\xA0\x80", 8},
  };
  for (const Case& c : cases) {
    // The table's npos stands for the size, which find_invalid returns for well-formed text.
    const size_t expected = c.invalid == std::string_view::npos ? c.text.size() : c.invalid;
    EXPECT_EQ(find_invalid(c.text), expected) << hex(c.text);
    EXPECT_EQ(is_utf8(c.text), c.invalid == std::string_view::npos) << hex(c.text);
  }
}

TEST(Utf8, DecodeBeforeReadsOnlyAWholeSequenceEndingThere) {
  // The sequences end at offsets 1, 3, 6 and 10, and five stray continuation bytes follow, up to
  // 15.
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\x80\x80\x80\x80";
  struct Case {
    // The end of the sequence, exclusive: 3 reads C3 A9, while 2 would cut it after C3.
    size_t at;
    char32_t code;
  };
  // At 11 the last four bytes are all continuation bytes, so the valid sequence ending at 10 must
  // not be returned.
  const Case cases[] = {
      {1, U'a'},     {2, kInvalid}, {3, 0xE9},      {4, kInvalid},  {5, kInvalid}, {6, 0x20AC},
      {9, kInvalid}, {10, 0x1F600}, {11, kInvalid}, {15, kInvalid},  // a run of continuation bytes ends no sequence
  };
  for (const Case& c : cases) EXPECT_EQ(decode_before(text, c.at), c.code) << c.at;
}

}  // namespace
}  // namespace velmor::utf8
