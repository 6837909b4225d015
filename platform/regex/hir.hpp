// The translated form of a pattern: flags are gone, every class is a set
// of code points, anchors and boundaries are resolved to what they test.
#pragma once

#include <cstdint>

#include "platform/base/vec.hpp"
#include "platform/regex/char_class.hpp"

namespace velmor::regex {

enum class Look : uint8_t {
  StartText,
  EndText,
  StartLine,      // after \n
  EndLine,        // before \n
  StartLineCrlf,  // after \n, or after \r not followed by \n
  EndLineCrlf,    // before \r, or before \n not preceded by \r
  WordUnicode,
  NotWordUnicode,
  WordAscii,
  NotWordAscii,
  WordStartUnicode,
  WordEndUnicode,
  WordStartHalfUnicode,
  WordEndHalfUnicode,
  WordStartAscii,
  WordEndAscii,
  WordStartHalfAscii,
  WordEndHalfAscii,
};

enum class HirKind : uint8_t { Empty, Literal, Class, Look, Repetition, Capture, Concat, Alternation };

inline constexpr uint32_t kUnbounded = UINT32_MAX;

struct HirNode {
  HirKind kind = HirKind::Empty;
  uint32_t c = 0;            // Literal: a code point
  uint32_t class_index = 0;  // Class: index into Hir::classes
  Look look = Look::StartText;
  uint32_t min = 0, max = 0;  // Repetition; max kUnbounded for none
  bool greedy = true;
  uint32_t capture_index = 0;  // Capture: from 1
  uint32_t child = 0;          // Repetition, Capture
  Vec<uint32_t> children;
};

struct Hir {
  Vec<HirNode> nodes;
  Vec<CharClass> classes;
  uint32_t root = 0;
  uint32_t capture_count = 0;  // groups from 1
};

}  // namespace velmor::regex
