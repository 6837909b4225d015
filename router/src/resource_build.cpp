// Building a ResourceDef: what the router does at run time before it
// matches paths. The macros only check their patterns (check_pattern,
// resource.cpp), so the macro library leaves this file out, and with it
// the storage of the capture groups' names.
#include <string>
#include <string_view>
#include <utility>

#include "router/src/expression.hpp"
#include "router/src/name_storage.hpp"
#include "router/src/resource.hpp"

namespace velmor::router {

namespace {

Result<regex::Regex, PatternError> compile_expression(std::string_view pattern, const std::string& expression) {
  Result<regex::Regex, regex::CompileError> compiled = regex::Regex::compile(expression);
  if (!compiled) return wrong_pattern(pattern, compiled.error());
  return std::move(*compiled);
}

}  // namespace

Result<std::pair<PatternType, Vec<PatternSegment>>, PatternError> parse(std::string_view pattern) {
  using Kind = PatternSegment::Kind;
  using Parsed = std::pair<PatternType, Vec<PatternSegment>>;

  if (is_plain(pattern)) {
    PatternType plain;
    plain.kind = PatternType::Kind::Plain;
    plain.plain = std::string(pattern);
    return Parsed{std::move(plain), {{Kind::Text, std::string(pattern)}}};
  }

  VELMOR_ASSIGN_OR_RETURN(auto&& e, expression_of(pattern));
  VELMOR_ASSIGN_OR_RETURN(auto&& compiled, compile_expression(pattern, e.full));
  PatternType type;
  type.kind = PatternType::Kind::Compiled;
  for (const regex::GroupInfo& group : compiled.groups()) {
    if (group.name) type.names.push_back(keep_name(*group.name));
  }
  type.regex = std::move(compiled);
  return Parsed{std::move(type), std::move(e.segments)};
}

Result<ResourceDef, PatternError> ResourceDef::new_(std::string pattern) {
  VELMOR_ASSIGN_OR_RETURN(auto&& parsed, parse(pattern));
  ResourceDef def;
  def.patterns = std::move(pattern);
  def.pattern_type = std::move(parsed.first);
  def.segments = std::move(parsed.second);
  return def;
}

}  // namespace velmor::router
