#include "platform/log/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/mutex.hpp"
#include "platform/base/vec.hpp"
#include "platform/log/env_logger.hpp"

namespace velmor::log {
namespace {

// The facility's registration: the subscriber slot, the plain logger, and
// whether the RUST_LOG logger has been considered yet. Dispatch holds the
// lock (which its holder may take again), so a handler that logs while
// handling is served, and an object that was replaced is no longer used by
// any other thread.
struct Registry {
  RecursiveMutex lock;
  bool initialised = false;
  Subscriber* subscriber = nullptr;
  Logger* logger = nullptr;
};

// Where the macro expanding on this thread was called (LocationScope).
thread_local Location* current_location = nullptr;

Registry& registry() {
  // Never destroyed: events may still be emitted while the process exits.
  static Registry* const instance = new Registry;
  return *instance;
}

// Installs the RUST_LOG logger on first use. Called with the lock held.
void initialise(Registry& state) {
  if (state.initialised) return;
  state.initialised = true;
  const char* filter_text = std::getenv("RUST_LOG");
  if (filter_text == nullptr) return;
  Vec<std::string> problems;
  EnvFilter filter = EnvFilter::parse(filter_text, &problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "warning: %s\n", problem.c_str());
  // Lives as long as the process: it may be handed back by set_logger and
  // used by whoever keeps it.
  state.logger = new StreamLogger(std::move(filter), stderr);
}

}  // namespace

Subscriber* set_subscriber(Subscriber* subscriber) {
  Registry& state = registry();
  MutexGuard guard(state.lock);
  initialise(state);
  Subscriber* previous = state.subscriber;
  state.subscriber = subscriber;
  return previous;
}

Logger* set_logger(Logger* logger) {
  Registry& state = registry();
  MutexGuard guard(state.lock);
  initialise(state);
  Logger* previous = state.logger;
  state.logger = logger;
  return previous;
}

void emit(Level level, std::string_view target, std::string_view message) noexcept {
  try {
    Registry& state = registry();
    MutexGuard guard(state.lock);
    initialise(state);
    Event event{level, target, message, current_location};
    if (state.subscriber != nullptr) {
      state.subscriber->event(event);
    } else if (state.logger != nullptr && state.logger->enabled(level, target)) {
      state.logger->log(event);
    }
  } catch (...) {
    // Logging cannot fail: a handler's failure stays inside the facility.
  }
}

LocationScope::LocationScope(Location* location) noexcept : previous_(current_location) { current_location = location; }

LocationScope::~LocationScope() { current_location = previous_; }

std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "?";
}

}  // namespace velmor::log
