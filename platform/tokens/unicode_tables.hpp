// Generated Unicode tables (unicode_tables.cpp, made by gen_xid_tables.py).
// Every table is sorted by its first field, for binary search.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor::tokens::unicode::tables {

struct CodeRange {
  char32_t first;
  char32_t last;
};

struct ClassRange {
  char32_t first;
  char32_t last;
  uint32_t combining_class;
};

// Canonical decomposition of `code` into one or two code points (second is 0
// for a singleton). Hangul syllables are decomposed arithmetically instead.
struct Decomposition {
  char32_t code;
  char32_t first;
  char32_t second;
};

// Primary composite of a pair, sorted by (first, second).
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

extern const CodeRange xid_start[];
extern const size_t xid_start_size;
extern const CodeRange xid_continue[];
extern const size_t xid_continue_size;
extern const CodeRange grapheme_extend[];
extern const size_t grapheme_extend_size;
extern const CodeRange escaped[];
extern const size_t escaped_size;
extern const ClassRange combining_class[];
extern const size_t combining_class_size;
extern const Decomposition decomposition[];
extern const size_t decomposition_size;
extern const Composition composition[];
extern const size_t composition_size;

}  // namespace velmor::tokens::unicode::tables
