// What --check reports, each at the route attribute it is about:
//
// - a shadowed route: B registered after A in one group (services.hpp),
//   their methods meet, A has no `guard` of its own, and A's compiled
//   pattern takes B's path: B's own when it is plain, else every path of
//   sample.hpp (so that A must take every kind of value B's segments do);
// - a duplicate: the same method and the same pattern registered twice
//   where the later one cannot be reached: after an unguarded one in its
//   group, or, between groups, when neither has a guard (the same handler
//   in two groups is two applications, most likely tests');
// - an unregistered handler: no `.service(..)` call names it.
#pragma once

#include <string>
#include <vector>

#include "tools/velmor-routes/services.hpp"
#include "tools/velmor-routes/table.hpp"

namespace velmor::routes_tool {

struct Finding {
  Location at;
  std::string message;
};

// Routes are matched against the earlier ones that may take their paths,
// which are few where patterns begin differently. Where thousands begin
// alike, the matches stop at this many, and the check says so.
inline constexpr size_t max_pattern_matches = 2'000'000;

struct Findings {
  std::vector<Finding> findings;  // in the order of the files and of the lines in them
  std::string incomplete;         // why some routes were not matched, if so
};

Findings check_routes(const Table& table, const std::vector<Group>& groups);

}  // namespace velmor::routes_tool
