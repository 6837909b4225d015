// The size accounting of compile.hpp: what Rust's crate would take for an
// expression, which the compiler checks against the size limit before it
// builds a program, and a check of a pattern (regex.hpp) without building
// one.
#include "platform/regex/compile.hpp"

#include <utility>

#include "platform/base/concat.hpp"
#include "platform/base/opt.hpp"
#include "platform/base/order.hpp"
#include "platform/base/utf8.hpp"
#include "platform/regex/limits.hpp"

namespace velmor::regex {

std::string messages::size_limit_exceeded(uint64_t limit) {
  return concat({"Compiled regex exceeds size limit of ", Decimal(limit), " bytes."});
}

namespace {

// --- size accounting --------------------------------------------------------
//
// Rust's crate compiles three programs and refuses the expression when any
// of them exceeds the limit: over UTF-8 bytes forwards (with an unanchored
// `.*?` prefix) and backwards, where an instruction takes kInstSize bytes
// (limits.hpp), and over code points, where a class takes kInstSize bytes
// plus 8 per range. A class over bytes is one instruction per byte range of
// its UTF-8 sequences, with common suffixes shared forwards and common
// prefixes backwards, plus one split per sequence but the first.

constexpr uint64_t kSaturated = uint64_t{1} << 62;

uint64_t add(uint64_t a, uint64_t b) { return velmor::min(kSaturated, a + b); }
uint64_t mul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > kSaturated / b) return kSaturated;
  return velmor::min(kSaturated, a * b);
}

struct Cost {
  uint64_t forward = 0;
  uint64_t reverse = 0;
  uint64_t chars = 0;

  Cost operator+(const Cost& o) const {
    return {add(forward, o.forward), add(reverse, o.reverse), add(chars, o.chars)};
  }
  Cost times(uint64_t n) const { return {mul(forward, n), mul(reverse, n), mul(chars, n)}; }
  static Cost insts(uint64_t n) { return {n * kInstSize, n * kInstSize, n * kInstSize}; }
  uint64_t max() const { return velmor::max(velmor::max(forward, reverse), chars); }
};

struct ByteRange {
  uint8_t lo;
  uint8_t hi;
};

struct Utf8Sequence {
  uint8_t length = 0;
  ByteRange bytes[4];
};

// Splits the scalar values of [lo, hi] (the surrogates are left out) into
// sequences of byte ranges, each the encodings of a contiguous block of code
// points, in ascending order.
void utf8_sequences(uint32_t lo, uint32_t hi, Vec<Utf8Sequence>& out) {
  Vec<std::pair<uint32_t, uint32_t>> stack{{lo, hi}};
  static constexpr uint32_t kLengthEnds[] = {0x7F, 0x7FF, 0xFFFF};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (a < 0xE000 && b > 0xD7FF) {
      if (b > 0xDFFF) stack.push_back({0xE000, b});
      if (a < 0xD800) stack.push_back({a, 0xD7FF});
      continue;
    }
    bool split = false;
    for (uint32_t end : kLengthEnds) {
      if (a <= end && end < b) {
        stack.push_back({end + 1, b});
        stack.push_back({a, end});
        split = true;
        break;
      }
    }
    if (split) continue;
    size_t n = utf8::encoded_length(a);
    for (size_t i = 1; i < n && !split; ++i) {
      uint32_t mask = (uint32_t{1} << (6 * i)) - 1;
      if ((a & ~mask) != (b & ~mask)) {
        if ((a & mask) != 0) {
          stack.push_back({(a | mask) + 1, b});
          stack.push_back({a, a | mask});
          split = true;
        } else if ((b & mask) != mask) {
          stack.push_back({b & ~mask, b});
          stack.push_back({a, (b & ~mask) - 1});
          split = true;
        }
      }
    }
    if (split) continue;
    Utf8Sequence seq;
    seq.length = static_cast<uint8_t>(n);
    uint8_t ea[4], eb[4];
    utf8::encode(a, ea);
    utf8::encode(b, eb);
    for (size_t i = 0; i < n; ++i) seq.bytes[i] = {ea[i], eb[i]};
    out.push_back(seq);
  }
}

// A sequence of byte ranges packed into one number, the first range (or,
// for `reversed`, the last) in the highest 16 bits; the unused low bits are
// zero. Packed sequences order as the sequences do: only a first byte can
// be a range of zero (0x00-0x00), every later one is a continuation byte.
struct PackedSequence {
  uint64_t key;
  uint8_t length;
  bool operator<(const PackedSequence& o) const { return key < o.key; }
};

PackedSequence pack(const Utf8Sequence& seq, bool reversed) {
  uint64_t key = 0;
  for (size_t k = 0; k < seq.length; ++k) {
    const ByteRange& br = seq.bytes[reversed ? seq.length - 1 - k : k];
    key |= (uint64_t{br.lo} << 8 | br.hi) << (48 - 16 * k);
  }
  return {key, seq.length};
}

// The number of distinct non-empty prefixes of the sequences: in sorted
// order each adds its length less what it shares with the one before.
uint64_t distinct_prefixes(Vec<PackedSequence>& packed) {
  velmor::sort(packed.begin(), packed.end());
  uint64_t count = 0;
  for (size_t i = 0; i < packed.size(); ++i) {
    size_t shared = 0;
    if (i > 0) {
      size_t most = velmor::min(packed[i].length, packed[i - 1].length);
      while (shared < most && (packed[i].key >> (48 - 16 * shared)) == (packed[i - 1].key >> (48 - 16 * shared))) {
        ++shared;
      }
    }
    count += packed[i].length - shared;
  }
  return count;
}

// A class over bytes shares the instructions of common suffixes forwards
// (distinct suffixes, each an instruction) and of common prefixes
// backwards; a sort instead of a table of the pieces seen.
Cost class_cost(const CharClass& cls) {
  Vec<Utf8Sequence> seqs;
  for (const ClassRange& r : cls.ranges()) utf8_sequences(r.lo, r.hi, seqs);
  Cost cost;
  cost.chars = kInstSize + 8 * cls.ranges().size();
  if (seqs.empty()) {
    cost.forward = cost.reverse = kInstSize;
    return cost;
  }
  auto count = [&](bool forward) {
    Vec<PackedSequence> packed;
    packed.reserve(seqs.size());
    for (const Utf8Sequence& seq : seqs) packed.push_back(pack(seq, forward));
    return (distinct_prefixes(packed) + seqs.size() - 1) * kInstSize;
  };
  cost.forward = count(true);
  cost.reverse = count(false);
  return cost;
}

class Estimator {
 public:
  // Sums stop growing once past `cap`: the answer is then only "too big".
  Estimator(const Hir& hir, uint64_t cap) : hir_(hir), cap_(cap), class_costs_(hir.classes.size()) {}

  Cost node(uint32_t id) {
    const HirNode& n = hir_.nodes[id];
    switch (n.kind) {
      case HirKind::Empty:
      case HirKind::Look:
        return Cost::insts(1);
      case HirKind::Literal: {
        uint64_t bytes = utf8::encoded_length(n.c);
        return {bytes * kInstSize, bytes * kInstSize, kInstSize};
      }
      case HirKind::Class: {
        auto& cached = class_costs_[n.class_index];
        if (!cached) cached = class_cost(hir_.classes[n.class_index]);
        return *cached;
      }
      case HirKind::Capture:
        return node(n.child) + Cost::insts(2);
      case HirKind::Concat: {
        Cost sum;
        for (uint32_t c : n.children) {
          sum = sum + node(c);
          if (sum.max() > cap_) break;
        }
        return sum;
      }
      case HirKind::Alternation: {
        Cost sum;
        for (uint32_t c : n.children) {
          sum = sum + node(c);
          if (sum.max() > cap_) break;
        }
        return sum + Cost::insts(n.children.size() - 1);
      }
      case HirKind::Repetition: {
        Cost x = node(n.child);
        if (n.max == kUnbounded) {
          // x* is a split and x; x{n,} counts as n copies and then x*.
          if (n.min == 0) return x + Cost::insts(1);
          return x.times(n.min) + x + Cost::insts(1);
        }
        Cost required = x.times(n.min);
        Cost optional = (x + Cost::insts(1)).times(n.max - n.min);
        Cost total = required + optional;
        if (total.max() == 0) return Cost::insts(1);
        return total;
      }
    }
    return Cost{};
  }

 private:
  const Hir& hir_;
  uint64_t cap_;
  Vec<Opt<Cost>> class_costs_;
};

}  // namespace

uint64_t estimated_size(const Hir& hir, uint64_t cap) {
  Estimator estimator(hir, cap);
  Cost cost = estimator.node(hir.root);
  // Around the expression: the saves and the match; forwards also the
  // unanchored prefix, a lazy loop over any character, the same for every
  // pattern.
  static const uint64_t prefix = [] {
    CharClass any;
    any.add(0, 0xD7FF);
    any.add(0xE000, kMaxCodePoint);
    return class_cost(any).forward;
  }();
  cost.forward = add(cost.forward, prefix);
  cost.reverse = add(cost.reverse, 3 * kInstSize);
  cost.chars = add(cost.chars, 3 * kInstSize);
  return cost.max();
}

}  // namespace velmor::regex
