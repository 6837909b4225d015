// What checking a pattern takes of the engine, which is all the macros use
// of it: whether an expression compiles, and the escape of the literal text
// expressions are made of.
#include <string>
#include <string_view>
#include <utility>

#include "platform/regex/compile.hpp"
#include "platform/regex/parse.hpp"
#include "platform/regex/regex.hpp"
#include "platform/regex/translate.hpp"

namespace velmor::regex {

Result<Translated, CompileError> parse_and_translate(std::string_view pattern, const CompileOptions& options) {
  ParseOptions parse_options;
  parse_options.octal = options.octal;
  parse_options.nest_limit = options.nest_limit;
  Result<Ast, std::string> ast = parse(pattern, parse_options);
  if (!ast) return CompileError{std::move(ast).error()};
  Result<Hir, std::string> hir = translate(*ast);
  if (!hir) return CompileError{std::move(hir).error()};
  return Translated{std::move(*ast), std::move(*hir)};
}

Result<Unit, CompileError> check(std::string_view pattern, const CompileOptions& options) {
  VELMOR_ASSIGN_OR_RETURN(auto&& translated, parse_and_translate(pattern, options));
  // compile() refuses exactly this, and builds a program for any other.
  if (estimated_size(translated.hir, options.size_limit) > options.size_limit)
    return CompileError{messages::size_limit_exceeded(options.size_limit)};
  return Unit{};
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '#':
      case '$':
      case '&':
      case '(':
      case ')':
      case '*':
      case '+':
      case '-':
      case '.':
      case '?':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '{':
      case '|':
      case '}':
      case '~':
        out.push_back('\\');
        break;
      default:
        break;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace velmor::regex
