// The compiler of compile.hpp: a Thompson automaton from the translated
// form, built once the size accounting (estimate.cpp) has let it through.
// Only a Regex that matches needs it; the macros check patterns without it.
#include "platform/regex/compile.hpp"

#include <utility>

#include "platform/regex/limits.hpp"

namespace velmor::regex {

namespace {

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

Result<Program, std::string> compile(const Hir& hir, uint64_t size_limit) {
  if (estimated_size(hir, size_limit) > size_limit) return messages::size_limit_exceeded(size_limit);
  Compiler compiler(hir);
  return compiler.run();
}

}  // namespace velmor::regex
