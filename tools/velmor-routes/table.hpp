// The route table of a crate: every resource the route macros register, as
// the macros themselves make it (codegen/src/route: the same argument
// parsing, the same errors), with the prefix of a `#[scope]` module joined
// to the paths of the module's own functions as the scope macro joins it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/velmor-routes/crate.hpp"

namespace velmor::routes_tool {

// One resource: a `route` with several methods is one, each method
// attribute under `routes` is one.
struct Resource {
  std::vector<std::string> methods;  // as registered: "GET", "PURGE"
  std::string path;                  // the whole pattern, a scope's prefix joined
  std::string name;                  // the `name` option, else the function's name
  std::vector<std::string> guards;   // as written
  std::vector<std::string> wraps;    // as written
  std::string error;                 // the macro's message when it refuses the route
  Location at;                       // the attribute
  size_t handler = 0;
};

// A function with a route attribute: what `.service(..)` registers.
struct Handler {
  std::string path;  // "crate::api::users::show"
  std::string name;  // the function's name as a path's last segment names it
  const Module* module = nullptr;
  std::vector<size_t> resources;  // in the order they are registered
  bool failed = false;            // the macro refuses it: nothing is registered
  Location at;                    // its route attribute
  bool registered = false;
  bool registered_by_path = false;  // through the `use` items; else by name
};

struct Table {
  std::vector<Resource> resources;
  std::vector<Handler> handlers;
  // (the module's scope, the function's name) -> handler
  std::map<std::pair<const names::Scope*, std::string>, size_t> by_function;
  std::multimap<std::string, size_t> by_name;
};

// The routes of every module of the crate; each route the macros refuse is
// listed with the macro's message, which also goes to the diagnostics.
Table collect_routes(Crate& crate);

}  // namespace velmor::routes_tool
