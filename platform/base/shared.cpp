/*
 * Keeps an atomic reference count inside SharedCount's raw bytes.
 */
#include "platform/base/shared.hpp"

#include <atomic>
#include <new>

namespace velmor::detail {
namespace {

using Count = std::atomic<size_t>;
static_assert(sizeof(Count) == sizeof(size_t) && alignof(Count) <= alignof(size_t),
              "SharedCount's storage holds a std::atomic<size_t>");

Count& count_in(unsigned char* storage) { return *std::launder(reinterpret_cast<Count*>(storage)); }

}  // namespace

SharedCount::SharedCount() noexcept { new (storage_) Count(1); }

// Relaxed is enough: the caller already holds a reference, so the count cannot reach zero
// meanwhile.
void SharedCount::retain() noexcept { count_in(storage_).fetch_add(1, std::memory_order_relaxed); }

// fetch_sub returns the old count, so 1 means last; acquire-release orders other owners' accesses
// before destruction.
bool SharedCount::release() noexcept { return count_in(storage_).fetch_sub(1, std::memory_order_acq_rel) == 1; }

}  // namespace velmor::detail
