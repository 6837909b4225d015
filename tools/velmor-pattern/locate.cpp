#include "tools/velmor-pattern/locate.hpp"

#include <cstdio>
#include <vector>

#include "platform/regex/regex.hpp"
#include "router/src/resource.hpp"

namespace velmor::pattern_tool {
namespace {

// A variable segment as the compiler cuts it: its bytes in the pattern
// and the expression piece it becomes.
struct Segment {
  Range range;
  std::string piece;
};

struct Cut {
  std::vector<Segment> segments;
  size_t rest = 0;      // where the text after the last segment starts
  std::string failure;  // the compiler's message when a segment is refused
  size_t failure_at = 0;
};

// Cuts `pattern` into segments with the compiler's own segment parser, up
// to the first segment it refuses.
Cut cut(std::string_view pattern) {
  Cut out;
  std::string_view rest = pattern;
  for (size_t open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    const size_t begin = static_cast<size_t>(rest.data() - pattern.data()) + open;
    auto param = router::parse_param(rest.substr(open));
    if (!param.ok()) {
      out.failure = std::move(param.error().message);
      out.failure_at = begin;
      break;
    }
    const size_t end = static_cast<size_t>(param->following.data() - pattern.data());
    out.segments.push_back({{begin, end}, std::move(param->piece)});
    rest = param->following;
  }
  out.rest = static_cast<size_t>(rest.data() - pattern.data());
  return out;
}

}  // namespace

std::optional<Range> locate_error(std::string_view pattern, std::string_view message) {
  const Cut parts = cut(pattern);
  if (!parts.failure.empty()) {
    // A malformed segment (no closing brace) or a tail with an expression:
    // both run to the end of the pattern.
    if (parts.failure == message) return Range{parts.failure_at, pattern.size()};
    return std::nullopt;
  }
  if (message.starts_with("Only ") && parts.segments.size() > router::max_dynamic_segments)
    return Range{parts.segments[router::max_dynamic_segments].range.begin, parts.segments.back().range.end};

  const std::string wrong = "Wrong path pattern: \"" + std::string(pattern) + "\" ";
  if (!message.starts_with(wrong)) return std::nullopt;
  const std::string_view engine_message = message.substr(wrong.size());
  std::string expression;
  for (const Segment& segment : parts.segments) {
    expression += segment.piece;
    auto compiled = regex::Regex::compile(expression);
    if (!compiled && compiled.error().message == engine_message) return segment.range;
  }
  return std::nullopt;
}

std::optional<Range> dropped_tail(std::string_view pattern) {
  if (!pattern.ends_with('*')) return std::nullopt;
  const Cut parts = cut(pattern);
  if (!parts.failure.empty() || parts.rest >= pattern.size()) return std::nullopt;
  return Range{parts.rest, pattern.size()};
}

std::string underline(std::string_view pattern, Range range, std::string_view label) {
  std::string line = "  ";
  std::string carets = "  ";
  size_t column = 0;  // display columns of the pattern so far
  size_t from = 0;
  size_t to = 0;
  for (size_t i = 0; i <= pattern.size(); ++i) {
    if (i == range.begin) from = column;
    if (i == range.end) to = column;
    if (i == pattern.size()) break;
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    std::string shown;
    if (c == '\n') {
      shown = "\\n";
    } else if (c == '\r') {
      shown = "\\r";
    } else if (c == '\t') {
      shown = "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      shown = buffer;
    } else {
      shown = static_cast<char>(c);
    }
    line += shown;
    // A UTF-8 continuation byte shares the column of its character.
    if ((c & 0xC0) != 0x80) column += shown.size();
  }
  carets.append(from, ' ');
  carets.append(to > from ? to - from : 1, '^');
  if (!label.empty()) {
    carets += ' ';
    carets += label;
  }
  return line + "\n" + carets + "\n";
}

}  // namespace velmor::pattern_tool
