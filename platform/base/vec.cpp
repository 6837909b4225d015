/*
 * Untyped storage for growable arrays: sizes are checked before multiplying, growth is geometric,
 * and raw bytes move by memcpy.
 */
#include "platform/base/vec.hpp"

#include <cstring>

namespace velmor::vec_storage {
namespace {

// Division keeps count * size from overflowing; with a 64-bit size_t, 16-byte elements allow 2^59
// - 1.
size_t max_count(size_t size) { return static_cast<size_t>(-1) / 2 / size; }

}  // namespace

void* allocate(size_t count, size_t size) {
  if (count > max_count(size)) throw std::bad_alloc();
  const size_t bytes = count * size;
  return ::operator new(bytes);
}

Grown grow(size_t capacity, size_t needed, size_t size) {
  const size_t most = max_count(size);
  if (needed > most) throw std::bad_alloc();
  // Comparing with most / 2 first keeps the doubling from overflowing. Capacity 8 with 20 needed
  // gives 20, not 16.
  size_t doubled = capacity > most / 2 ? most : 2 * capacity;
  const size_t least = size <= 16 ? 8 : 4;
  if (doubled < least) doubled = least;
  const size_t grown = doubled < needed ? needed : doubled;
  const size_t bytes = grown * size;
  return {::operator new(bytes), grown};
}

void relocate(void* fresh, void* old, size_t bytes) noexcept {
  if (bytes > 0) std::memcpy(fresh, old, bytes);
  if (old != nullptr) ::operator delete(old);
}

}  // namespace velmor::vec_storage
