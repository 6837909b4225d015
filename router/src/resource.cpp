#include "router/src/resource.hpp"

#include "router/src/expression.hpp"

#include "platform/base/compiler.hpp"
#include "platform/base/concat.hpp"
#include "platform/log/log.hpp"

namespace velmor::router {
namespace {

constexpr std::string_view regex_flags = "(?s-m)";
constexpr std::string_view segment_body = "[^/]+";
constexpr std::string_view tail_body = ".*";

constexpr std::string_view log_target = "velmor_router::resource";
constexpr std::string_view unnamed_tail_warning =
    "Tail segments must have names. Consider `.../{tail}*`. This may become a panic in the future.";

VELMOR_COLD PatternError malformed_segment(std::string_view rest) {
  return {concat({"pattern \"", rest, "\" contains malformed dynamic segment"})};
}

VELMOR_COLD PatternError too_many_segments(size_t count) {
  return {
      concat({"Only ", Decimal(max_dynamic_segments), " dynamic segments are allowed, provided: ", Decimal(count)})};
}

VELMOR_COLD PatternError custom_tail() { return {"custom regex is not supported for tail match"}; }

// A dynamic segment read where it lies: views into the text it was read
// from.
struct ParamScan {
  std::string_view name;
  std::string_view body;       // its own, or the default one
  std::string_view following;  // the text after the segment
  bool tail = false;
  bool custom = false;  // "{name:body}"
};

// `text` starts with "{"; a malformed segment is refused.
Result<ParamScan, PatternError> scan_param(std::string_view text) {
  if (text.empty() || text.front() != '{') return malformed_segment(text);

  // Every brace counts, escaped or inside a class alike.
  size_t depth = 0;
  size_t close = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}') {
      // depth >= 1 here: text starts with "{" and we stop when it returns to 0
      if (--depth == 0) {
        close = i;
        break;
      }
    }
  }
  if (close == std::string_view::npos) return malformed_segment(text);

  std::string_view inner = text.substr(1, close - 1);
  std::string_view following = text.substr(close + 1);
  bool tail = following == "*";

  std::string_view name = inner;
  std::string_view body;
  bool custom = false;
  if (size_t colon = inner.find(':'); colon != std::string_view::npos) {
    if (tail) return custom_tail();
    name = inner.substr(0, colon);
    body = inner.substr(colon + 1);
    custom = true;
  } else if (tail) {
    body = tail_body;
    following = following.substr(1);
  } else {
    body = segment_body;
  }

  return ParamScan{name, body, following, tail, custom};
}

}  // namespace

Result<ParamParse, PatternError> parse_param(std::string_view text) {
  VELMOR_ASSIGN_OR_RETURN(const ParamScan scan, scan_param(text));
  ParamParse result{{PatternSegment::Kind::Param, std::string(scan.name)}, {}, scan.following, scan.tail, scan.custom};
  result.piece.reserve(scan.name.size() + scan.body.size() + 6);
  result.piece += "(?P<";
  result.piece += scan.name;
  result.piece += '>';
  result.piece += scan.body;
  result.piece += ')';
  return result;
}

bool is_plain(std::string_view pattern) {
  return pattern.find('{') == std::string_view::npos && !pattern.ends_with('*');
}

Result<Expression, PatternError> expression_of(std::string_view pattern) {
  using Kind = PatternSegment::Kind;
  Expression e;
  e.full = "(";
  e.full += regex_flags;
  e.full += '^';
  e.without_default_bodies = e.full;
  size_t dynamic_segments = 0;
  bool has_tail = false;

  std::string_view rest = pattern;
  for (size_t open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    std::string_view prefix = rest.substr(0, open);
    e.segments.push_back({Kind::Text, std::string(prefix)});
    const std::string escaped = regex::escape(prefix);
    e.full += escaped;
    e.without_default_bodies += escaped;

    VELMOR_ASSIGN_OR_RETURN(auto&& param, parse_param(rest.substr(open)));
    if (param.tail) has_tail = true;
    e.custom = e.custom || param.custom;
    e.without_default_bodies += "(?P<";
    e.without_default_bodies += param.segment.text;
    e.without_default_bodies += ">)";
    e.segments.push_back(std::move(param.segment));
    e.full += param.piece;
    rest = param.following;
    ++dynamic_segments;
  }

  if (rest.ends_with('*')) {
    // An unnamed tail: the trailing text takes no part in the definition.
    log::warn(log_target, unnamed_tail_warning);
  } else if (!rest.empty()) {
    e.segments.push_back({Kind::Text, std::string(rest)});
    const std::string escaped = regex::escape(rest);
    e.full += escaped;
    e.without_default_bodies += escaped;
  }

  if (dynamic_segments > max_dynamic_segments) return too_many_segments(dynamic_segments);

  // Group 1 spans the matched pattern; the end anchor keeps a non-tail
  // pattern from matching a longer path.
  e.full += ')';
  e.without_default_bodies += ')';
  if (!has_tail) {
    e.full += '$';
    e.without_default_bodies += '$';
  }
  return e;
}

VELMOR_COLD PatternError wrong_pattern(std::string_view pattern, const regex::CompileError& error) {
  return {concat({"Wrong path pattern: \"", pattern, "\" ", error.message})};
}

Result<Unit, PatternError> check_expression(std::string_view pattern, const std::string& expression) {
  Result<Unit, regex::CompileError> checked = regex::check(expression);
  if (!checked) return wrong_pattern(pattern, checked.error());
  return Unit{};
}

namespace {

// Whether every name is one the engine takes as a capture group name for
// sure, and no two are the same: ASCII, a letter or `_` and then letters,
// digits, `_`, `.`, `[` and `]`. (The engine takes more: Unicode letters.)
bool plainly_valid_names(const std::string_view* names, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const std::string_view name = names[k];
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      const bool more = (c >= '0' && c <= '9') || c == '.' || c == '[' || c == ']';
      if (!letter && (i == 0 || !more)) return false;
    }
    for (size_t other = 0; other < k; ++other)
      if (names[other] == name) return false;
  }
  return true;
}

// check_pattern's common case, without building the expression: whether
// every segment has the default body and a plainly valid name, in a pattern
// short enough that its static text fits the engine's size limit beside
// them, which cannot fail. When not, at most the segments' parse has
// happened (it refuses a malformed one as expression_of does); when so,
// the pattern was warned of and its segments counted as expression_of does.
Result<bool, PatternError> default_bodies_and_plain_names(std::string_view pattern) {
  if (pattern.size() > max_pattern_unchecked) return false;
  // The names, as views into the pattern: no more are compared than the
  // limit allows, though every segment is read (and a malformed one refused).
  std::string_view names[max_dynamic_segments];
  size_t count = 0;
  bool custom = false;
  std::string_view rest = pattern;
  for (size_t open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    VELMOR_ASSIGN_OR_RETURN(const ParamScan param, scan_param(rest.substr(open)));
    custom = custom || param.custom;
    if (count < max_dynamic_segments) names[count] = param.name;
    ++count;
    rest = param.following;
  }
  // Past the limit expression_of reports it, before the names are compared
  // pairwise (at most max_dynamic_segments of them, then).
  if (count > max_dynamic_segments) return false;
  if (custom || !plainly_valid_names(names, count)) return false;
  if (rest.ends_with('*')) log::warn(log_target, unnamed_tail_warning);
  return true;
}

// Whether some segment's name holds a `>`: the group's name ends there, and
// the rest of the name is read as expression, which may set flags for the
// body that follows it (`(?-u)` makes [^/]+ match bytes).
bool a_name_ends_early(const Expression& e) {
  for (const PatternSegment& segment : e.segments)
    if (segment.kind == PatternSegment::Kind::Param && segment.text.find('>') != std::string::npos) return true;
  return false;
}

}  // namespace

Result<Unit, PatternError> check_pattern(std::string_view pattern) {
  if (is_plain(pattern)) return Unit{};
  VELMOR_ASSIGN_OR_RETURN(const bool common, default_bodies_and_plain_names(pattern));
  if (common) return Unit{};
  VELMOR_ASSIGN_OR_RETURN(auto&& e, expression_of(pattern));
  if (!e.custom && !a_name_ends_early(e)) {
    // The default bodies ([^/]+ and .*) are atoms that may follow any whole
    // group name, so only the nesting and size they add could fail where
    // the rest did not: the rest is checked with that much less room.
    // Whatever fails here is compiled in full for the exact message.
    regex::CompileOptions options;
    options.nest_limit -= 4;
    options.size_limit -= default_segments_room;
    if (regex::check(e.without_default_bodies, options).ok()) return Unit{};
  }
  return check_expression(pattern, e.full);
}

}  // namespace velmor::router
