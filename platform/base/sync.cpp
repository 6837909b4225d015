// The out-of-line parts of the base types that need the platform's thread
// support: Shared's atomic count (shared.hpp) and RecursiveMutex
// (mutex.hpp). Their headers name neither the atomics nor the lock, so that
// only this file pays for them.
//
// The count uses the compiler's atomic operations (GCC's and Clang's
// __atomic builtins, MSVC's interlocked intrinsics) rather than <atomic>,
// which costs a unit of the core 0.19 G instructions of g++ 12 to compile
// (2% of it) for these two operations.
//
// The lock is the platform's own recursive one: a critical section on
// Windows, a recursive pthread mutex elsewhere. std::recursive_mutex is not
// one of them: MinGW's compilers with the win32 thread model (Debian's
// default flavour, GCC 12) have no <mutex>, and where it exists it wraps the
// same primitive behind <mutex> and <chrono>, which cost this unit more to
// compile than the rest of it.
#include <new>

#if defined(_WIN32)
// Only the kernel's synchronisation API, and no min/max macros: in a unity
// build the units after this one see what <windows.h> defines.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#include "platform/base/concat.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/mutex.hpp"
#include "platform/base/shared.hpp"

namespace velmor {
namespace detail {
namespace {

VELMOR_INLINE size_t* count_in(unsigned char* storage) { return std::launder(reinterpret_cast<size_t*>(storage)); }

// A new reference is counted relaxed (nothing is published through it); a
// dropped one with acquire-release order, so that the last owner sees every
// other owner's writes before it destroys the object. MSVC's interlocked
// operations are full barriers.
#if defined(_MSC_VER) && !defined(__clang__)
#if defined(_WIN64)
void add_one(size_t* count) noexcept { _InterlockedIncrement64(reinterpret_cast<volatile __int64*>(count)); }
size_t take_one(size_t* count) noexcept {
  return static_cast<size_t>(_InterlockedDecrement64(reinterpret_cast<volatile __int64*>(count)));
}
#else
void add_one(size_t* count) noexcept { _InterlockedIncrement(reinterpret_cast<volatile long*>(count)); }
size_t take_one(size_t* count) noexcept {
  return static_cast<size_t>(_InterlockedDecrement(reinterpret_cast<volatile long*>(count)));
}
#endif
#else
void add_one(size_t* count) noexcept { __atomic_add_fetch(count, 1, __ATOMIC_RELAXED); }
size_t take_one(size_t* count) noexcept { return __atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL); }
#endif

}  // namespace

SharedCount::SharedCount() noexcept { new (storage_) size_t(1); }

void SharedCount::retain() noexcept { add_one(count_in(storage_)); }

// take_one gives the count after the decrement.
bool SharedCount::release() noexcept { return take_one(count_in(storage_)) == 0; }

}  // namespace detail

#if defined(_WIN32)

// A critical section may be entered again by its owner, and its waiters
// sleep once a short spin has not got it. Initialising one cannot fail
// since Windows Vista.
namespace {

CRITICAL_SECTION& section_of(void* mutex) { return *static_cast<CRITICAL_SECTION*>(mutex); }

}  // namespace

RecursiveMutex::RecursiveMutex() : mutex_(new CRITICAL_SECTION) { InitializeCriticalSection(&section_of(mutex_)); }

RecursiveMutex::~RecursiveMutex() {
  DeleteCriticalSection(&section_of(mutex_));
  delete &section_of(mutex_);
}

void RecursiveMutex::lock() { EnterCriticalSection(&section_of(mutex_)); }

void RecursiveMutex::unlock() { LeaveCriticalSection(&section_of(mutex_)); }

#else

namespace {

pthread_mutex_t& mutex_of(void* mutex) { return *static_cast<pthread_mutex_t*>(mutex); }

// What std::recursive_mutex throws for, as a fatal error.
[[noreturn]] void lock_failed(const char* what, int error) {
  fatal(concat({"internal error: ", what, " of the registries' lock failed (error ",
                Decimal(static_cast<uint64_t>(error)), ")"}));
}

}  // namespace

RecursiveMutex::RecursiveMutex() : mutex_(new pthread_mutex_t) {
  pthread_mutexattr_t attributes;
  int error = pthread_mutexattr_init(&attributes);
  if (error == 0) {
    error = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (error == 0) error = pthread_mutex_init(&mutex_of(mutex_), &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  if (error != 0) {
    delete &mutex_of(mutex_);
    lock_failed("the creation", error);
  }
}

RecursiveMutex::~RecursiveMutex() {
  pthread_mutex_destroy(&mutex_of(mutex_));
  delete &mutex_of(mutex_);
}

// Fails only when the holder has taken it more often than the system
// counts (EAGAIN).
void RecursiveMutex::lock() {
  if (int error = pthread_mutex_lock(&mutex_of(mutex_)); error != 0) lock_failed("taking", error);
}

void RecursiveMutex::unlock() { pthread_mutex_unlock(&mutex_of(mutex_)); }

#endif

}  // namespace velmor
