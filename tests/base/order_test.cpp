// velmor::sort and the binary searches against the standard library's, on
// arrays of every small length (with many equal keys) and on longer random
// ones, so that off-by-one faults at the heap's last parent or at a search's
// ends show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/base/order.hpp"

namespace {

struct Keyed {
  int key;
  int tag;  // tells equal keys apart: their order after a sort is free
};

std::vector<std::vector<int>> inputs() {
  std::vector<std::vector<int>> all;
  std::mt19937 random(7);
  for (int length = 0; length <= 12; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::vector<int> keys;
      for (int i = 0; i < length; ++i) keys.push_back(static_cast<int>(random() % 5));
      all.push_back(keys);
    }
  }
  for (int length : {100, 1000, 4097}) {
    std::vector<int> keys;
    for (int i = 0; i < length; ++i) keys.push_back(static_cast<int>(random() % 300));
    all.push_back(keys);
    std::sort(keys.begin(), keys.end());
    all.push_back(keys);  // already sorted
    std::reverse(keys.begin(), keys.end());
    all.push_back(keys);  // sorted backwards
  }
  return all;
}

TEST(Order, SortOrdersAndKeepsEveryElement) {
  for (const std::vector<int>& keys : inputs()) {
    std::vector<Keyed> items;
    for (size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], static_cast<int>(i)});
    velmor::sort(items.data(), items.data() + items.size(),
                 [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<int> sorted_keys, tags;
    for (const Keyed& item : items) {
      sorted_keys.push_back(item.key);
      tags.push_back(item.tag);
    }
    std::vector<int> expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_keys, expected) << "length " << keys.size();
    std::sort(tags.begin(), tags.end());
    for (size_t i = 0; i < tags.size(); ++i) ASSERT_EQ(tags[i], static_cast<int>(i)) << "an element lost or doubled";

    std::vector<int> plain = keys;
    velmor::sort(plain.data(), plain.data() + plain.size());
    EXPECT_EQ(plain, expected);
  }
}

TEST(Order, BoundsAgreeWithTheStandardOnesForEveryValue) {
  for (std::vector<int> keys : inputs()) {
    std::sort(keys.begin(), keys.end());
    const int* first = keys.data();
    const int* last = keys.data() + keys.size();
    auto before = [](int a, int b) { return a < b; };
    for (int value = -1; value <= 301; ++value) {
      EXPECT_EQ(velmor::lower_bound(first, last, value, before) - first,
                std::lower_bound(keys.begin(), keys.end(), value) - keys.begin())
          << "lower_bound of " << value << " in " << keys.size();
      EXPECT_EQ(velmor::upper_bound(first, last, value, before) - first,
                std::upper_bound(keys.begin(), keys.end(), value) - keys.begin())
          << "upper_bound of " << value << " in " << keys.size();
    }
  }
}

// Like std::min and std::max: with equal arguments, the first.
TEST(Order, MinAndMaxReturnTheFirstOfEqualArguments) {
  struct Named {
    int key;
    const char* name;
    bool operator<(const Named& other) const { return key < other.key; }
  };
  const Named one{1, "one"}, other_one{1, "other"}, two{2, "two"};
  EXPECT_STREQ(velmor::min(one, other_one).name, "one");
  EXPECT_STREQ(velmor::max(one, other_one).name, "one");
  EXPECT_STREQ(velmor::min(two, one).name, "one");
  EXPECT_STREQ(velmor::max(one, two).name, "two");
}

}  // namespace
