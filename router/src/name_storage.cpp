#include "router/src/name_storage.hpp"

#include <string>
#include <vector>

#include "platform/base/spin_lock.hpp"

namespace velmor::router {
namespace {

// The names, sorted, each in a string of its own that is never moved or
// released, so views of them stay valid.
struct NameStorage {
  SpinLock lock;
  std::vector<const std::string*> names;
};

NameStorage& storage() {
  static NameStorage* const instance = new NameStorage;  // never released
  return *instance;
}

}  // namespace

std::string_view keep_name(std::string_view name) {
  NameStorage& state = storage();
  SpinLockGuard guard(state.lock);
  // The first name not less than `name`.
  size_t low = 0;
  size_t high = state.names.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (std::string_view(*state.names[mid]) < name) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < state.names.size() && *state.names[low] == name) return *state.names[low];
  const std::string* kept = new std::string(name);
  state.names.insert(state.names.begin() + static_cast<std::ptrdiff_t>(low), kept);
  return *kept;
}

size_t kept_name_count() {
  NameStorage& state = storage();
  SpinLockGuard guard(state.lock);
  return state.names.size();
}

}  // namespace velmor::router
