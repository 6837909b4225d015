// Where in a path pattern a complaint of the path compiler lies, and the
// pattern drawn with a caret line under that place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::pattern_tool {

// Bytes [begin, end) of a pattern.
struct Range {
  size_t begin = 0;
  size_t end = 0;
};

// The part of `pattern` that the compiler's fatal `message` is about: the
// malformed or unsupported segment, the segments past the limit, or the
// segment whose regular expression the engine refuses (the first one
// that, with the ones before it, no longer compiles). Nothing when the
// message names no place.
std::optional<Range> locate_error(std::string_view pattern, std::string_view message);

// What an unnamed tail (a pattern ending in `*` after its last capture)
// drops from the definition: the text after the last capture. Nothing when
// the pattern has no such tail or does not compile.
std::optional<Range> dropped_tail(std::string_view pattern);

// Two lines, each indented by two spaces: the pattern, with control
// characters written as escapes so that it stays on one line, and carets
// under `range` (one caret for an empty range), followed by `label` when
// there is one.
std::string underline(std::string_view pattern, Range range, std::string_view label = {});

}  // namespace velmor::pattern_tool
