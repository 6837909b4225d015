// Unicode lookups over the generated tables: property classes by name, the
// Perl classes, simple case folding and the character predicates the parser
// and the matcher need.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/base/vec.hpp"
#include "platform/regex/char_class.hpp"
#include "platform/regex/unicode_tables.hpp"

namespace velmor::regex::unicode {

enum class LookupError { PropertyNotFound, PropertyValueNotFound };

// `\pL`, `\p{Greek}`: a binary property, a general category or a script.
Result<RangeSlice, LookupError> named_set(std::string_view name);
// `\p{sc=Greek}`: a value of an enumerated property.
Result<RangeSlice, LookupError> property_value_set(std::string_view property, std::string_view value);

// The set of one slice of the tables: a property's set, or kPerlWord,
// kPerlSpace, kPerlDigit (\w \s \d).
CharClass class_of(RangeSlice set);

// Appends ranges that hold, with `ranges` (sorted and disjoint), the simple
// case folding variants of all their members; the ranges appended may
// overlap those and each other.
void add_case_variants(const Vec<ClassRange>& ranges, Vec<ClassRange>& out);

bool is_word_char(uint32_t c);    // \w
bool is_white_space(uint32_t c);  // White_Space
bool is_alphabetic(uint32_t c);   // Alphabetic
bool is_numeric(uint32_t c);      // general category N (Nd, Nl, No)

}  // namespace velmor::regex::unicode
