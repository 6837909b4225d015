// libFuzzer target: the path-pattern compiler. A malformed pattern ends in
// velmor::Fatal, the expected failure; anything else escaping is a bug, and so
// is an accepted definition that breaks the invariants checked below. The
// macros' check_pattern must refuse exactly what the compiler refuses, with
// the same message, and warn as often, on the patterns the macros can see:
// the values of string literals, so UTF-8 (on other bytes its common case
// accepts what the regex engine refuses).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/fatal.hpp"
#include "platform/base/utf8.hpp"
#include "platform/log/log.hpp"
#include "router/src/resource.hpp"

namespace {

struct Quiet : velmor::log::Subscriber {
  void event(const velmor::log::Event&) override { ++count; }
  int count = 0;
};

void check(const std::string& pattern, const velmor::router::ResourceDef& def) {
  using velmor::router::PatternSegment;
  using velmor::router::PatternType;
  if (def.patterns != pattern) abort();
  const PatternType& type = def.pattern_type;
  if (type.kind == PatternType::Kind::Plain) {
    if (type.plain != pattern || type.regex || def.segments.size() != 1 || def.segments[0].text != pattern ||
        !def.match_path(pattern)) {
      abort();
    }
    return;
  }
  if (!type.regex) abort();
  size_t params = 0;
  for (const PatternSegment& segment : def.segments) params += segment.kind == PatternSegment::Kind::Param;
  // The first variable segment always opens a named group. (Later ones may
  // not: a custom body with an open "[" takes the rest of the expression
  // into its class.)
  if (params > velmor::router::max_dynamic_segments || (params > 0 && type.names.empty())) abort();
  def.match_path(pattern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Quiet quiet;
  velmor::log::set_subscriber(&quiet);
  std::string pattern(reinterpret_cast<const char*>(data), size);
  bool built = true;
  std::string built_message;
  quiet.count = 0;
  try {
    velmor::router::ResourceDef def = velmor::router::ResourceDef::new_(pattern);
    check(pattern, def);
  } catch (const velmor::Fatal& e) {
    // a malformed pattern: the compiler's expected way to refuse it
    built = false;
    built_message = e.message();
  }
  if (!velmor::utf8::is_utf8(pattern)) return 0;
  const int built_warnings = quiet.count;
  quiet.count = 0;
  bool checked = true;
  std::string checked_message;
  try {
    velmor::router::check_pattern(pattern);
  } catch (const velmor::Fatal& e) {
    checked = false;
    checked_message = e.message();
  }
  if (checked != built || checked_message != built_message || quiet.count != built_warnings) abort();
  return 0;
}
