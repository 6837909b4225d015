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

// --- the program --------------------------------------------------------------

struct Fragment {
  uint32_t start = 0;
  Vec<uint32_t> holes;  // inst << 1 | (0: out, 1: out1)
};

class Compiler {
 public:
  explicit Compiler(const Hir& hir) : hir_(hir), empty_(hir.nodes.size(), kUnknown) {}

  Program run() {
    program_.classes = hir_.classes;
    program_.slot_count = 2 * (hir_.capture_count + 1);
    Fragment body = capture(0, hir_.root);
    uint32_t match = emit(Inst{Op::Match});
    patch(body, match);
    program_.start = body.start;
    program_.anchored_start = anchored_at_start(hir_.root);
    return std::move(program_);
  }

 private:
  uint32_t emit(Inst inst) {
    program_.insts.push_back(inst);
    return static_cast<uint32_t>(program_.insts.size() - 1);
  }

  void patch(const Fragment& f, uint32_t target) {
    for (uint32_t hole : f.holes) {
      Inst& inst = program_.insts[hole >> 1];
      if (hole & 1) {
        inst.out1 = target;
      } else {
        inst.out = target;
      }
    }
  }

  Fragment single(Inst inst) {
    uint32_t at = emit(inst);
    return Fragment{at, {at << 1}};
  }

  Fragment nothing() { return single(Inst{Op::Jump}); }

  Fragment concat(Fragment a, Fragment b) {
    patch(a, b.start);
    return Fragment{a.start, std::move(b.holes)};
  }

  Fragment capture(uint32_t index, uint32_t child) {
    Inst open{Op::Save};
    open.arg = 2 * index;
    Inst close{Op::Save};
    close.arg = 2 * index + 1;
    Fragment f = single(open);
    f = concat(std::move(f), node(child));
    return concat(std::move(f), single(close));
  }

  // x? (greedy prefers x)
  Fragment quest(Fragment x, bool greedy) {
    uint32_t split = emit(Inst{Op::Split});
    Fragment f;
    f.start = split;
    if (greedy) {
      program_.insts[split].out = x.start;
      f.holes = std::move(x.holes);
      f.holes.push_back(split << 1 | 1);
    } else {
      program_.insts[split].out1 = x.start;
      f.holes = std::move(x.holes);
      f.holes.push_back(split << 1);
    }
    return f;
  }

  // x*
  Fragment star(Fragment x, bool greedy) {
    uint32_t split = emit(Inst{Op::Split});
    patch(x, split);
    Fragment f;
    f.start = split;
    if (greedy) {
      program_.insts[split].out = x.start;
      f.holes.push_back(split << 1 | 1);
    } else {
      program_.insts[split].out1 = x.start;
      f.holes.push_back(split << 1);
    }
    return f;
  }

  // x+
  Fragment plus(Fragment x, bool greedy) {
    uint32_t split = emit(Inst{Op::Split});
    patch(x, split);
    Fragment f;
    f.start = x.start;
    if (greedy) {
      program_.insts[split].out = x.start;
      f.holes.push_back(split << 1 | 1);
    } else {
      program_.insts[split].out1 = x.start;
      f.holes.push_back(split << 1);
    }
    return f;
  }

  Fragment repetition(const HirNode& n) {
    uint32_t min = n.min, max = n.max;
    bool greedy = n.greedy;
    if (max == kUnbounded) {
      if (min == 0) {
        // When x can match the empty text, x* as a plain loop would prefer
        // leaving the loop over a non-empty x; (x+)? keeps the order.
        if (can_match_empty(n.child)) return quest(plus(node(n.child), greedy), greedy);
        return star(node(n.child), greedy);
      }
      // x{n,} is x{n-1}x+.
      Fragment f;
      bool have = false;
      for (uint32_t i = 0; i + 1 < min; ++i) {
        f = have ? concat(std::move(f), node(n.child)) : node(n.child);
        have = true;
      }
      Fragment last = plus(node(n.child), greedy);
      return have ? concat(std::move(f), std::move(last)) : last;
    }
    if (max == 0) return nothing();
    Fragment f;
    bool have = false;
    for (uint32_t i = 0; i < min; ++i) {
      f = have ? concat(std::move(f), node(n.child)) : node(n.child);
      have = true;
    }
    if (max > min) {
      // x{0,k} as (x(x(...)?)?)?: built from the innermost out.
      Fragment tail = quest(node(n.child), greedy);
      for (uint32_t i = 1; i < max - min; ++i) {
        Fragment x = node(n.child);
        tail = quest(concat(std::move(x), std::move(tail)), greedy);
      }
      f = have ? concat(std::move(f), std::move(tail)) : std::move(tail);
      have = true;
    }
    return f;
  }

  Fragment node(uint32_t id) {
    const HirNode& n = hir_.nodes[id];
    switch (n.kind) {
      case HirKind::Empty:
        return nothing();
      case HirKind::Literal: {
        Inst inst{Op::Char};
        inst.arg = n.c;
        return single(inst);
      }
      case HirKind::Class: {
        Inst inst{Op::Class};
        inst.arg = n.class_index;
        return single(inst);
      }
      case HirKind::Look: {
        Inst inst{Op::Look};
        inst.look = n.look;
        return single(inst);
      }
      case HirKind::Capture:
        return capture(n.capture_index, n.child);
      case HirKind::Repetition:
        return repetition(n);
      case HirKind::Concat: {
        if (n.children.empty()) return nothing();
        Fragment f = node(n.children[0]);
        for (size_t i = 1; i < n.children.size(); ++i) f = concat(std::move(f), node(n.children[i]));
        return f;
      }
      case HirKind::Alternation: {
        if (n.children.empty()) return nothing();
        // split(a1, split(a2, ... an)), built from the last alternative.
        Fragment f = node(n.children.back());
        for (size_t i = n.children.size() - 1; i-- > 0;) {
          Fragment a = node(n.children[i]);
          uint32_t split = emit(Inst{Op::Split});
          program_.insts[split].out = a.start;
          program_.insts[split].out1 = f.start;
          // The smaller list of holes joins the larger (their order does not
          // matter to patch()): a hole moves O(log n) times however many
          // alternatives there are and however they nest.
          f.start = split;
          if (a.holes.size() > f.holes.size()) f.holes.swap(a.holes);
          f.holes.insert(f.holes.end(), a.holes.begin(), a.holes.end());
        }
        return f;
      }
    }
    return nothing();
  }

  // Whether a node can match the empty text, found once per node: the copies
  // of a counted repetition ask again for everything inside it.
  bool can_match_empty(uint32_t id) {
    uint8_t& known = empty_[id];
    if (known == kUnknown) known = empty_text(id) ? 1 : 0;
    return known == 1;
  }

  bool empty_text(uint32_t id) {
    const HirNode& n = hir_.nodes[id];
    switch (n.kind) {
      case HirKind::Empty:
      case HirKind::Look:
        return true;
      case HirKind::Literal:
      case HirKind::Class:
        return false;
      case HirKind::Capture:
        return can_match_empty(n.child);
      case HirKind::Repetition:
        return n.min == 0 || can_match_empty(n.child);
      case HirKind::Concat:
        for (uint32_t c : n.children) {
          if (!can_match_empty(c)) return false;
        }
        return true;
      case HirKind::Alternation:
        for (uint32_t c : n.children) {
          if (can_match_empty(c)) return true;
        }
        return false;
    }
    return true;
  }

  // True when every match must begin at the start of the text.
  bool anchored_at_start(uint32_t id) const {
    const HirNode& n = hir_.nodes[id];
    switch (n.kind) {
      case HirKind::Look:
        return n.look == Look::StartText;
      case HirKind::Capture:
        return anchored_at_start(n.child);
      case HirKind::Repetition:
        return n.min > 0 && anchored_at_start(n.child);
      case HirKind::Concat:
        for (uint32_t c : n.children) {
          const HirNode& child = hir_.nodes[c];
          if (child.kind == HirKind::Empty) continue;
          return anchored_at_start(c);
        }
        return false;
      case HirKind::Alternation:
        for (uint32_t c : n.children) {
          if (!anchored_at_start(c)) return false;
        }
        return !n.children.empty();
      default:
        return false;
    }
  }

  static constexpr uint8_t kUnknown = 2;

  const Hir& hir_;
  Vec<uint8_t> empty_;  // per node: 0, 1, or kUnknown
  Program program_;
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

Result<Program, std::string> compile(const Hir& hir, uint64_t size_limit) {
  if (estimated_size(hir, size_limit) > size_limit) return messages::size_limit_exceeded(size_limit);
  Compiler compiler(hir);
  return compiler.run();
}

}  // namespace velmor::regex
