// Generated Unicode tables (unicode_tables.cpp, made by gen_xid_tables.py).
//
// Each table is a run of fixed-size rows packed into a string: a code point
// is 3 bytes (little-endian), a combining class 1 byte. A string literal
// compiles in a small part of what an array of structs of the same data
// costs (g++ 12: 0.22 G instructions less for these tables, 2% of the unit
// that holds them). Every table is sorted by its first field, for binary
// search; `rows` and the `*_at` accessors read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/check.hpp"

namespace velmor::tokens::unicode::tables {

struct Table {
  const char* data;
  size_t rows;
};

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

// The bytes of each kind of row.
inline constexpr size_t kCodeRangeRow = 6;
inline constexpr size_t kClassRangeRow = 7;
inline constexpr size_t kTripleRow = 9;

inline char32_t code_point(const char* data, size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(data) + offset;
  return char32_t{p[0]} | char32_t{p[1]} << 8 | char32_t{p[2]} << 16;
}

inline CodeRange code_range_at(const Table& table, size_t row) {
  VELMOR_DCHECK(row < table.rows);
  const size_t at = row * kCodeRangeRow;
  return {code_point(table.data, at), code_point(table.data, at + 3)};
}

inline ClassRange class_range_at(const Table& table, size_t row) {
  VELMOR_DCHECK(row < table.rows);
  const size_t at = row * kClassRangeRow;
  return {code_point(table.data, at), code_point(table.data, at + 3), static_cast<unsigned char>(table.data[at + 6])};
}

inline Decomposition decomposition_at(const Table& table, size_t row) {
  VELMOR_DCHECK(row < table.rows);
  const size_t at = row * kTripleRow;
  return {code_point(table.data, at), code_point(table.data, at + 3), code_point(table.data, at + 6)};
}

inline Composition composition_at(const Table& table, size_t row) {
  VELMOR_DCHECK(row < table.rows);
  const size_t at = row * kTripleRow;
  return {code_point(table.data, at), code_point(table.data, at + 3), code_point(table.data, at + 6)};
}

// Rows of CodeRange.
extern const Table xid_start;
extern const Table xid_continue;
extern const Table grapheme_extend;
extern const Table escaped;
// Rows of ClassRange.
extern const Table combining_class;
// Rows of Decomposition.
extern const Table decomposition;
// Rows of Composition.
extern const Table composition;

}  // namespace velmor::tokens::unicode::tables
