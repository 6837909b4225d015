// The route table as it is printed: aligned columns for people, or a JSON
// array with one object per resource; both sorted by path, then method.
#pragma once

#include <string>

#include "tools/velmor-routes/table.hpp"

namespace velmor::routes_tool {

// METHOD PATH NAME HANDLER [GUARD] LOCATION [NOTE] [WRAP], a line each; the
// GUARD, WRAP and NOTE columns only when some route has one. An empty cell
// is `-`. NOTE says "not registered", or the macro's error.
std::string table_text(const Table& table);

// [{"methods": [..], "path": .., "name": .., "handler": .., "guards": [..],
// "wraps": [..], "file": .., "line": N, "column": N, "registered": bool,
// "registered_by": "path" | "name" | null}, ...], with "error": ".." on a
// route the macro refuses.
std::string table_json(const Table& table);

}  // namespace velmor::routes_tool
