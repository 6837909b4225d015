#include "platform/regex/unicode.hpp"

#include <algorithm>
#include <string>

#include "platform/regex/unicode_tables.hpp"

namespace velmor::regex::unicode {
namespace {

// Loose matching of names (UAX44-LM3 as the dialect applies it): ASCII case
// is folded; spaces, '_' and '-' are dropped, so is anything outside ASCII;
// a leading "is" is ignored.
std::string normalize(std::string_view name) {
  size_t start = 0;
  bool starts_with_is = false;
  if (name.size() >= 2 && (name[0] == 'i' || name[0] == 'I') && (name[1] == 's' || name[1] == 'S')) {
    starts_with_is = true;
    start = 2;
  }
  std::string out;
  for (size_t i = start; i < name.size(); ++i) {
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

const char* find_alias(const Alias* table, size_t count, std::string_view key) {
  const Alias* end = table + count;
  const Alias* it = std::lower_bound(table, end, key,
                                     [](const Alias& a, std::string_view k) { return std::string_view(a.normalized) < k; });
  if (it != end && std::string_view(it->normalized) == key) return it->canonical;
  return nullptr;
}

const NamedSet* find_set(const NamedSet* table, size_t count, std::string_view name) {
  const NamedSet* end = table + count;
  const NamedSet* it = std::lower_bound(table, end, name,
                                        [](const NamedSet& s, std::string_view k) { return std::string_view(s.name) < k; });
  if (it != end && std::string_view(it->name) == name) return it;
  return nullptr;
}

CharClass from_slice(uint32_t begin, uint32_t end) {
  CharClass out;
  for (uint32_t i = begin; i < end; ++i) {
    CodeRange r = range_at(i);
    out.add(r.lo, r.hi);
  }
  return out;
}

Opt<CharClass> from_set(const NamedSet* table, size_t count, const char* canonical, LookupError& error) {
  const NamedSet* set = find_set(table, count, canonical);
  if (set == nullptr) {
    error = LookupError::PropertyValueNotFound;  // a known value without characters
    return none;
  }
  return from_slice(set->begin, set->end);
}

const char* canonical_gencat(const std::string& norm) {
  if (norm == "any") return "Any";
  if (norm == "assigned") return "Assigned";
  if (norm == "ascii") return "ASCII";
  return find_alias(kGeneralCategoryValues, kGeneralCategoryValuesCount, norm);
}

bool in_slice(uint32_t begin, uint32_t end, uint32_t c) {
  // The first range of the slice that starts after c.
  uint32_t first = begin, count = end - begin;
  while (count > 0) {
    uint32_t half = count / 2;
    if (range_at(first + half).lo <= c) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first != begin && range_at(first - 1).hi >= c;
}

bool in_named(const NamedSet* table, size_t count, const char* name, uint32_t c) {
  const NamedSet* set = find_set(table, count, name);
  return set != nullptr && in_slice(set->begin, set->end, c);
}

}  // namespace

Opt<CharClass> named_class(std::string_view name, LookupError& error) {
  std::string norm = normalize(name);
  // "cf", "sc" and "lc" name general categories here, although they are
  // also short names of properties.
  if (norm != "cf" && norm != "sc" && norm != "lc") {
    if (const char* prop = find_alias(kPropertyNames, kPropertyNamesCount, norm)) {
      if (const NamedSet* set = find_set(kBinaryProperties, kBinaryPropertiesCount, prop)) {
        return from_slice(set->begin, set->end);
      }
      error = LookupError::PropertyNotFound;
      return none;
    }
  }
  if (const char* gc = canonical_gencat(norm)) {
    return from_set(kGeneralCategories, kGeneralCategoriesCount, gc, error);
  }
  if (const char* sc = find_alias(kScriptValues, kScriptValuesCount, norm)) {
    return from_set(kScripts, kScriptsCount, sc, error);
  }
  error = LookupError::PropertyNotFound;
  return none;
}

Opt<CharClass> property_value_class(std::string_view property, std::string_view value,
                                    LookupError& error) {
  std::string prop_norm = normalize(property);
  std::string value_norm = normalize(value);
  const char* prop = find_alias(kPropertyNames, kPropertyNamesCount, prop_norm);
  if (prop == nullptr) {
    error = LookupError::PropertyNotFound;
    return none;
  }
  std::string_view p(prop);
  const char* canonical = nullptr;
  const NamedSet* table = nullptr;
  size_t count = 0;
  if (p == "General_Category") {
    canonical = canonical_gencat(value_norm);
    table = kGeneralCategories;
    count = kGeneralCategoriesCount;
  } else if (p == "Script" || p == "Script_Extensions") {
    canonical = find_alias(kScriptValues, kScriptValuesCount, value_norm);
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
  if (canonical == nullptr) {
    error = LookupError::PropertyValueNotFound;
    return none;
  }
  return from_set(table, count, canonical, error);
}

CharClass perl_word() { return from_slice(kPerlWord.begin, kPerlWord.end); }
CharClass perl_space() { return from_slice(kPerlSpace.begin, kPerlSpace.end); }
CharClass perl_digit() { return from_slice(kPerlDigit.begin, kPerlDigit.end); }

void add_case_variants(uint32_t lo, uint32_t hi, Vec<ClassRange>& out) {
  const FoldLink* end = kCaseOrbit + kCaseOrbitCount;
  const FoldLink* it = std::lower_bound(kCaseOrbit, end, lo, [](const FoldLink& f, uint32_t v) { return f.cp < v; });
  for (; it != end && it->cp <= hi; ++it) {
    // Walk the orbit from this member back to it; orbits are a few members.
    uint32_t next = it->next;
    for (int guard = 0; next != it->cp && guard < 8; ++guard) {
      out.push_back({next, next});
      const FoldLink* n = std::lower_bound(kCaseOrbit, end, next, [](const FoldLink& f, uint32_t v) { return f.cp < v; });
      if (n == end || n->cp != next) break;
      next = n->next;
    }
  }
}

bool is_word_char(uint32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  return in_slice(kPerlWord.begin, kPerlWord.end, c);
}

bool is_white_space(uint32_t c) { return in_slice(kPerlSpace.begin, kPerlSpace.end, c); }

bool is_alphabetic(uint32_t c) { return in_named(kBinaryProperties, kBinaryPropertiesCount, "Alphabetic", c); }

bool is_numeric(uint32_t c) { return in_named(kGeneralCategories, kGeneralCategoriesCount, "Number", c); }

}  // namespace velmor::regex::unicode
