// RecursiveMutex: the lock of the process-wide registries (the logging
// facility, the kept capture names). The thread that holds it may take it
// again (logging dispatches with it held, and a handler may log), and it
// may hold it for a while (a logger writes to stderr), so the others wait
// asleep rather than spinning: under the compiler's parallel front end they
// would burn the cores its other threads need.
//
// The platform's own recursive lock (sync.cpp: a critical section on
// Windows, a recursive pthread mutex elsewhere), kept out of this header so
// that no other translation unit sees <windows.h> or <pthread.h>.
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
  void* mutex_;  // the platform's lock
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
