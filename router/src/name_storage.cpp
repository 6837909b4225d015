#include "router/src/name_storage.hpp"

#include <mutex>
#include <set>
#include <string>

namespace velmor::router {
namespace {

// Elements of a std::set never move, so views of them stay valid.
struct NameStorage {
  std::mutex lock;
  std::set<std::string, std::less<>> names;
};

NameStorage& storage() {
  static NameStorage* const instance = new NameStorage;  // never released
  return *instance;
}

}  // namespace

std::string_view keep_name(std::string_view name) {
  NameStorage& state = storage();
  std::lock_guard guard(state.lock);
  auto found = state.names.find(name);
  if (found == state.names.end()) found = state.names.emplace(name).first;
  return *found;
}

size_t kept_name_count() {
  NameStorage& state = storage();
  std::lock_guard guard(state.lock);
  return state.names.size();
}

}  // namespace velmor::router
