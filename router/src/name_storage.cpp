#include "router/src/name_storage.hpp"

#include <algorithm>
#include <string>

#include "platform/base/mutex.hpp"
#include "platform/base/vec.hpp"

namespace velmor::router {
namespace {

// The names, sorted, each in a string of its own that is never moved or
// released, so views of them stay valid.
struct NameStorage {
  RecursiveMutex lock;
  Vec<const std::string*> names;
};

NameStorage& storage() {
  static NameStorage* const instance = new NameStorage;  // never released
  return *instance;
}

}  // namespace

std::string_view keep_name(std::string_view name) {
  NameStorage& state = storage();
  MutexGuard guard(state.lock);
  auto at = std::lower_bound(state.names.begin(), state.names.end(), name,
                             [](const std::string* kept, std::string_view n) { return std::string_view(*kept) < n; });
  if (at != state.names.end() && **at == name) return **at;
  const std::string* kept = new std::string(name);
  state.names.insert(at, kept);
  return *kept;
}

size_t kept_name_count() {
  NameStorage& state = storage();
  MutexGuard guard(state.lock);
  return state.names.size();
}

}  // namespace velmor::router
