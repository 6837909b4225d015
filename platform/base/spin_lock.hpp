// SpinLock: the lock of the process-wide registries (the logging facility,
// the kept capture names), which are held for short moments and rarely
// contended. The thread that holds it may take it again (logging dispatches
// with it held, and a handler may log).
//
// Built on the GCC and Clang atomic builtins instead of std::recursive_mutex,
// because <mutex> (with the <chrono> it brings) costs every translation unit
// that sees it more to compile than these two users need.
#pragma once

namespace velmor {

class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() {
    const void* self = thread_tag();
    if (__atomic_load_n(&owner_, __ATOMIC_RELAXED) == self) {
      ++depth_;
      return;
    }
    for (;;) {
      const void* expected = nullptr;
      if (__atomic_compare_exchange_n(&owner_, &expected, self, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) break;
      while (__atomic_load_n(&owner_, __ATOMIC_RELAXED) != nullptr) {
      }
    }
    depth_ = 1;
  }
  void unlock() {
    if (--depth_ == 0) __atomic_store_n(&owner_, nullptr, __ATOMIC_RELEASE);
  }

 private:
  // A distinct address per thread.
  static const void* thread_tag() {
    thread_local const char tag = 0;
    return &tag;
  }
  const void* owner_ = nullptr;  // the holding thread's tag, or nullptr
  unsigned depth_ = 0;           // touched only by the holder
};

// Holds the lock for its lifetime.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~SpinLockGuard() { lock_.unlock(); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace velmor
