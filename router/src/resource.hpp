// Path patterns: "/users/{id}" compiled into a resource definition.
//
// A pattern is cut into constant text and variable segments ("{name}",
// "{name:body}", and a final "{name}*" that takes the rest of the path). A
// pattern without variable parts is matched as plain text; any other is
// compiled into one regular expression with a named capture group per
// variable segment. A malformed pattern is refused with a PatternError,
// whose message is what the macros panic with; a pattern ending in an
// unnamed "*" logs a warning at target "velmor_router::resource" and is
// accepted.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/base/opt.hpp"
#include "platform/base/result.hpp"
#include "platform/base/vec.hpp"
#include "platform/regex/regex.hpp"
#include "router/src/pattern_error.hpp"

namespace velmor::router {

// At most this many variable segments per pattern.
inline constexpr size_t max_dynamic_segments = 16;

struct PatternSegment {
  enum class Kind : unsigned char { Text, Param };
  Kind kind;
  std::string text;  // Text: constant text. Param: the name.

  friend bool operator==(const PatternSegment&, const PatternSegment&) = default;
};

struct PatternType {
  enum class Kind : unsigned char { Plain, Compiled };
  Kind kind = Kind::Plain;
  std::string plain;            // Plain: the whole pattern
  Opt<regex::Regex> regex;      // Compiled
  Vec<std::string_view> names;  // Compiled: views of never-released copies
};

// A successful match of a path: the text of each named group that took part,
// in group order. Values are views into the matched path.
struct PathMatch {
  Vec<std::pair<std::string_view, std::string_view>> captures;
};

class ResourceDef {
 public:
  // `ResourceDef::new` (`new` is a C++ keyword).
  static Result<ResourceDef, PatternError> new_(std::string pattern);

  // Plain: `path` equals the pattern. Compiled: the expression matches at
  // the start of `path` (to its end, unless the pattern ends in a tail).
  Opt<PathMatch> match_path(std::string_view path) const;

  std::string patterns;
  PatternType pattern_type;
  Vec<PatternSegment> segments;
};

Result<std::pair<PatternType, Vec<PatternSegment>>, PatternError> parse(std::string_view pattern);

// What a macro needs of a pattern: the checks of ResourceDef::new_ (the same
// error on a malformed pattern, the same warning) without building
// what matches paths. Where every variable segment takes the default body,
// the engine checks the expression with the bodies left out, which is all a
// name can make fail, and is several times cheaper; with names no engine
// refuses, in a pattern of at most max_pattern_unchecked bytes, it is not
// compiled at all.
Result<Unit, PatternError> check_pattern(std::string_view pattern);

// Room in the engine's size limit for all that segments with default bodies
// add to an expression beside its static text: the groups, the bodies, the
// anchors and the engine's own prefix. Far more than the most they take
// (39,680 bytes, for sixteen "{name}" segments).
inline constexpr uint64_t default_segments_room = 1 << 20;
// The longest pattern whose static text (at most all of it) fits the
// engine's size limit beside such segments for sure, at the engine's cost
// per byte of literal text. The static text of a longer one may exceed the
// limit, as "/" + 1 MB + "/{id}" does.
inline constexpr size_t max_pattern_unchecked = (regex::kDefaultSizeLimit - default_segments_room) / regex::kInstSize;

struct ParamParse {
  PatternSegment segment;
  std::string piece;           // the expression piece
  std::string_view following;  // the text after the segment (view into the argument)
  bool tail = false;
  bool custom = false;  // the segment has a body of its own ("{name:body}")
};
// `text` starts with "{"; a malformed segment is refused.
Result<ParamParse, PatternError> parse_param(std::string_view text);

}  // namespace velmor::router
