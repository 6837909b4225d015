// libFuzzer target: the path-pattern compiler. A malformed pattern is
// refused with a PatternError, the expected failure; any exception escaping
// is a bug, and so is an accepted definition that breaks the invariants
// checked below. The macros' check_pattern must refuse exactly what the
// compiler refuses, with the same message, and warn as often, on the
// patterns the macros can see: the values of string literals, so UTF-8 (on
// other bytes its common case accepts what the regex engine refuses).
//
// The input is the pattern, or, when it starts with 0xFF (never part of
// UTF-8), a pattern with runs: after that first byte, a byte 0xFF and the
// two after it, a count N (little-endian), stand for the character before
// them repeated N times more. So a short input reaches static texts as long
// as the regex engine's size limit allows and longer (up to max_pattern
// bytes), where the check must still agree; and since such inputs take a
// thousand times as long, they are a kind of their own, which mutations of
// the other inputs rarely make.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/utf8.hpp"
#include "platform/log/log.hpp"
#include "platform/regex/limits.hpp"
#include "router/src/resource.hpp"

namespace {

// Longer patterns are compiled, not matched (below).
constexpr size_t max_matched = 4096;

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
  // (Matching takes time with the product of the program's length and the
  // path's where threads start everywhere, `{a:.*}aaa..`: long runs are
  // only compiled.)
  if (pattern.size() <= max_matched) def.match_path(pattern);
}

// Half as much static text again as the engine's size limit has room for.
constexpr size_t max_pattern = velmor::regex::kDefaultSizeLimit / velmor::regex::kInstSize * 3 / 2;

// The pattern `data` stands for, its runs written out.
std::string pattern_of(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] != 0xFF) return std::string(reinterpret_cast<const char*>(data), size);
  std::string pattern;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] != 0xFF || i + 2 >= size) {
      pattern += static_cast<char>(data[i]);
      continue;
    }
    const size_t count = data[i + 1] | size_t{data[i + 2]} << 8;
    i += 2;
    // The last character: its lead byte and at most three continuation bytes.
    size_t start = pattern.size();
    while (start > 0 && pattern.size() - start < 3 && (static_cast<uint8_t>(pattern[start - 1]) & 0xC0) == 0x80)
      --start;
    if (start == 0) continue;
    const std::string unit = pattern.substr(start - 1);
    for (size_t n = 0; n < count && pattern.size() + unit.size() <= max_pattern; ++n) pattern += unit;
  }
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Quiet quiet;
  velmor::log::set_subscriber(&quiet);
  const std::string pattern = pattern_of(data, size);
  quiet.count = 0;
  auto built = velmor::router::ResourceDef::new_(pattern);
  if (built.ok()) check(pattern, *built);
  if (!velmor::utf8::is_utf8(pattern)) return 0;
  const int built_warnings = quiet.count;
  quiet.count = 0;
  auto checked = velmor::router::check_pattern(pattern);
  if (checked.ok() != built.ok() || quiet.count != built_warnings) abort();
  if (!checked.ok() && checked.error().message != built.error().message) abort();
  return 0;
}
