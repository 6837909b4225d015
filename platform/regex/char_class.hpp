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

  friend bool operator==(const ClassRange&, const ClassRange&) = default;
};

class CharClass {
 public:
  CharClass() = default;

  void add(uint32_t lo, uint32_t hi);  // lo <= hi
  void reserve(size_t ranges) { ranges_.reserve(ranges); }
  void add_all(const CharClass& other);
  void add_all(CharClass&& other);  // takes the ranges over when this set is empty

  // The set operations keep the result in canonical form.
  void negate_unicode();  // complement over the scalar values
  void negate_bytes();    // complement over 0x00..0xFF
  void intersect(const CharClass& other);
  void subtract(const CharClass& other);
  void symmetric_difference(const CharClass& other);

  // Closes the set under simple case folding (Unicode) or ASCII case. A set
  // known to be closed already (folded, or made of folded sets by the set
  // operations) is left as it is at no cost.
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
  void add_sorted(Vec<ClassRange> extra);
  // Appends keep the set canonical when they come in order; otherwise the
  // set is put back in order on the next read.
  mutable Vec<ClassRange> ranges_;
  mutable bool sorted_ = true;
  // Known to be closed under simple case folding; the empty set is.
  bool folded_ = true;
};

}  // namespace velmor::regex
