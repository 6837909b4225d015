// Compiling a Regex that matches: its program and its groups. Only the
// router's matching at run time needs this; the macros check their
// patterns without building a program (check, check.cpp).
#include "platform/regex/regex.hpp"

#include <utility>

#include "platform/regex/compile.hpp"
#include "platform/regex/parse.hpp"
#include "platform/regex/translate.hpp"

namespace velmor::regex {

Result<Regex, CompileError> Regex::compile(std::string_view pattern) { return compile(pattern, CompileOptions{}); }

Result<Regex, CompileError> Regex::compile(std::string_view pattern, const CompileOptions& options) {
  ParseOptions parse_options;
  parse_options.octal = options.octal;
  parse_options.nest_limit = options.nest_limit;
  Result<Ast, std::string> ast = parse(pattern, parse_options);
  if (!ast) return CompileError{std::move(ast).error()};
  Result<Hir, std::string> hir = translate(*ast);
  if (!hir) return CompileError{std::move(hir).error()};
  Result<Program, std::string> program = regex::compile(*hir, options.size_limit);
  if (!program) return CompileError{std::move(program).error()};
  Regex re;
  re.program_ = share<const Program>(std::move(*program));
  re.groups_.reserve(ast->capture_names.size() + 1);
  re.groups_.push_back(GroupInfo{});
  for (size_t i = 0; i < ast->capture_names.size(); ++i) {
    GroupInfo g;
    if (ast->capture_named[i]) g.name = ast->capture_names[i];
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
