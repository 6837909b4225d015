/*
 * Resolves a property or value name to a slice of the range table in two steps: the normalised
 * name is searched in an alias table for its canonical form, and that form in a table of sets.
 * Both are binary searches and depend on tables sorted by key in byte order. A slice can then be
 * copied into a class or searched for a single code point without building one. Case variants come
 * from a separate sorted table of runs, walked in step with the ranges of a class.
 */
#include "platform/regex/unicode.hpp"

#include <string>

#include "platform/base/order.hpp"
#include "platform/regex/unicode_tables.hpp"

namespace velmor::regex::unicode {
namespace {

// Loose matching of names (UAX44-LM3 as the dialect applies it): ASCII case
// is folded; spaces, '_' and '-' are dropped, so is anything outside ASCII;
// a leading "is" is ignored.
std::string normalize(std::string_view name) {
  size_t start = 0;
  bool starts_with_is = false;
  // The prefix is tested on the raw name, before separators are dropped: `Is_Greek` becomes
  // "greek", but in `i_s` nothing is ignored.
  if (name.size() >= 2 && (name[0] == 'i' || name[0] == 'I') && (name[1] == 's' || name[1] == 'S')) {
    starts_with_is = true;
    start = 2;
  }
  std::string out;
  for (size_t i = start; i < name.size(); ++i) {
    // `char` may be signed. Without the cast, bytes from 0x80 up could turn negative and pass the
    // 0x7F test below.
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (b == ' ' || b == '_' || b == '-') continue;
    if (b >= 'A' && b <= 'Z') {
      out.push_back(static_cast<char>(b + ('a' - 'A')));
    } else if (b <= 0x7F) {
      out.push_back(static_cast<char>(b));
    }
  }
  // "isc" is the short name of ISO_Comment, not "is" + "c".
  if (starts_with_is && out == "c") out = "isc";
  return out;
}

// Returns null for an unknown key. The search only finds the first entry not less than the key, so
// equality has to be checked afterwards.
const char* find_alias(const Alias* table, size_t count, std::string_view key) {
  const Alias* end = table + count;
  const Alias* it = velmor::lower_bound(
      table, end, key, [](const Alias& a, std::string_view k) { return std::string_view(a.normalized) < k; });
  if (it != end && std::string_view(it->normalized) == key) return it->canonical;
  return nullptr;
}

// Expects the canonical spelling; nothing is normalised here.
const NamedSet* find_set(const NamedSet* table, size_t count, std::string_view name) {
  const NamedSet* end = table + count;
  const NamedSet* it = velmor::lower_bound(
      table, end, name, [](const NamedSet& s, std::string_view k) { return std::string_view(s.name) < k; });
  if (it != end && std::string_view(it->name) == name) return it;
  return nullptr;
}

// `canonical` must not be null, so callers check the alias lookup first.
Result<RangeSlice, LookupError> from_set(const NamedSet* table, size_t count, const char* canonical) {
  const NamedSet* set = find_set(table, count, canonical);
  if (set == nullptr) return LookupError::PropertyValueNotFound;  // a known value without characters
  return RangeSlice{set->begin, set->end};
}

// These three names are answered before the alias table is asked, and their sets are then looked
// up among the general categories.
const char* canonical_gencat(const std::string& norm) {
  if (norm == "any") return "Any";
  if (norm == "assigned") return "Assigned";
  if (norm == "ascii") return "ASCII";
  return find_alias(kGeneralCategoryValues, kGeneralCategoryValuesCount, norm);
}

bool in_slice(uint32_t begin, uint32_t end, uint32_t c) {
  // The first range of the slice that starts after c.
  uint32_t first = begin, count = end - begin;
  // Ranges before `first` start at or below c; those from `first + count` on start above it.
  while (count > 0) {
    uint32_t half = count / 2;
    if (range_at(first + half).lo <= c) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // Only the range just before `first` can hold c. With the ranges 0-9, A-Z, _ and a-z, '@' ends
  // at `first` 1 past the start; 0-9 stops at 0x39, below 0x40, so the answer is no. An empty
  // slice also gives no.
  return first != begin && range_at(first - 1).hi >= c;
}

bool in_named(const NamedSet* table, size_t count, const char* name, uint32_t c) {
  const NamedSet* set = find_set(table, count, name);
  return set != nullptr && in_slice(set->begin, set->end, c);
}

}  // namespace

Result<RangeSlice, LookupError> named_set(std::string_view name) {
  std::string norm = normalize(name);
  // "cf", "sc" and "lc" name general categories here, although they are
  // also short names of properties.
  if (norm != "cf" && norm != "sc" && norm != "lc") {
    // Properties are tried first, then general categories, then scripts. A name that is a known
    // property without a binary set, such as `Script`, fails here and is not tried further.
    if (const char* prop = find_alias(kPropertyNames, kPropertyNamesCount, norm)) {
      if (const NamedSet* set = find_set(kBinaryProperties, kBinaryPropertiesCount, prop)) {
        return RangeSlice{set->begin, set->end};
      }
      return LookupError::PropertyNotFound;
    }
  }
  if (const char* gc = canonical_gencat(norm)) {
    return from_set(kGeneralCategories, kGeneralCategoriesCount, gc);
  }
  if (const char* sc = find_alias(kScriptValues, kScriptValuesCount, norm)) {
    return from_set(kScripts, kScriptsCount, sc);
  }
  return LookupError::PropertyNotFound;
}

Result<RangeSlice, LookupError> property_value_set(std::string_view property, std::string_view value) {
  std::string prop_norm = normalize(property);
  std::string value_norm = normalize(value);
  // The exceptions of named_set do not apply here: before an equals sign "sc" means Script.
  const char* prop = find_alias(kPropertyNames, kPropertyNamesCount, prop_norm);
  if (prop == nullptr) return LookupError::PropertyNotFound;
  std::string_view p(prop);
  // Stays null for a property without a branch below, so a value given to a binary property is
  // reported as not found.
  const char* canonical = nullptr;
  const NamedSet* table = nullptr;
  size_t count = 0;
  if (p == "General_Category") {
    canonical = canonical_gencat(value_norm);
    table = kGeneralCategories;
    count = kGeneralCategoriesCount;
  } else if (p == "Script" || p == "Script_Extensions") {
    canonical = find_alias(kScriptValues, kScriptValuesCount, value_norm);
    // Both properties share the value names and differ only in the sets behind them.
    table = p == "Script" ? kScripts : kScriptExtensions;
    count = p == "Script" ? kScriptsCount : kScriptExtensionsCount;
  } else if (p == "Age") {
    canonical = find_alias(kAgeValues, kAgeValuesCount, value_norm);
    table = kAges;
    count = kAgesCount;
  } else if (p == "Grapheme_Cluster_Break") {
    canonical = find_alias(kGraphemeClusterBreakValues, kGraphemeClusterBreakValuesCount, value_norm);
    table = kGraphemeClusterBreaks;
    count = kGraphemeClusterBreaksCount;
  } else if (p == "Word_Break") {
    canonical = find_alias(kWordBreakValues, kWordBreakValuesCount, value_norm);
    table = kWordBreaks;
    count = kWordBreaksCount;
  } else if (p == "Sentence_Break") {
    canonical = find_alias(kSentenceBreakValues, kSentenceBreakValuesCount, value_norm);
    table = kSentenceBreaks;
    count = kSentenceBreaksCount;
  }
  if (canonical == nullptr) return LookupError::PropertyValueNotFound;
  return from_set(table, count, canonical);
}

CharClass class_of(RangeSlice set) {
  CharClass out;
  out.reserve(set.end - set.begin);
  for (uint32_t i = set.begin; i < set.end; ++i) {
    CodeRange r = range_at(i);
    out.add(r.lo, r.hi);
  }
  return out;
}

namespace {

// Whether one of `ranges` (sorted, disjoint) holds all of [a, b].
bool covered(const Vec<ClassRange>& ranges, uint32_t a, uint32_t b) {
  // Finds the first range that starts after `a`; the one before it is the only one that can hold
  // `a`. A stretch spread over two ranges counts as not covered, which costs no more than a
  // redundant range.
  auto it =
      velmor::upper_bound(ranges.begin(), ranges.end(), a, [](uint32_t v, const ClassRange& r) { return v < r.lo; });
  return it != ranges.begin() && std::prev(it)->hi >= b;
}

}  // namespace

// `out` must be a different vector from `ranges`, which is still being read while results are
// appended.
void add_case_variants(const Vec<ClassRange>& ranges, Vec<ClassRange>& out) {
  const FoldRun* end = kCaseFoldRuns + kCaseFoldRunsCount;
  const FoldRun* next = kCaseFoldRuns;  // the first run that can meet this range or a later one
  // Per range and run, the image of the range's part of the run; an image
  // the set already holds adds nothing (a set folded before adds nothing at
  // all).
  auto add = [&](uint32_t a, uint32_t b, const ClassRange& range) {
    // The cheap comparison with the current range comes first; the search runs only for an image
    // that reaches outside it.
    if ((a < range.lo || b > range.hi) && !covered(ranges, a, b)) out.push_back({a, b});
  };
  for (const ClassRange& range : ranges) {
    while (next != end && next->hi < range.lo) ++next;
    // Starts from `next` without moving it, because a run that reaches past this range may meet
    // the following one too.
    for (const FoldRun* run = next; run != end && run->lo <= range.hi; ++run) {
      uint32_t first = velmor::max(range.lo, run->lo), last = velmor::min(range.hi, run->hi);
      if (run->alternating) {
        // Widened to whole pairs: a pair starts at an even offset from run->lo.
        first -= (first - run->lo) & 1;
        // With a run from 0x100, the range 0x101 to 0x102 grows to 0x100 to 0x103, two whole
        // pairs.
        last += 1 - ((last - run->lo) & 1);
        add(first, last, range);
        continue;
      }
      for (int32_t delta : run->delta) {
        if (delta != 0) {
          // The stretch moves as a whole: 0x61 to 0x63 with a delta of -32 gives 0x41 to 0x43. The
          // sum is made in 64 bits so that a negative delta works on unsigned values.
          add(static_cast<uint32_t>(int64_t{first} + delta), static_cast<uint32_t>(int64_t{last} + delta), range);
        }
      }
    }
  }
}

bool is_word_char(uint32_t c) {
  // ASCII is answered without searching the table.
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  return in_slice(kPerlWord.begin, kPerlWord.end, c);
}

bool is_white_space(uint32_t c) { return in_slice(kPerlSpace.begin, kPerlSpace.end, c); }

// The set is looked up by its canonical name on each call; a name missing from the table would
// give false, not an error.
bool is_alphabetic(uint32_t c) { return in_named(kBinaryProperties, kBinaryPropertiesCount, "Alphabetic", c); }

bool is_numeric(uint32_t c) { return in_named(kGeneralCategories, kGeneralCategoriesCount, "Number", c); }

}  // namespace velmor::regex::unicode
