// libFuzzer target: the path-pattern compiler. A malformed pattern ends in
// velmor::Fatal, the expected failure; anything else escaping is a bug, and so
// is an accepted definition that breaks the invariants checked below.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/fatal.hpp"
#include "platform/log/log.hpp"
#include "router/src/resource.hpp"

namespace {

struct Quiet : velmor::log::Subscriber {
  void event(const velmor::log::Event&) override {}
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
  try {
    velmor::router::ResourceDef def = velmor::router::ResourceDef::new_(pattern);
    check(pattern, def);
  } catch (const velmor::Fatal&) {
    // a malformed pattern: the compiler's expected way to refuse it
  }
  return 0;
}
