// Unicode data for the regex engine, generated from the Unicode Character
// Database by gen_unicode_tables.py (see unicode_tables.cpp for the version).
//
// Every set is a slice of the range table: sorted, disjoint, non-adjacent
// inclusive ranges of scalar values. Names in the alias tables are normalised as
// property lookups normalise them, and every table is sorted by its key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor::regex::unicode {

struct CodeRange {
  uint32_t lo;
  uint32_t hi;
};

struct RangeSlice {
  uint32_t begin;  // index into the range table
  uint32_t end;
};

struct NamedSet {
  const char* name;  // canonical name
  uint32_t begin;
  uint32_t end;
};

struct Alias {
  const char* normalized;
  const char* canonical;
};

// Simple case folding over the code points [lo, hi], which fold alike: each
// has the other members of its orbit (the code points of its simple case
// folding) at the offsets `delta` from it (0: none). An `alternating` run
// is orbits of two neighbours instead: (lo, lo + 1), (lo + 2, lo + 3), ...
struct FoldRun {
  uint32_t lo;
  uint32_t hi;
  int32_t delta[3];
  bool alternating;
};

extern const char kUnicodeVersion[];  // of the data, e.g. "16.0.0"

// The range table: kRangeCount ranges of six bytes each, `lo` then `hi`,
// three bytes little-endian each, in chunks of kRangesPerChunk ranges, one
// string literal each (compilers limit the length of a literal to 64 KiB).
// Read it with range_at().
inline constexpr uint32_t kRangesPerChunk = 10000;
extern const char* const kRangeChunks[];
extern const uint32_t kRangeCount;

inline CodeRange range_at(uint32_t index) {
  const unsigned char* b =
      reinterpret_cast<const unsigned char*>(kRangeChunks[index / kRangesPerChunk]) + 6 * (index % kRangesPerChunk);
  return CodeRange{b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16,
                   b[3] | uint32_t{b[4]} << 8 | uint32_t{b[5]} << 16};
}

extern const NamedSet kGeneralCategories[];
extern const size_t kGeneralCategoriesCount;
extern const NamedSet kScripts[];
extern const size_t kScriptsCount;
extern const NamedSet kScriptExtensions[];
extern const size_t kScriptExtensionsCount;
extern const NamedSet kBinaryProperties[];
extern const size_t kBinaryPropertiesCount;
extern const NamedSet kAges[];  // cumulative: everything assigned up to that version
extern const size_t kAgesCount;
extern const NamedSet kGraphemeClusterBreaks[];
extern const size_t kGraphemeClusterBreaksCount;
extern const NamedSet kWordBreaks[];
extern const size_t kWordBreaksCount;
extern const NamedSet kSentenceBreaks[];
extern const size_t kSentenceBreaksCount;

extern const RangeSlice kPerlWord;   // \w
extern const RangeSlice kPerlSpace;  // \s
extern const RangeSlice kPerlDigit;  // \d

extern const Alias kPropertyNames[];  // every property alias -> canonical property name
extern const size_t kPropertyNamesCount;
extern const Alias kGeneralCategoryValues[];
extern const size_t kGeneralCategoryValuesCount;
extern const Alias kScriptValues[];
extern const size_t kScriptValuesCount;
extern const Alias kAgeValues[];
extern const size_t kAgeValuesCount;
extern const Alias kGraphemeClusterBreakValues[];
extern const size_t kGraphemeClusterBreakValuesCount;
extern const Alias kWordBreakValues[];
extern const size_t kWordBreakValuesCount;
extern const Alias kSentenceBreakValues[];
extern const size_t kSentenceBreakValuesCount;

extern const FoldRun kCaseFoldRuns[];  // sorted, disjoint
extern const size_t kCaseFoldRunsCount;

}  // namespace velmor::regex::unicode
