// The small ownership, lock and map types under platform/base.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/box.hpp"
#include "platform/base/mutex.hpp"
#include "platform/base/shared.hpp"
#include "platform/base/u64_map.hpp"

namespace {

// Counts its live instances.
struct Tracked {
  // Keeps the address of the test's counter, so that counter must be declared outside the scope of
  // the handles.
  explicit Tracked(int* live) : live(live) { ++*live; }
  // With copying deleted and no move constructor, a handle can only pass on the same object, so
  // the counter follows real creation and destruction.
  Tracked(const Tracked&) = delete;
  ~Tracked() { --*live; }
  int* live;
};

// Handles go from one to three, then back to one, while the object count stays at 1.
TEST(Shared, CopiesShareOneObjectThatGoesWithTheLast) {
  int live = 0;
  {
    velmor::Shared<const Tracked> a = velmor::share<const Tracked>(&live);
    velmor::Shared<const Tracked> b = a;
    velmor::Shared<const Tracked> c;
    EXPECT_FALSE(c);
    c = b;
    EXPECT_TRUE(a == c);
    EXPECT_EQ(a.get(), c.get());
    a = nullptr;
    // Drops b's own reference and takes over c's, leaving b as the last handle.
    b = std::move(c);
    EXPECT_FALSE(c);
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

// Four threads make 80000 copies and drops in all against one reference count. A lost update would
// destroy the object early or keep it alive after the last handle.
TEST(Shared, CountIsRightWhenThreadsCopyAndDrop) {
  int live = 0;
  velmor::Shared<const Tracked> root = velmor::share<const Tracked>(&live);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&root] {
      for (int i = 0; i < 20000; ++i) velmor::Shared<const Tracked> copy = root;
    });
  // Joining comes first because the threads use root by reference and live is a plain int.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(live, 1);
  root = nullptr;
  EXPECT_EQ(live, 0);
}

TEST(Box, OwnsOneObjectAcrossMoves) {
  int live = 0;
  {
    velmor::Box<Tracked> a = velmor::make_box<Tracked>(&live);
    velmor::Box<Tracked> b = std::move(a);
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->live, &live);
    velmor::Box<Tracked> c = velmor::make_box<Tracked>(&live);
    EXPECT_EQ(live, 2);
    c = std::move(b);  // the object c held goes
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

TEST(U64Map, FindsEveryKeyAfterGrowingAndNoOther) {
  velmor::U64Map<uint64_t> map;
  // Looks up 0 before anything is inserted; 0 later becomes a real key, as the first of the
  // shifted ones.
  EXPECT_EQ(map.find(0), nullptr);
  // Keys that differ only in their high bits land on the same slot unless
  // the hash mixes them.
  std::vector<uint64_t> keys;
  for (uint64_t i = 0; i < 20000; ++i) keys.push_back(i << 40);
  // These run from 1 to 139994, below 1 << 40, so they never repeat a shifted key and the map must
  // hold 40000 entries.
  for (uint64_t i = 0; i < 20000; ++i) keys.push_back(i * 7 + 1);
  for (uint64_t key : keys) map[key] = key ^ 0x5555;
  EXPECT_EQ(map.size(), keys.size());
  for (uint64_t key : keys) {
    const uint64_t* value = map.find(key);
    ASSERT_NE(value, nullptr) << key;
    EXPECT_EQ(*value, key ^ 0x5555);
  }
  // 3 is not of the form i * 7 + 1, and the next key tried lies past the largest shifted one,
  // 19999 << 40.
  EXPECT_EQ(map.find(3), nullptr);
  EXPECT_EQ(map.find(uint64_t{20001} << 40), nullptr);
  EXPECT_EQ(map[2], 0u);  // absent: inserted as V()
  EXPECT_EQ(map.size(), keys.size() + 1);
}

TEST(RecursiveMutex, ExcludesOtherThreadsAndLetsTheHolderTakeItAgain) {
  velmor::RecursiveMutex lock;
  {
    velmor::MutexGuard outer(lock);
    velmor::MutexGuard inner(lock);  // same thread: no deadlock
  }
  // Not atomic on purpose: if two threads held the lock together, increments could be lost and the
  // total would fall short of 4 * 50000.
  uint64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50000; ++i) {
        velmor::MutexGuard guard(lock);
        velmor::MutexGuard again(lock);
        ++counter;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 200000u);
}

}  // namespace
