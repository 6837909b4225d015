/*
 * Checks that the names in a compiled pattern stay readable after the definition is gone, and that
 * equal names share one stored copy. The first test does this on one thread, comparing addresses
 * and the count of kept names; the second compiles from eight threads at once and inspects the
 * collected views after joining them.
 */
#include "router/src/name_storage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "router/src/resource.hpp"

namespace velmor::router {
namespace {

TEST(NameStorage, NamesOutliveTheirDefinitionAndAreStoredOnce) {
  velmor::Vec<std::string_view> names;
  {
    ResourceDef def = ResourceDef::new_("/{kept_first}/{kept_second}").value();
    names = def.pattern_type.names;
  }
  // Taken after the first compile, so the hundred repeats below must add nothing.
  size_t count = kept_name_count();
  EXPECT_EQ(names, (velmor::Vec<std::string_view>{"kept_first", "kept_second"}));
  for (int i = 0; i < 100; ++i) {
    ResourceDef again = ResourceDef::new_("/{kept_first}/{kept_second}").value();
    EXPECT_EQ(again.pattern_type.names[0].data(), names[0].data());
  }
  EXPECT_EQ(kept_name_count(), count);

  std::string temporary = "short_lived";
  std::string_view kept = keep_name(temporary);
  // Both texts are 11 characters, so a view still pointing into `temporary` would read
  // "overwritten" here.
  temporary.assign("overwritten");
  EXPECT_EQ(kept, "short_lived");
}

TEST(NameStorage, ConcurrentCompilesGetStableNames) {
  constexpr int threads = 8;
  constexpr int rounds = 200;
  // Sized before the threads start: each writes only its own element, so no lock is needed.
  std::vector<velmor::Vec<std::string_view>> seen(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &seen] {
      for (int i = 0; i < rounds; ++i) {
        // A name every thread shares, and one of its own per round.
        std::string own = "t" + std::to_string(t) + "_" + std::to_string(i);
        ResourceDef def = ResourceDef::new_("/{shared}/{" + own + "}/{rest}*").value();
        const velmor::Vec<std::string_view>& names = def.pattern_type.names;
        if (names.size() != 3 || names[0] != "shared" || names[1] != own || names[2] != "rest") {
          // Leaves 3 * i + 1 entries, never 600, so the size check after the join fails for this
          // thread.
          seen[t].push_back("wrong names");
          return;
        }
        seen[t].insert(seen[t].end(), names.begin(), names.end());
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  const char* shared = nullptr;
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(seen[t].size(), 3u * rounds) << "thread " << t;
    for (int i = 0; i < rounds; ++i) {
      // Each round appended three names: for i = 5, entry 15 is "shared" and entry 16 the thread's
      // own.
      std::string_view name = seen[t][3 * i];
      if (shared == nullptr) shared = name.data();
      EXPECT_EQ(name.data(), shared);  // one copy of "shared" for everybody
      EXPECT_EQ(seen[t][3 * i + 1], "t" + std::to_string(t) + "_" + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace velmor::router
