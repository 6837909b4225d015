// The out-of-line parts of the base types that need the standard library's
// thread support: Shared's atomic count (shared.hpp) and RecursiveMutex
// (mutex.hpp). Their headers name neither <atomic> nor <mutex>, so that only
// this file pays for them, and both live here so that a clean build parses
// the two standard headers in one unit (g++ 12: 0.57 G instructions
// together, 0.70 G when they land in two units).
#include <atomic>
#include <mutex>
#include <new>

#include "platform/base/mutex.hpp"
#include "platform/base/shared.hpp"

namespace velmor {
namespace detail {
namespace {

using Count = std::atomic<size_t>;
static_assert(sizeof(Count) == sizeof(size_t) && alignof(Count) <= alignof(size_t),
              "SharedCount's storage holds a std::atomic<size_t>");

VELMOR_INLINE Count& count_in(unsigned char* storage) { return *std::launder(reinterpret_cast<Count*>(storage)); }

}  // namespace

SharedCount::SharedCount() noexcept { new (storage_) Count(1); }

void SharedCount::retain() noexcept { count_in(storage_).fetch_add(1, std::memory_order_relaxed); }

bool SharedCount::release() noexcept { return count_in(storage_).fetch_sub(1, std::memory_order_acq_rel) == 1; }

}  // namespace detail

namespace {

std::recursive_mutex& mutex_of(void* mutex) { return *static_cast<std::recursive_mutex*>(mutex); }

}  // namespace

RecursiveMutex::RecursiveMutex() : mutex_(new std::recursive_mutex) {}

RecursiveMutex::~RecursiveMutex() { delete &mutex_of(mutex_); }

void RecursiveMutex::lock() { mutex_of(mutex_).lock(); }

void RecursiveMutex::unlock() { mutex_of(mutex_).unlock(); }

}  // namespace velmor
