// RecursiveMutex: the lock of the process-wide registries (the logging
// facility, the kept capture names). The thread that holds it may take it
// again (logging dispatches with it held, and a handler may log), and it
// may hold it for a while (a logger writes to stderr), so the others wait
// asleep rather than spinning: under the compiler's parallel front end they
// would burn the cores its other threads need.
//
// A std::recursive_mutex, kept out of this header: <mutex> (with the
// <chrono> it brings) costs every translation unit that sees it more to
// compile than these two users need, so only sync.cpp pays for it.
#pragma once

namespace velmor {

class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock();
  void unlock();

 private:
  void* mutex_;  // the std::recursive_mutex
};

// Holds the mutex for its lifetime.
class MutexGuard {
 public:
  explicit MutexGuard(RecursiveMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexGuard() { mutex_.unlock(); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

 private:
  RecursiveMutex& mutex_;
};

}  // namespace velmor
