// Matching a path against a ResourceDef: what the router does at run time
// (the macros only check their patterns).
#include "router/src/resource.hpp"

namespace velmor::router {

// Compares a plain pattern by string equality, which yields no captures, and runs the regex for
// any other. The groups that took part are then paired with their names in group order. Nothing in
// the definition changes, so one definition can serve many paths.
Opt<PathMatch> ResourceDef::match_path(std::string_view path) const {
  if (pattern_type.kind == PatternType::Kind::Plain) {
    if (path != pattern_type.plain) return none;
    return PathMatch{};
  }
  if (!pattern_type.regex) return none;

  Opt<regex::Captures> found = pattern_type.regex->captures(path);
  if (!found) return none;

  const Vec<regex::GroupInfo>& groups = pattern_type.regex->groups();
  PathMatch result;
  size_t named = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!groups[i].name) continue;
    std::string_view name = named < pattern_type.names.size() ? pattern_type.names[named]
                                                              : std::string_view(*groups[i].name);
    // Counts named groups, including those that took no part: with groups a and b and only b
    // matched, b still gets names[1].
    ++named;
    if (i >= found->groups.size() || !found->groups[i]) continue;
    const regex::Captures::Range& range = *found->groups[i];
    if (range.begin > range.end || range.end > path.size()) continue;
    result.captures.emplace_back(name, path.substr(range.begin, range.end - range.begin));
  }
  return result;
}

}  // namespace velmor::router
