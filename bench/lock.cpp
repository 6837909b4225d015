// The registries' lock under contention, while its holder writes a line
// the way the stderr logger does (a formatted write and a flush: one system
// call). Compared with a spin lock that waits without pausing, which is
// what the registries used before. Run with process CPU time: a waiter that
// spins burns a core for as long as the holder writes, one that sleeps does
// not.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

#include "platform/base/mutex.hpp"

namespace {

// The former lock: compare-and-swap, then a load loop without pause.
class SpinWithoutPause {
 public:
  void lock() {
    for (;;) {
      bool expected = false;
      if (held_.compare_exchange_weak(expected, true, std::memory_order_acquire)) return;
      while (held_.load(std::memory_order_relaxed)) {
      }
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

std::FILE* sink() {
  static std::FILE* const file = std::fopen("/dev/null", "w");
  return file;
}

template <class Lock>
void BM_WriteUnderLock(benchmark::State& state) {
  static Lock lock;
  for (auto _ : state) {
    lock.lock();
    std::fprintf(sink(), "warning: velmor_router::resource: Tail segments must have names (%d)\n",
                 state.thread_index());
    std::fflush(sink());
    lock.unlock();
  }
}

BENCHMARK_TEMPLATE(BM_WriteUnderLock, SpinWithoutPause)->ThreadRange(1, 8)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_WriteUnderLock, velmor::RecursiveMutex)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
