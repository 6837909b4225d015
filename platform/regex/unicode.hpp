// Unicode lookups over the generated tables: property classes by name, the
// Perl classes, simple case folding and the character predicates the parser
// and the matcher need.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"
#include "platform/regex/char_class.hpp"

namespace velmor::regex::unicode {

enum class LookupError { PropertyNotFound, PropertyValueNotFound };

// `\pL`, `\p{Greek}`: a binary property, a general category or a script.
Opt<CharClass> named_class(std::string_view name, LookupError& error);
// `\p{sc=Greek}`: a value of an enumerated property.
Opt<CharClass> property_value_class(std::string_view property, std::string_view value,
                                    LookupError& error);

CharClass perl_word();
CharClass perl_space();
CharClass perl_digit();

// Appends the simple case folding variants of every member of [lo, hi].
void add_case_variants(uint32_t lo, uint32_t hi, Vec<ClassRange>& out);

bool is_word_char(uint32_t c);   // \w
bool is_white_space(uint32_t c); // White_Space
bool is_alphabetic(uint32_t c);  // Alphabetic
bool is_numeric(uint32_t c);     // general category N (Nd, Nl, No)

}  // namespace velmor::regex::unicode
