// Path patterns: "/users/{id}" compiled into a resource definition.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/regex/regex.hpp"

namespace velmor::router {

struct PatternSegment {
  enum class Kind : unsigned char { Text, Param };
  Kind kind;
  std::string text;  // Text: constant text. Param: the name.
};

struct PatternType {
  enum class Kind : unsigned char { Plain, Compiled };
  Kind kind = Kind::Plain;
  std::string plain;                    // Plain: the whole pattern
  std::optional<regex::Regex> regex;    // Compiled
  std::vector<std::string_view> names;  // Compiled: views of never-released copies
};

class ResourceDef {
 public:
  // `ResourceDef::new` (`new` is a C++ keyword). Throws velmor::Fatal with
  // the compiler's message on a malformed pattern.
  static ResourceDef new_(std::string pattern);

  std::string patterns;
  PatternType pattern_type;
  std::vector<PatternSegment> segments;
};

// Throws velmor::Fatal on a malformed pattern.
std::pair<PatternType, std::vector<PatternSegment>> parse(std::string_view pattern);

struct ParamParse {
  PatternSegment segment;
  std::string piece;            // the expression piece
  std::string_view following;   // the text after the segment (view into the argument)
  bool tail = false;
};
// `text` starts with "{". Throws velmor::Fatal on a malformed segment.
ParamParse parse_param(std::string_view text);

}  // namespace velmor::router
