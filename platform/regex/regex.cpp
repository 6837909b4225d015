// Compiling a Regex that matches: its program and its groups. Only the
// router's matching at run time needs this; the macros check their
// patterns without building a program (check, check.cpp).
#include "platform/regex/regex.hpp"

#include <utility>

#include "platform/regex/compile.hpp"
#include "platform/regex/translate.hpp"

namespace velmor::regex {

Result<Regex, CompileError> Regex::compile(std::string_view pattern) { return compile(pattern, CompileOptions{}); }

Result<Regex, CompileError> Regex::compile(std::string_view pattern, const CompileOptions& options) {
  VELMOR_ASSIGN_OR_RETURN(auto&& translated, parse_and_translate(pattern, options));
  const Ast& ast = translated.ast;
  Result<Program, std::string> program = regex::compile(translated.hir, options.size_limit);
  if (!program) return CompileError{std::move(program).error()};
  Regex re;
  re.program_ = share<const Program>(std::move(*program));
  re.groups_.reserve(ast.capture_names.size() + 1);
  re.groups_.push_back(GroupInfo{});
  for (size_t i = 0; i < ast.capture_names.size(); ++i) {
    GroupInfo g;
    if (ast.capture_named[i]) g.name = ast.capture_names[i];
    re.groups_.push_back(std::move(g));
  }
  re.pattern_ = std::string(pattern);
  return re;
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::~Regex() = default;

const Vec<GroupInfo>& Regex::groups() const { return groups_; }
const std::string& Regex::pattern() const { return pattern_; }

}  // namespace velmor::regex
