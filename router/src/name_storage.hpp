// Never-released storage for capture-group names.
//
// A kept name stays valid, at the same address, until the process ends. Each
// distinct name is stored once, so compiling the same patterns again and
// again does not grow the storage. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmor::router {

// A view of a never-released copy of `name`.
std::string_view keep_name(std::string_view name);

// The number of distinct names kept so far.
size_t kept_name_count();

}  // namespace velmor::router
