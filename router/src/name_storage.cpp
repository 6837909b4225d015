#include "router/src/name_storage.hpp"

#include <string>

#include "platform/base/hash.hpp"
#include "platform/base/mutex.hpp"
#include "platform/base/u64_map.hpp"
#include "platform/base/vec.hpp"

namespace velmor::router {
namespace {

// Each name in a string of its own that is never moved or released, so
// views of it stay valid; found through the hash of its text (a pattern
// may hold tens of thousands of group names, so no sorted insertion).
struct NameStorage {
  RecursiveMutex lock;
  U64Map<Vec<const std::string*>> by_hash;
  size_t count = 0;
};

NameStorage& storage() {
  static NameStorage* const instance = new NameStorage;  // never released
  return *instance;
}

}  // namespace

std::string_view keep_name(std::string_view name) {
  NameStorage& state = storage();
  MutexGuard guard(state.lock);
  Vec<const std::string*>& same_hash = state.by_hash[hash_bytes(name)];
  for (const std::string* kept : same_hash) {
    if (*kept == name) return *kept;
  }
  const std::string* kept = new std::string(name);
  same_hash.push_back(kept);
  ++state.count;
  return *kept;
}

size_t kept_name_count() {
  NameStorage& state = storage();
  MutexGuard guard(state.lock);
  return state.count;
}

}  // namespace velmor::router
