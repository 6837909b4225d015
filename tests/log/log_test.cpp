/*
 * Checks where a log event goes: to the subscriber if one is installed, otherwise to the logger if
 * that accepts its level and target, otherwise nowhere. Both handlers are process-wide pointers
 * that the setters swap, returning the previous one, so the tests in this process take them out
 * first and put them back afterwards. The location an event carries belongs to its thread instead.
 * The logger that RUST_LOG configures is tested in child processes, which judge it by its exact
 * stderr output and exit code.
 */
#include "platform/log/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmor::log {
namespace {

struct Recorded {
  Level level;
  std::string target;
  std::string message;
};

class RecordingSubscriber : public Subscriber {
 public:
  void event(const Event& event) override {
    // The text is copied into strings, so a record stays valid after the event is gone.
    events.push_back({event.level, std::string(event.target), std::string(event.message)});
  }
  std::vector<Recorded> events;
};

class RecordingLogger : public Logger {
 public:
  explicit RecordingLogger(Level max) : max_(max) {}
  bool enabled(Level level, std::string_view target) const override {
    // Severer levels compare lower, so a maximum of Warn lets Error through and stops Info. The
    // target is matched by prefix: "accepted::deeper" passes.
    return level <= max_ && target.starts_with("accepted");
  }
  void log(const Event& event) override {
    events.push_back({event.level, std::string(event.target), std::string(event.message)});
  }
  std::vector<Recorded> events;

 private:
  Level max_;
};

// Installs a subscriber and a logger for one test and restores what was there.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handlers are taken out as well as saved, so a test starts with neither and its first
    // set_logger returns nullptr.
    saved_subscriber_ = set_subscriber(nullptr);
    saved_logger_ = set_logger(nullptr);
  }
  void TearDown() override {
    set_subscriber(saved_subscriber_);
    set_logger(saved_logger_);
  }

 private:
  Subscriber* saved_subscriber_ = nullptr;
  Logger* saved_logger_ = nullptr;
};

TEST_F(LogTest, SubscriberTakesEveryEventBeforeTheLogger) {
  RecordingSubscriber subscriber;
  RecordingLogger logger(Level::Trace);
  EXPECT_EQ(set_logger(&logger), nullptr);
  EXPECT_EQ(set_subscriber(&subscriber), nullptr);

  warn("accepted::x", "first");
  emit(Level::Trace, "elsewhere", "second");

  ASSERT_EQ(subscriber.events.size(), 2u);
  EXPECT_EQ(subscriber.events[0].level, Level::Warn);
  EXPECT_EQ(subscriber.events[0].target, "accepted::x");
  EXPECT_EQ(subscriber.events[0].message, "first");
  EXPECT_EQ(subscriber.events[1].level, Level::Trace);
  // The logger would have accepted "first" by level and target, so its empty list shows that the
  // subscriber kept the event from it.
  EXPECT_TRUE(logger.events.empty());

  EXPECT_EQ(set_subscriber(nullptr), &subscriber);
  warn("accepted::x", "third");
  ASSERT_EQ(logger.events.size(), 1u);
  EXPECT_EQ(logger.events[0].message, "third");
  EXPECT_EQ(set_logger(nullptr), &logger);
}

TEST_F(LogTest, LoggerGetsOnlyWhatItAccepts) {
  RecordingLogger logger(Level::Warn);
  set_logger(&logger);
  warn("accepted", "kept");
  emit(Level::Info, "accepted", "too verbose");
  warn("rejected", "wrong target");
  emit(Level::Error, "accepted::deeper", "error");
  set_logger(nullptr);
  warn("accepted", "nobody listens");

  ASSERT_EQ(logger.events.size(), 2u);
  EXPECT_EQ(logger.events[0].message, "kept");
  EXPECT_EQ(logger.events[0].level, Level::Warn);
  EXPECT_EQ(logger.events[1].target, "accepted::deeper");
  EXPECT_EQ(logger.events[1].level, Level::Error);
}

TEST_F(LogTest, HandlerFailuresAndReentryStayInside) {
  struct Throwing : Subscriber {
    void event(const Event&) override { throw std::runtime_error("broken subscriber"); }
  } throwing;
  set_subscriber(&throwing);
  EXPECT_NO_THROW(warn("t", "m"));

  struct Reentrant : Subscriber {
    void event(const Event& event) override {
      messages.emplace_back(event.message);
      // Logging from inside a handler must reach the same handler without blocking, so no plain
      // lock may be held during the call. The test on the message ends the recursion after one
      // step.
      if (event.message == "outer") warn("t", "inner");
    }
    std::vector<std::string> messages;
  } reentrant;
  set_subscriber(&reentrant);
  warn("t", "outer");
  EXPECT_EQ(reentrant.messages, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(LogTest, ConcurrentEmittersAndSwapsLoseNothing) {
  struct Counting : Subscriber {
    void event(const Event&) override { count.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> count{0};
  } first, second;
  set_subscriber(&first);

  constexpr int threads = 8;
  constexpr int per_thread = 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([] {
      for (int i = 0; i < per_thread; ++i) warn("t", "m");
    });
  }
  // Each swap replaces one subscriber directly with the other, so an event always finds one of
  // them and the two counts must add up to 8 * 2000 = 16000. Relaxed counting is enough because
  // the totals are read after the joins.
  for (int i = 0; i < 100; ++i) set_subscriber(i % 2 == 0 ? &second : &first);
  for (std::thread& worker : workers) worker.join();
  set_subscriber(nullptr);
  EXPECT_EQ(first.count.load() + second.count.load(), threads * per_thread);
}

class NamedLocation final : public Location {
 public:
  explicit NamedLocation(std::string where) : where_(std::move(where)) {}
  std::string describe() override { return where_; }

 private:
  std::string where_;
};

// Scopes nest: when the inner one ends, the outer location is back. The "-" stands for an event
// without a location.
TEST_F(LogTest, EventsCarryTheLocationOfTheirThreadsExpansion) {
  std::vector<std::string> seen;
  class Where : public Subscriber {
   public:
    explicit Where(std::vector<std::string>& seen) : seen_(seen) {}
    void event(const Event& event) override { seen_.push_back(event.location ? event.location->describe() : "-"); }

   private:
    std::vector<std::string>& seen_;
  } subscriber(seen);
  set_subscriber(&subscriber);
  NamedLocation outer("a.rs:1:1");
  NamedLocation inner("b.rs:2:2");
  warn("x", "before");
  {
    LocationScope a(&outer);
    warn("x", "outer");
    {
      LocationScope b(&inner);
      warn("x", "inner");
      // Another thread has none of its own.
      std::thread([] { warn("x", "other thread"); }).join();
    }
    warn("x", "outer again");
  }
  warn("x", "after");
  set_subscriber(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"-", "a.rs:1:1", "b.rs:2:2", "-", "a.rs:1:1", "-"}));
}

// The names are unpadded; the stderr lines below pad them to five characters, as in `[WARN  x]`.
TEST(LevelName, AllLevels) {
  EXPECT_EQ(level_name(Level::Error), "ERROR");
  EXPECT_EQ(level_name(Level::Warn), "WARN");
  EXPECT_EQ(level_name(Level::Info), "INFO");
  EXPECT_EQ(level_name(Level::Debug), "DEBUG");
  EXPECT_EQ(level_name(Level::Trace), "TRACE");
}

// Sets RUST_LOG for this process, or removes it (nullptr): setenv and
// unsetenv are POSIX's, _putenv_s the Windows C runtime's (where an empty
// value removes the variable).
void set_rust_log(const char* value) {
#if defined(_WIN32)
  _putenv_s("RUST_LOG", value != nullptr ? value : "");
#else
  if (value != nullptr) {
    // The 1 lets setenv replace a value inherited from the parent process.
    setenv("RUST_LOG", value, 1);
  } else {
    unsetenv("RUST_LOG");
  }
#endif
}

// The RUST_LOG logger is installed on the facility's first use in a process,
// so these run in a fresh child process each.
class RustLogDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style runs the test program anew for each child instead of continuing a copy of
  // this process, where logging may already have been used. For the same reason this fixture does
  // not build on LogTest, whose SetUp would touch the facility before RUST_LOG is set.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The longest matching directive wins: `resource` is held to warn although `velmor_router` is off,
// and "app" falls to the bare `info`. The anchored pattern also fails on extra output.
TEST_F(RustLogDeathTest, FilterFromEnvironmentWritesToStderr) {
  EXPECT_EXIT(
      {
        set_rust_log("info,velmor_router=off,velmor_router::resource=warn");
        warn("velmor_router::resource", "printed");
        emit(Level::Info, "velmor_router::resource", "too verbose");
        warn("velmor_router::other", "silenced");
        emit(Level::Info, "app", "app info");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^\\[WARN  velmor_router::resource\\] printed\n\\[INFO  app\\] app info\n$");
}

// The bad directive costs a warning but leaves `trace` in force, so the event after the
// subscriber's removal is printed.
TEST_F(RustLogDeathTest, SubscriberStillWinsOverEnvironmentLogger) {
  EXPECT_EXIT(
      {
        set_rust_log("trace,bad=nonsense");
        RecordingSubscriber subscriber;
        set_subscriber(&subscriber);
        warn("x", "to the subscriber");
        set_subscriber(nullptr);
        warn("x", "to stderr");
        std::exit(subscriber.events.size() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^warning: invalid RUST_LOG directive 'bad=nonsense', ignoring it\n\\[WARN  x\\] to stderr\n$");
}

// The warn call makes the first use happen before the logger is asked for, so nullptr means that
// none was installed.
TEST_F(RustLogDeathTest, NoLoggerWithoutRustLog) {
  EXPECT_EXIT(
      {
        set_rust_log(nullptr);
        warn("x", "dropped");
        Logger* installed = set_logger(nullptr);
        std::exit(installed == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace velmor::log
