// Spot checks of the generated Unicode data through the classes that use it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/regex/char_class.hpp"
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
      // Unicode 16.0: a script, its digits, an age and a property of its own.
      {R"(\p{Garay})", "\U00010D50", true},
      {R"(\d)", "\U00010D40", true},
      {R"(\p{age=16.0})", "\U00010D50", true},
      {R"(\p{age=15.1})", "\U00010D50", false},
      {R"(\p{Modifier_Combining_Mark})", "\u0654", true},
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
    auto re = Regex::compile(std::string("^") + c.cls + "$");
    ASSERT_TRUE(re) << c.cls << ": " << re.error().message;
    EXPECT_EQ(re->is_match(c.text), c.member) << c.cls << " on " << c.text;
  }
}

// The range table is strings of packed bytes, in chunks: every set (those
// across the end of a chunk too) must decode to ordered, disjoint,
// non-adjacent ranges of scalar values.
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
  const std::pair<uint32_t, bool> word[] = {{'/', false},    {'0', true},     {'9', true}, {':', false},
                                            {'Z', true},     {'[', false},    {'_', true}, {0x10FFFF, false},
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
                                         {"(?i)^\u0434$", "\u1C81"},
                                         {"(?i)^\u0264$", "\uA7CB"},             // new in Unicode 16.0
                                         {"(?i)^\U00010D50$", "\U00010D70"}}) {  // Garay, 16.0
    auto re = Regex::compile(f.pattern);
    ASSERT_TRUE(re) << re.error().message;
    EXPECT_TRUE(re->is_match(f.text)) << f.pattern;
  }
  // Full case folding would add "ss"; simple folding does not.
  EXPECT_FALSE(Regex::compile("(?i)^\u00DF$")->is_match("ss"));
}

std::string ranges_of(const CharClass& cls) {
  std::string out;
  for (const ClassRange& r : cls.ranges()) out += std::to_string(r.lo) + "-" + std::to_string(r.hi) + " ";
  return out;
}

CharClass folded(uint32_t lo, uint32_t hi) {
  CharClass cls;
  cls.add(lo, hi);
  cls.case_fold_unicode();
  return cls;
}

// The folding table is runs of code points; a range that starts or ends
// inside a run, or covers only half of a pair of neighbours, must fold to
// what its members fold to one by one.
TEST(RegexUnicode, FoldingARangeFoldsEachMember) {
  Vec<ClassRange> ranges = {
      {'B', 'y'},       {0xBF, 0xE0},     {0x100, 0x17F},     {0x101, 0x17E},     {0x130, 0x131},    {0x178, 0x17F},
      {0x390, 0x3D5},   {0x3C2, 0x3C2},   {0x1C80, 0x1C88},   {0x1E9B, 0x1E9E},   {0x2126, 0x212B},  {0x13A0, 0x13F5},
      {0xAB70, 0xABBF}, {0xA7C0, 0xA7DC}, {0x10400, 0x1044F}, {0x10D50, 0x10D85}, {0x1E900, 0x1E943}};
  uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {  // and ranges here and there among the cased blocks
    seed = seed * 1103515245 + 12345;
    uint32_t lo = (seed >> 8) % 0x2200;
    if (i % 3 == 0) lo += 0xA600;
    if (i % 7 == 0) lo += 0x10000;
    ranges.push_back({lo, lo + (seed >> 4) % 70});
  }
  for (const ClassRange& r : ranges) {
    CharClass each;
    for (uint32_t c = r.lo; c <= r.hi; ++c) each.add_all(folded(c, c));
    EXPECT_EQ(ranges_of(folded(r.lo, r.hi)), ranges_of(each)) << r.lo << "-" << r.hi;
  }
}

// Every member of an orbit folds to the whole orbit, of two to four members.
TEST(RegexUnicode, FoldingGivesWholeOrbits) {
  size_t members = 0;
  for (size_t i = 0; i < unicode::kCaseFoldRunsCount; ++i) {
    const unicode::FoldRun& run = unicode::kCaseFoldRuns[i];
    if (i > 0) {
      ASSERT_GT(run.lo, unicode::kCaseFoldRuns[i - 1].hi);
    }
    for (uint32_t c = run.lo; c <= run.hi; ++c, ++members) {
      CharClass orbit = folded(c, c);
      ASSERT_TRUE(orbit.contains(c)) << c;
      size_t size = 0;
      for (const ClassRange& r : orbit.ranges()) size += r.hi - r.lo + 1;
      EXPECT_GE(size, 2u) << c;
      EXPECT_LE(size, 4u) << c;
      for (const ClassRange& r : orbit.ranges()) {
        for (uint32_t d = r.lo; d <= r.hi; ++d) EXPECT_EQ(ranges_of(folded(d, d)), ranges_of(orbit)) << c << " " << d;
      }
    }
  }
  EXPECT_GT(members, 2900u);
}

// The tables say which version they are of: its age is the last one.
TEST(RegexUnicode, VersionIsTheLatestAge) {
  std::string version = unicode::kUnicodeVersion;
  std::string age = "V" + version.substr(0, version.rfind('.'));
  for (char& c : age) c = c == '.' ? '_' : c;
  ASSERT_GT(unicode::kAgesCount, 0u);
  const unicode::NamedSet* latest = &unicode::kAges[0];
  for (size_t i = 1; i < unicode::kAgesCount; ++i) {
    if (unicode::kAges[i].end - unicode::kAges[i].begin > latest->end - latest->begin) latest = &unicode::kAges[i];
  }
  EXPECT_EQ(latest->name, age);
}

}  // namespace
}  // namespace velmor::regex
