// Paths that a compiled path pattern accepts: for each, the fewest
// characters the pattern's expression takes, found by a breadth-first walk
// of its program (platform/regex/compile.hpp), each class filled with a
// character of one kind when it has one: a lowercase letter, a digit, an
// uppercase letter, `-`, `_`, `.`, `~`, a letter beyond ASCII; and the
// shortest of one character more. Taken together they tell a pattern that
// takes every value of a segment from one that takes only some: `[^/]+`
// gives "a", "0", "A", "-", ..., "aa"; `\d+` gives "0" and "00".
//
// The walk takes the look-around assertions it cannot judge without the
// text (word boundaries) as holding; every path it makes is matched against
// the pattern, and those the pattern refuses are dropped.
#pragma once

#include <string>
#include <vector>

#include "router/src/resource.hpp"

namespace velmor::routes_tool {

// The path of a plain pattern; for a compiled one the paths described
// above, the first made with lowercase letters. Empty when the expression
// accepts nothing that it can tell.
std::vector<std::string> sample_paths(const router::ResourceDef& pattern);

// The first of them alone (cheaper): nothing when there is none.
std::string first_sample_path(const router::ResourceDef& pattern, bool& found);

}  // namespace velmor::routes_tool
