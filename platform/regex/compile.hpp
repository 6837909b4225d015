// The compiler: translated form to a program for the matcher (pike.hpp).
//
// The program is a Thompson automaton over code points. Before it is built
// the compiler estimates the size that Rust's `regex` crate would give the
// same expression (programs over UTF-8 bytes, forwards and backwards, and
// one over code points) and refuses expressions over the size limit, so a
// pattern like `a{1000}{1000}` fails quickly instead of exhausting memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/result.hpp"
#include "platform/base/vec.hpp"
#include "platform/regex/char_class.hpp"
#include "platform/regex/hir.hpp"

namespace velmor::regex {

enum class Op : uint8_t {
  Match,
  Char,   // consume `arg`
  Class,  // consume a member of classes[arg]
  Split,  // continue at `out`, then (lower priority) at `out1`
  Jump,   // continue at `out`
  Save,   // record the position in slot `arg`
  Look,   // continue at `out` when `look` holds here
};

struct Inst {
  Op op = Op::Match;
  Look look = Look::StartText;
  uint32_t out = 0;
  uint32_t out1 = 0;
  uint32_t arg = 0;
};

class Program {
 public:
  Vec<Inst> insts;
  Vec<CharClass> classes;
  uint32_t start = 0;
  uint32_t slot_count = 0;      // two per group, group 0 included
  bool anchored_start = false;  // every match begins at the start of the text
};

// The size Rust's crate would account for `hir`, in bytes (saturating); any
// result above `cap` only means "more than cap".
uint64_t estimated_size(const Hir& hir, uint64_t cap = UINT64_MAX);

// The program, or a one-line message when it would exceed `size_limit`.
Result<Program, std::string> compile(const Hir& hir, uint64_t size_limit);

namespace messages {
std::string size_limit_exceeded(uint64_t limit);
}

}  // namespace velmor::regex
