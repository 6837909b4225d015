// Logging: leveled events with a target and a `message` field.
//
// One subscriber slot for the process. When no subscriber is installed, an
// event goes, at its level and with its target, to a plain logger if one is
// installed and accepts that level for that target. When RUST_LOG is set
// (a filter such as `warn` or `velmor_router::resource=warn`, see
// env_logger.hpp), a stderr logger is installed on first use of the
// facility. Logging never fails and never throws.
//
// The registration of subscriber and logger is one of the two pieces of
// process-wide state of the system; it is safe to use from several threads.
// Events are delivered one at a time: while an installed subscriber or
// logger handles an event, other threads wait, so once set_subscriber or
// set_logger has returned, the previous object is no longer in use by any
// other thread and may be destroyed. Part of the same registration is, per
// thread, where the macro expanding on that thread was called (a
// LocationScope that the host bridge holds for one expansion), so that a
// record can say where it comes from.
#pragma once

#include <string>
#include <string_view>

namespace velmor::log {

enum class Level : unsigned char { Error = 1, Warn, Info, Debug, Trace };

// Where the macro expanding on this thread was called.
class Location {
 public:
  // "file:line:col", or "" where the compiler says nothing (the IDE's
  // server gives no file). Asked only when a record is written.
  virtual std::string describe() = 0;

 protected:
  ~Location() = default;
};

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;  // the `message` field
  // Where the expanding macro was called, or nullptr outside an expansion.
  Location* location = nullptr;
};

// Makes `location` the one of the events this thread emits while the scope
// lives; the one before comes back when it ends.
class LocationScope {
 public:
  explicit LocationScope(Location* location) noexcept;
  ~LocationScope();
  LocationScope(const LocationScope&) = delete;
  LocationScope& operator=(const LocationScope&) = delete;

 private:
  Location* previous_;
};

class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual void event(const Event& event) = 0;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Event& event) = 0;
};

// Installs the process's subscriber (nullptr removes it). The object must
// outlive its installation. Returns the previous one.
Subscriber* set_subscriber(Subscriber* subscriber);
// Installs the plain logger (nullptr removes it). Returns the previous one,
// which is the RUST_LOG logger when that was installed first.
Logger* set_logger(Logger* logger);

// Hands the event to the subscriber, or else to the logger if it accepts the
// level for the target. Anything a handler throws is swallowed. A handler
// that logs from inside its own handling is served as well (same thread).
void emit(Level level, std::string_view target, std::string_view message) noexcept;
inline void warn(std::string_view target, std::string_view message) noexcept { emit(Level::Warn, target, message); }

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_name(Level level) noexcept;

}  // namespace velmor::log
