// The RUST_LOG logger: a filter in the usual env-logger syntax and a logger
// that writes accepted records to a stream, one line each:
//
//   [WARN  velmor_router::resource] Tail segments must have names. ...
//
// Filter syntax: a comma-separated list of directives, optionally followed by
// "/text" (only records whose message contains that text are written).
// A directive is a level (`warn`: the level for every target), a target
// (`velmor_router`: every level for that target), or `target=level`. Level
// names are off, error, warn, info, debug, trace, in any case. A target
// directive covers the target itself and everything below it on `::`
// boundaries (`velmor_router` covers `velmor_router::resource`, not
// `velmor_routerx`); the longest matching target wins, and of two equal
// ones the later. A filter without any valid directive accepts errors only.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/vec.hpp"
#include "platform/log/log.hpp"

namespace velmor::log {

enum class LevelFilter : unsigned char { Off = 0, Error, Warn, Info, Debug, Trace };

struct Directive {
  std::string target;  // empty: every target
  LevelFilter level = LevelFilter::Off;
};

class EnvFilter {
 public:
  // Invalid directives are skipped; each one adds a line to `problems`
  // (when given) in the form "invalid RUST_LOG directive '<directive>', ignoring it".
  static EnvFilter parse(std::string_view filter_text, Vec<std::string>* problems = nullptr);

  bool enabled(Level level, std::string_view target) const;
  bool accepts_message(std::string_view message) const;

  const Vec<Directive>& directives() const { return directives_; }
  const std::string& message_filter() const { return message_filter_; }

 private:
  Vec<Directive> directives_;
  std::string message_filter_;
};

// "[LEVEL target] message\n", the level left-aligned in five columns; with
// "file:line:col: " before the message when the event comes from an
// expansion whose call site the compiler gives.
std::string format_record(const Event& event);

// Writes the records its filter accepts to `stream` (not owned), one write
// per record.
class StreamLogger final : public Logger {
 public:
  StreamLogger(EnvFilter filter, std::FILE* stream) : filter_(std::move(filter)), stream_(stream) {}

  bool enabled(Level level, std::string_view target) const override;
  void log(const Event& event) override;

  const EnvFilter& filter() const { return filter_; }

 private:
  EnvFilter filter_;
  std::FILE* stream_;
};

}  // namespace velmor::log
