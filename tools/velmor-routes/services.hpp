// Where the crate registers its handlers: every `.service(PATH)` call whose
// argument is a path, anywhere in the items of its modules (function
// bodies, closures, impl blocks, macro calls), resolved to a handler
// through the module's `use` items where it can be, else by the path's last
// segment.
//
// Calls are grouped by what they register into, in the order they are
// written: one method chain (`App::new().service(a).service(b)`), or one
// receiver in one function body (`cfg.service(a); cfg.service(b);`).
// Resources are tried in registration order within a group; between groups
// the order is not known.
#pragma once

#include <string>
#include <vector>

#include "tools/velmor-routes/crate.hpp"
#include "tools/velmor-routes/table.hpp"

namespace velmor::routes_tool {

struct Registration {
  size_t handler = 0;
  bool by_path = false;  // resolved through the `use` items; else by name
  Location at;           // the argument
};

struct Group {
  std::vector<Registration> registrations;  // in order
};

// Marks the handlers of `table` that a call registers, and returns the
// groups of calls (every group with a registration of a handler).
std::vector<Group> find_registrations(Crate& crate, Table& table);

}  // namespace velmor::routes_tool
