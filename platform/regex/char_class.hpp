// A set of code points (or, in ASCII mode, bytes) as sorted, disjoint,
// non-adjacent inclusive ranges, with the set operations classes need.
#pragma once

#include <cstdint>

#include "platform/base/vec.hpp"

namespace velmor::regex {

inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;

struct ClassRange {
  uint32_t lo;
  uint32_t hi;
};

class CharClass {
 public:
  CharClass() = default;

  void add(uint32_t lo, uint32_t hi);  // lo <= hi
  void add_all(const CharClass& other);

  // The set operations keep the result in canonical form.
  void negate_unicode();  // complement over the scalar values
  void negate_bytes();    // complement over 0x00..0xFF
  void intersect(const CharClass& other);
  void subtract(const CharClass& other);
  void symmetric_difference(const CharClass& other);

  // Closes the set under simple case folding (Unicode) or ASCII case.
  void case_fold_unicode();
  void case_fold_ascii();

  bool contains(uint32_t c) const;
  bool is_ascii() const { return ranges().empty() || ranges().back().hi <= 0x7F; }
  bool empty() const { return ranges().empty(); }
  const Vec<ClassRange>& ranges() const {
    if (!sorted_) canonicalize();
    return ranges_;
  }

 private:
  void canonicalize() const;
  // Appends keep the set canonical when they come in order; otherwise the
  // set is put back in order on the next read.
  mutable Vec<ClassRange> ranges_;
  mutable bool sorted_ = true;
};

}  // namespace velmor::regex
