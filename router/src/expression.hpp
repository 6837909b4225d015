// The regular expression of a path pattern, shared by what checks a pattern
// (check_pattern, resource.cpp: the macros) and what builds a definition
// that matches paths (resource_build.cpp: the router at run time). Private
// to router/src.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/base/vec.hpp"
#include "platform/regex/regex.hpp"
#include "router/src/pattern_error.hpp"
#include "router/src/resource.hpp"

namespace velmor::router {

// A pattern without variable segments or a tail, matched as plain text.
bool is_plain(std::string_view pattern);

// The expression of a pattern that is not plain, and the same with the
// default bodies left out (`(?P<id>)` for `(?P<id>[^/]+)`). Refuses a
// malformed segment and too many of them; warns of an unnamed tail.
struct Expression {
  std::string full;
  std::string without_default_bodies;
  Vec<PatternSegment> segments;
  bool custom = false;  // some segment has a body of its own
};
Result<Expression, PatternError> expression_of(std::string_view pattern);

// The engine's refusal of `expression`, the expression of `pattern`:
// "Wrong path pattern: ..." with the engine's message.
PatternError wrong_pattern(std::string_view pattern, const regex::CompileError& error);
// Whether the engine takes `expression`, the expression of `pattern`, or
// its refusal.
Result<Unit, PatternError> check_expression(std::string_view pattern, const std::string& expression);

}  // namespace velmor::router
