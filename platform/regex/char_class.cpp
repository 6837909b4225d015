/*
 * Builds and combines sets of code points or bytes held as lists of inclusive ranges. Additions
 * arriving in ascending order merge at the tail; an out-of-order one only clears `sorted_`, and
 * the next read through `ranges()` sorts and merges. The set operations put their own set in order
 * first, then walk both lists and store a fresh one. `folded_` travels alongside, so that case
 * folding can skip a set already known to be closed.
 */
#include "platform/regex/char_class.hpp"

#include "platform/base/order.hpp"
#include "platform/regex/unicode.hpp"

namespace velmor::regex {

void CharClass::add(uint32_t lo, uint32_t hi) {
  if (lo > hi) return;
  folded_ = false;
  // Only the last range needs checking while the set is in order: after 1-3, adding 4-6 extends it
  // to 1-6, adding 8-9 appends, and adding 0-0 clears `sorted_`.
  if (sorted_ && !ranges_.empty() && lo >= ranges_.back().lo) {
    if (lo <= ranges_.back().hi + 1) {
      ranges_.back().hi = velmor::max(ranges_.back().hi, hi);
      return;
    }
  } else if (!ranges_.empty()) {
    sorted_ = false;
  }
  ranges_.push_back({lo, hi});
}

void CharClass::add_all(const CharClass& other) {
  if (other.empty()) return;
  // Worked out before the loop, because every `add` clears `folded_`. A union of closed sets is
  // closed.
  bool folded = (empty() || folded_) && other.folded_;
  for (const ClassRange& r : other.ranges()) add(r.lo, r.hi);
  folded_ = folded;
}

void CharClass::add_all(CharClass&& other) {
  if (empty()) {
    *this = std::move(other);
  } else {
    add_all(other);
  }
}

void CharClass::canonicalize() const {
  if (sorted_) return;
  sorted_ = true;
  velmor::sort(ranges_.begin(), ranges_.end(),
               [](const ClassRange& a, const ClassRange& b) { return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi); });
  Vec<ClassRange> merged;
  merged.reserve(ranges_.size());
  for (const ClassRange& r : ranges_) {
    // The `+ 1` also joins ranges that merely touch: 1-3, 4-4 and 5-9 become 1-9.
    if (!merged.empty() && r.lo <= merged.back().hi + 1) {
      merged.back().hi = velmor::max(merged.back().hi, r.hi);
    } else {
      merged.push_back(r);
    }
  }
  ranges_ = std::move(merged);
}

namespace {

Vec<ClassRange> complement(const Vec<ClassRange>& ranges, uint32_t max) {
  Vec<ClassRange> out;
  uint32_t next = 0;
  for (const ClassRange& r : ranges) {
    if (r.lo > next) out.push_back({next, r.lo - 1});
    next = r.hi + 1;
  }
  // A last range ending at `max` leaves `next` at `max + 1`, so no tail is added.
  if (next <= max) out.push_back({next, max});
  return out;
}

}  // namespace

// `folded_` stays as it was, since the complement of a set closed under folding is closed too.
void CharClass::negate_unicode() {
  canonicalize();
  Vec<ClassRange> out;
  for (const ClassRange& r : complement(ranges_, kMaxCodePoint)) {
    // The surrogates are not scalar values: leave them out.
    if (r.hi < 0xD800 || r.lo > 0xDFFF) {
      out.push_back(r);
      continue;
    }
    // A gap spanning the surrogates is cut in two: 0x7B-0x10FFFF becomes 0x7B-0xD7FF and
    // 0xE000-0x10FFFF.
    if (r.lo < 0xD800) out.push_back({r.lo, 0xD7FF});
    if (r.hi > 0xDFFF) out.push_back({0xE000, r.hi});
  }
  ranges_ = std::move(out);
}

void CharClass::negate_bytes() {
  canonicalize();
  // Cutting at 0xFF can part a letter from its variants: 0xFF itself pairs with U+0178.
  folded_ = false;
  ranges_ = complement(ranges_, 0xFF);
}

void CharClass::intersect(const CharClass& other) {
  canonicalize();
  folded_ = folded_ && other.folded_;
  Vec<ClassRange> out;
  size_t i = 0, j = 0;
  while (i < ranges_.size() && j < other.ranges().size()) {
    const ClassRange& a = ranges_[i];
    const ClassRange& b = other.ranges()[j];
    uint32_t lo = velmor::max(a.lo, b.lo);
    uint32_t hi = velmor::min(a.hi, b.hi);
    if (lo <= hi) out.push_back({lo, hi});
    // The range that ends first can't meet anything further on, so it is the one to leave.
    if (a.hi < b.hi) {
      ++i;
    } else {
      ++j;
    }
  }
  ranges_ = std::move(out);
}

void CharClass::subtract(const CharClass& other) {
  canonicalize();
  folded_ = folded_ && other.folded_;
  Vec<ClassRange> out;
  size_t j = 0;
  for (const ClassRange& a : ranges_) {
    uint32_t lo = a.lo;
    bool done = false;
    while (j < other.ranges().size() && other.ranges()[j].hi < lo) ++j;
    // `k` scans ahead while `j` stays, as one range of `other` may reach into several of ours.
    size_t k = j;
    while (k < other.ranges().size() && other.ranges()[k].lo <= a.hi) {
      const ClassRange& b = other.ranges()[k];
      if (b.lo > lo) out.push_back({lo, b.lo - 1});
      if (b.hi >= a.hi) {
        // Nothing of `a` is left. Taking 12-14 and 18-30 from 10-20 emits 10-11 and 15-17, and
        // this flag stops a tail from 15 being added.
        done = true;
        break;
      }
      lo = b.hi + 1;
      ++k;
    }
    if (!done && lo <= a.hi) out.push_back({lo, a.hi});
  }
  ranges_ = std::move(out);
}

void CharClass::symmetric_difference(const CharClass& other) {
  // The common part must be taken before `add_all` changes this set; the result is the union less
  // that part.
  CharClass both = *this;
  both.intersect(other);
  add_all(other);
  subtract(both);
}

void CharClass::case_fold_unicode() {
  if (folded_) return;
  canonicalize();
  Vec<ClassRange> extra;
  unicode::add_case_variants(ranges_, extra);
  add_sorted(std::move(extra));
  folded_ = true;
}

void CharClass::case_fold_ascii() {
  if (folded_) return;  // closed under Unicode folding, so under ASCII case too
  canonicalize();
  Vec<ClassRange> extra;
  for (const ClassRange& r : ranges_) {
    // Each range is clipped to the letters before shifting by 32: X-c yields x-z here and A-C
    // below.
    uint32_t lo = velmor::max<uint32_t>(r.lo, 'A'), hi = velmor::min<uint32_t>(r.hi, 'Z');
    if (lo <= hi) extra.push_back({lo + 32, hi + 32});
    lo = velmor::max<uint32_t>(r.lo, 'a');
    hi = velmor::min<uint32_t>(r.hi, 'z');
    if (lo <= hi) extra.push_back({lo - 32, hi - 32});
  }
  // `folded_` is not set: ASCII closure is weaker than Unicode closure, where k also pairs with
  // U+212A.
  add_sorted(std::move(extra));
}

// The canonical set already held and `extra` (in any order) are sorted and
// merged in one pass: the cost of sorting only what is new.
void CharClass::add_sorted(Vec<ClassRange> extra) {
  if (extra.empty()) return;
  velmor::sort(extra.begin(), extra.end(), [](const ClassRange& a, const ClassRange& b) { return a.lo < b.lo; });
  Vec<ClassRange> merged;
  merged.reserve(ranges_.size() + extra.size());
  size_t i = 0, j = 0;
  while (i < ranges_.size() || j < extra.size()) {
    // The end of `extra` is tested first, so `extra[j]` is read only while `j` is in range.
    bool take_own = j == extra.size() || (i < ranges_.size() && ranges_[i].lo <= extra[j].lo);
    const ClassRange& r = take_own ? ranges_[i++] : extra[j++];
    if (!merged.empty() && r.lo <= merged.back().hi + 1) {
      merged.back().hi = velmor::max(merged.back().hi, r.hi);
    } else {
      merged.push_back(r);
    }
  }
  ranges_ = std::move(merged);
}

bool CharClass::contains(uint32_t c) const {
  const Vec<ClassRange>& rs = ranges();
  auto it = velmor::upper_bound(rs.begin(), rs.end(), c, [](uint32_t v, const ClassRange& r) { return v < r.lo; });
  // Ranges are disjoint, so only the last one starting at or before `c` can hold it; `begin()`
  // means none does, or the set is empty.
  return it != rs.begin() && std::prev(it)->hi >= c;
}

}  // namespace velmor::regex
