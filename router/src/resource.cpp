#include "router/src/resource.hpp"

#include "platform/base/fatal.hpp"
#include "platform/log/log.hpp"
#include "router/src/name_storage.hpp"

namespace velmor::router {
namespace {

constexpr std::string_view regex_flags = "(?s-m)";
constexpr std::string_view segment_body = "[^/]+";
constexpr std::string_view tail_body = ".*";

constexpr std::string_view log_target = "velmor_router::resource";
constexpr std::string_view unnamed_tail_warning =
    "Tail segments must have names. Consider `.../{tail}*`. This may become a panic in the future.";

[[noreturn]] void malformed_segment(std::string_view rest) {
  std::string message = "pattern \"";
  message += rest;
  message += "\" contains malformed dynamic segment";
  fatal(std::move(message));
}

}  // namespace

ParamParse parse_param(std::string_view text) {
  if (text.empty() || text.front() != '{') malformed_segment(text);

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
  if (close == std::string_view::npos) malformed_segment(text);

  std::string_view inner = text.substr(1, close - 1);
  std::string_view following = text.substr(close + 1);
  bool tail = following == "*";

  std::string_view name = inner;
  std::string_view body;
  if (size_t colon = inner.find(':'); colon != std::string_view::npos) {
    if (tail) fatal("custom regex is not supported for tail match");
    name = inner.substr(0, colon);
    body = inner.substr(colon + 1);
  } else if (tail) {
    body = tail_body;
    following = following.substr(1);
  } else {
    body = segment_body;
  }

  ParamParse result{{PatternSegment::Kind::Param, std::string(name)}, {}, following, tail};
  result.piece.reserve(name.size() + body.size() + 6);
  result.piece += "(?P<";
  result.piece += name;
  result.piece += '>';
  result.piece += body;
  result.piece += ')';
  return result;
}

std::pair<PatternType, Vec<PatternSegment>> parse(std::string_view pattern) {
  using Kind = PatternSegment::Kind;

  if (pattern.find('{') == std::string_view::npos && !pattern.ends_with('*')) {
    PatternType plain;
    plain.kind = PatternType::Kind::Plain;
    plain.plain = std::string(pattern);
    return {std::move(plain), {{Kind::Text, std::string(pattern)}}};
  }

  Vec<PatternSegment> segments;
  std::string expression(regex_flags);
  expression += '^';
  size_t dynamic_segments = 0;
  bool has_tail = false;

  std::string_view rest = pattern;
  for (size_t open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    std::string_view prefix = rest.substr(0, open);
    segments.push_back({Kind::Text, std::string(prefix)});
    expression += regex::escape(prefix);

    ParamParse param = parse_param(rest.substr(open));
    if (param.tail) has_tail = true;
    segments.push_back(std::move(param.segment));
    expression += param.piece;
    rest = param.following;
    ++dynamic_segments;
  }

  if (rest.ends_with('*')) {
    // An unnamed tail: the trailing text takes no part in the definition.
    log::warn(log_target, unnamed_tail_warning);
  } else if (!rest.empty()) {
    segments.push_back({Kind::Text, std::string(rest)});
    expression += regex::escape(rest);
  }

  if (dynamic_segments > max_dynamic_segments) {
    fatal("Only " + std::to_string(max_dynamic_segments) +
          " dynamic segments are allowed, provided: " + std::to_string(dynamic_segments));
  }

  // Group 1 spans the matched pattern; the end anchor keeps a non-tail
  // pattern from matching a longer path.
  expression.insert(expression.begin(), '(');
  expression += ')';
  if (!has_tail) expression += '$';

  Result<regex::Regex, regex::CompileError> compiled = regex::Regex::compile(expression);
  if (!compiled) {
    std::string message = "Wrong path pattern: \"";
    message += pattern;
    message += "\" ";
    message += compiled.error().message;
    fatal(std::move(message));
  }

  PatternType type;
  type.kind = PatternType::Kind::Compiled;
  for (const regex::GroupInfo& group : compiled->groups()) {
    if (group.name) type.names.push_back(keep_name(*group.name));
  }
  type.regex = std::move(compiled).value();
  return {std::move(type), std::move(segments)};
}

ResourceDef ResourceDef::new_(std::string pattern) {
  auto [pattern_type, segments] = parse(pattern);
  ResourceDef def;
  def.patterns = std::move(pattern);
  def.pattern_type = std::move(pattern_type);
  def.segments = std::move(segments);
  return def;
}

}  // namespace velmor::router
