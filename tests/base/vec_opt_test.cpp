// Vec and Opt: the element operations that hand-written containers get
// wrong (growth, aliasing, shifting, destruction), checked with an element
// type that counts its live instances and keeps a value.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"

namespace {

using velmor::Opt;
using velmor::Vec;

int live = 0;
int copies_before_throw = -1;  // -1: copies never throw

struct Item {
  Item() : value("-") { ++live; }
  Item(const char* v) : value(v) { ++live; }  // NOLINT: convenient in tables
  Item(const Item& other) : value(other.value) {
    if (copies_before_throw == 0) throw std::runtime_error("copy refused");
    if (copies_before_throw > 0) --copies_before_throw;
    ++live;
  }
  Item(Item&& other) noexcept : value(std::move(other.value)) { ++live; }
  Item& operator=(const Item&) = default;
  Item& operator=(Item&&) noexcept = default;
  ~Item() { --live; }
  friend bool operator==(const Item& a, const Item& b) { return a.value == b.value; }
  std::string value;  // long enough to live on the heap: a bad move shows
};

std::string joined(const Vec<Item>& v) {
  std::string out;
  for (const Item& i : v) out += (out.empty() ? "" : ",") + i.value;
  return out;
}

class VecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live = 0;
    copies_before_throw = -1;
  }
  void TearDown() override { EXPECT_EQ(live, 0) << "elements leaked or destroyed twice"; }
};

TEST_F(VecTest, GrowsKeepingElementsAndTheirOrder) {
  Vec<Item> v;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    std::string s = "element number " + std::to_string(i);
    v.push_back(Item(s.c_str()));
    expected += (i ? "," : "") + s;
  }
  EXPECT_EQ(v.size(), 100u);
  EXPECT_EQ(joined(v), expected);
  EXPECT_EQ(live, 100);
}

// push_back of an element of the same Vec when it is full: the new element
// must be made before the old storage goes.
TEST_F(VecTest, PushBackOfOwnElementWhileGrowing) {
  Vec<Item> v;
  v.push_back("a first element on the heap");
  while (v.size() < v.capacity()) v.push_back("filler element on the heap");
  v.push_back(v[0]);
  EXPECT_EQ(v.back().value, "a first element on the heap");
  v.emplace_back(v[0]);
  EXPECT_EQ(v.back().value, "a first element on the heap");
  v.resize(v.capacity() + 1, v[0]);
  EXPECT_EQ(v.back().value, "a first element on the heap");
}

TEST_F(VecTest, InsertEraseResizeAssign) {
  struct Case {
    const char* name;
    void (*edit)(Vec<Item>&);
    const char* after;
  };
  const Case cases[] = {
      {"insert at front", [](Vec<Item>& v) { v.insert(v.begin(), Item("x")); }, "x,a,b,c,d"},
      {"insert in middle", [](Vec<Item>& v) { v.insert(v.begin() + 2, Item("x")); }, "a,b,x,c,d"},
      {"insert at end", [](Vec<Item>& v) { v.insert(v.end(), Item("x")); }, "a,b,c,d,x"},
      {"insert range in middle",
       [](Vec<Item>& v) {
         const Item more[] = {"x", "y", "z"};
         v.insert(v.begin() + 1, more, more + 3);
       },
       "a,x,y,z,b,c,d"},
      {"insert empty range", [](Vec<Item>& v) { v.insert(v.begin() + 1, v.end(), v.end()); }, "a,b,c,d"},
      {"erase one", [](Vec<Item>& v) { v.erase(v.begin() + 1); }, "a,c,d"},
      {"erase range", [](Vec<Item>& v) { v.erase(v.begin() + 1, v.begin() + 3); }, "a,d"},
      {"erase all", [](Vec<Item>& v) { v.erase(v.begin(), v.end()); }, ""},
      {"resize down", [](Vec<Item>& v) { v.resize(2); }, "a,b"},
      {"resize up", [](Vec<Item>& v) { v.resize(6); }, "a,b,c,d,-,-"},
      {"resize up with value", [](Vec<Item>& v) { v.resize(5, Item("v")); }, "a,b,c,d,v"},
      {"assign", [](Vec<Item>& v) { v.assign(3, v[3]); }, "d,d,d"},
      {"pop and clear",
       [](Vec<Item>& v) {
         v.pop_back();
         v.clear();
       },
       ""},
  };
  for (const Case& c : cases) {
    live = 0;
    {
      Vec<Item> v = {"a", "b", "c", "d"};
      c.edit(v);
      EXPECT_EQ(joined(v), c.after) << c.name;
      EXPECT_EQ(static_cast<size_t>(live), v.size()) << c.name;
    }
    EXPECT_EQ(live, 0) << c.name;
  }
}

TEST_F(VecTest, CopiesAreDeepMovesTakeTheStorage) {
  Vec<Item> a = {"one", "two"};
  Vec<Item> b = a;
  b[0].value = "changed";
  EXPECT_EQ(joined(a), "one,two");
  Vec<Item> c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT: moved-from state is specified
  EXPECT_EQ(joined(c), "changed,two");
  a = c;
  EXPECT_TRUE(a == c);
  Vec<Item>& self = a;  // through a reference: the compiler warns at `a = std::move(a)`
  a = std::move(self);  // self-move keeps the value
  EXPECT_EQ(joined(a), "changed,two");
  c = Vec<Item>(a.begin(), a.begin() + 1);
  EXPECT_EQ(joined(c), "changed");
  EXPECT_FALSE(a == c);
}

// A copy that throws halfway through a constructor: the elements already
// made are destroyed (the storage goes with them; the sanitizer build sees
// a leak of it).
TEST_F(VecTest, ConstructorsReleaseWhatTheyMadeWhenACopyThrows) {
  const Vec<Item> source = {"a", "b", "c", "d"};
  for (int made : {0, 1, 3}) {
    copies_before_throw = made;
    EXPECT_THROW(Vec<Item> copy(source), std::runtime_error) << made;
    copies_before_throw = made;
    EXPECT_THROW(Vec<Item>(source.begin(), source.end()), std::runtime_error) << made;
    copies_before_throw = made;
    EXPECT_THROW(Vec<Item>(4, source[0]), std::runtime_error) << made;
    EXPECT_EQ(live, 4) << made;
  }
}

// Trivially copyable elements grow, copy and free through code shared by
// every element type: check their values across many growths, by each way
// of growing, and that a count past what a Vec may hold is refused whatever
// the element's size.
TEST(Vec, TriviallyCopyableElementsGrowAndTooManyIsRefused) {
  struct Wide {
    uint64_t a, b, c;  // over 16 bytes: a different first capacity
  };
  Vec<uint32_t> narrow;
  Vec<Wide> wide;
  for (uint32_t i = 0; i < 5000; ++i) {
    narrow.push_back(i);
    wide.push_back({i, i * 2u, i * 3u});
  }
  Vec<uint32_t> inserted;
  inserted.insert(inserted.end(), narrow.data(), narrow.data() + 3000);
  inserted.insert(inserted.begin(), narrow.data() + 3000, narrow.data() + 5000);
  Vec<uint32_t> copied = narrow;
  copied.resize(7000, 9u);
  for (uint32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(narrow[i], i);
    ASSERT_EQ(copied[i], i);
    ASSERT_EQ(wide[i].c, i * 3u);
    ASSERT_EQ(inserted[(i + 2000) % 5000], i);
  }
  EXPECT_EQ(copied[6999], 9u);

  // One past the most a Vec holds (half the address space): refused before
  // the allocator is asked, which under the sanitizers would abort instead.
  const size_t half = static_cast<size_t>(-1) / 2;
  EXPECT_THROW(narrow.reserve(half / sizeof(uint32_t) + 1), std::bad_alloc);
  EXPECT_THROW(wide.reserve(half / sizeof(Wide) + 1), std::bad_alloc);
  EXPECT_THROW(Vec<char>(half + 1), std::bad_alloc);
  EXPECT_EQ(narrow.size(), 5000u) << "a refused reserve changes nothing";
}

// Resizing one element at a time, or inserting a few at a time, grows the
// storage geometrically as push_back does: a table kept by index then costs
// linear time, not quadratic.
TEST(Vec, GrowingByResizeOrInsertReallocatesLogarithmicallyOften) {
  Vec<uint32_t> resized;
  Vec<Item> inserted_items;
  Vec<uint32_t> inserted;
  const uint32_t three[] = {1, 2, 3};
  size_t reallocations[3] = {0, 0, 0};
  for (uint32_t i = 1; i <= 10000; ++i) {
    const size_t before[3] = {resized.capacity(), inserted_items.capacity(), inserted.capacity()};
    resized.resize(i);
    inserted_items.resize(i, "x");
    inserted.insert(inserted.end(), three, three + 3);
    reallocations[0] += resized.capacity() != before[0];
    reallocations[1] += inserted_items.capacity() != before[1];
    reallocations[2] += inserted.capacity() != before[2];
  }
  EXPECT_EQ(resized.size(), 10000u);
  EXPECT_EQ(inserted.size(), 30000u);
  for (size_t count : reallocations) EXPECT_LE(count, 16u);
}

#if defined(VELMOR_DCHECKS) && VELMOR_DCHECKS
TEST(VecDeathTest, DebugBuildsCheckIndicesAndEmptyAccess) {
  Vec<int> v = {1, 2, 3};
  Vec<int> empty;
  Opt<int> nothing;
  EXPECT_DEATH((void)v[3], "check failed: i < size_");
  EXPECT_DEATH((void)empty.back(), "check failed: size_ > 0");
  EXPECT_DEATH(empty.pop_back(), "check failed: size_ > 0");
  EXPECT_DEATH((void)*nothing, "check failed: has_");
}
#endif

TEST_F(VecTest, OptHoldsAndDropsItsValue) {
  Opt<Item> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.value_or("fallback").value, "fallback");
  Opt<Item> full = Item("held value on the heap");
  EXPECT_TRUE(full.has_value());
  EXPECT_EQ(live, 1);
  Opt<Item> copy = full;
  EXPECT_TRUE(copy == full);
  Opt<Item> moved = std::move(copy);
  EXPECT_EQ(moved->value, "held value on the heap");
  moved = velmor::none;
  EXPECT_FALSE(moved);
  EXPECT_FALSE(moved == full);
  moved.emplace("emplaced");
  moved.emplace("emplaced again");
  EXPECT_EQ((*moved).value, "emplaced again");
  const Opt<Item>& self = full;  // through a reference: the compiler warns at `full = full`
  full = self;                   // self-assignment keeps the value
  EXPECT_EQ(full->value, "held value on the heap");
  Item taken = *std::move(full);
  EXPECT_EQ(taken.value, "held value on the heap");
}

}  // namespace
