// Spot checks of the generated Unicode data through the classes that use it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/regex/regex.hpp"
#include "platform/regex/unicode.hpp"
#include "platform/regex/unicode_tables.hpp"

namespace velmor::regex {
namespace {

struct Case {
  const char* cls;
  const char* text;  // one character
  bool member;
};

TEST(RegexUnicode, ClassMembership) {
  const std::vector<Case> cases = {
      {R"(\p{Greek})", "Ω", true},
      {R"(\p{Greek})", "a", false},
      {R"(\p{Latin})", "ß", true},
      {R"(\p{Han})", "漢", true},
      {R"(\p{Cyrillic})", "ж", true},
      {R"(\p{sc=Arabic})", "،", false},  // ARABIC COMMA is Common ...
      {R"(\p{scx=Arabic})", "،", true},  // ... with Arabic among its extensions
      {R"(\p{sc=Arabic})", "٣", true},
      {R"(\p{Lu})", "Ä", true},
      {R"(\p{Lu})", "ä", false},
      {R"(\p{Ll})", "ä", true},
      {R"(\p{Lt})", "ǅ", true},
      {R"(\p{LC})", "ǅ", true},
      {R"(\p{Nd})", "٣", true},
      {R"(\p{Nl})", "Ⅷ", true},
      {R"(\p{No})", "½", true},
      {R"(\p{Zs})", "\u00A0", true},
      {R"(\p{Sc})", "€", true},
      {R"(\p{sc})", "€", true},  // "sc" alone is the general category
      {R"(\p{Cn})", "\u0378", true},
      {R"(\p{Assigned})", "\u0378", false},
      {R"(\p{Any})", "\U0010FFFF", true},
      {R"(\p{ASCII})", "é", false},
      {R"(\p{Alphabetic})", "ا", true},
      {R"(\p{White_Space})", "\u2028", true},
      {R"(\p{Emoji})", "😀", true},
      {R"(\p{Emoji_Presentation})", "#", false},
      {R"(\p{Extended_Pictographic})", "©", true},
      {R"(\p{Math})", "∑", true},
      {R"(\p{age=6.1})", "😀", true},  // ages are cumulative
      {R"(\p{age=6.0})", "😀", false},
      {R"(\p{age=6.0})", "😁", true},
      {R"(\p{age=15.0})", "\U0001FA75", true},
      {R"(\p{gcb=Regional_Indicator})", "🇦", true},
      {R"(\p{wb=Katakana})", "カ", true},
      {R"(\p{sb=ATerm})", ".", true},
      {R"(\w)", "_", true},
      {R"(\w)", "\u200D", true},  // Join_Control
      {R"(\w)", "\u0301", true},  // a mark
      {R"(\w)", "-", false},
      {R"(\d)", "߀", true},
      {R"(\s)", "\u0085", true},
      {R"(\W)", "é", false},
      {R"(\P{L})", "1", true},
      {R"(\p{L})", "1", false},
  };
  for (const Case& c : cases) {
    CompileError error;
    velmor::Opt<Regex> re = Regex::compile(std::string("^") + c.cls + "$", error);
    ASSERT_TRUE(re) << c.cls << ": " << error.message;
    EXPECT_EQ(re->is_match(c.text), c.member) << c.cls << " on " << c.text;
  }
}

// The range table is a string of packed bytes: every set must decode to
// ordered, disjoint, non-adjacent ranges of scalar values.
TEST(RegexUnicode, RangeTableDecodesToOrderedRanges) {
  struct Table {
    const unicode::NamedSet* sets;
    size_t count;
  };
  const Table tables[] = {
      {unicode::kGeneralCategories, unicode::kGeneralCategoriesCount},
      {unicode::kScripts, unicode::kScriptsCount},
      {unicode::kScriptExtensions, unicode::kScriptExtensionsCount},
      {unicode::kBinaryProperties, unicode::kBinaryPropertiesCount},
      {unicode::kAges, unicode::kAgesCount},
      {unicode::kGraphemeClusterBreaks, unicode::kGraphemeClusterBreaksCount},
      {unicode::kWordBreaks, unicode::kWordBreaksCount},
      {unicode::kSentenceBreaks, unicode::kSentenceBreaksCount},
  };
  size_t sets = 0;
  for (const Table& table : tables) {
    for (size_t s = 0; s < table.count; ++s, ++sets) {
      const unicode::NamedSet& set = table.sets[s];
      ASSERT_LE(set.begin, set.end) << set.name;
      ASSERT_LE(set.end, unicode::kRangeCount) << set.name;
      for (uint32_t i = set.begin; i < set.end; ++i) {
        unicode::CodeRange r = unicode::range_at(i);
        ASSERT_LE(r.lo, r.hi) << set.name;
        ASSERT_LE(r.hi, 0x10FFFFu) << set.name;
        if (i > set.begin) {
          ASSERT_GT(r.lo, unicode::range_at(i - 1).hi + 1) << set.name;
        }
      }
    }
  }
  EXPECT_GT(sets, 300u);
  // Lookups at the edges of the ranges (U+0030..U+0039 are digits, the
  // byte values of the packed table's own digits included).
  const std::pair<uint32_t, bool> word[] = {{'/', false}, {'0', true}, {'9', true}, {':', false},
                                            {'Z', true},  {'[', false}, {'_', true}, {0x10FFFF, false},
                                            {0x3134A, true}, {0x3134B, false}};
  for (const auto& [c, member] : word) EXPECT_EQ(unicode::is_word_char(c), member) << c;
}

TEST(RegexUnicode, SimpleCaseFoldingOrbits) {
  struct Fold {
    const char* pattern;
    const char* text;
  };
  // Each text is in the simple case folding orbit of the pattern.
  for (const Fold& f : std::vector<Fold>{{"(?i)^k$", "\u212A"},
                                        {"(?i)^s$", "\u017F"},
                                        {"(?i)^\u03B8$", "\u03D1"},
                                        {"(?i)^\u03B8$", "\u03F4"},
                                        {"(?i)^\u00DF$", "\u1E9E"},
                                        {"(?i)^[a-z]$", "\u212A"},
                                        {"(?i)^\u0434$", "\u1C81"}}) {
    CompileError error;
    velmor::Opt<Regex> re = Regex::compile(f.pattern, error);
    ASSERT_TRUE(re) << error.message;
    EXPECT_TRUE(re->is_match(f.text)) << f.pattern;
  }
  CompileError error;
  // Full case folding would add "ss"; simple folding does not.
  EXPECT_FALSE(Regex::compile("(?i)^\u00DF$", error)->is_match("ss"));
}

}  // namespace
}  // namespace velmor::regex
