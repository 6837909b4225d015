// The translator: abstract syntax to the translated form (hir.hpp).
//
// Applies the flags, resolves Unicode and ASCII classes, closes classes
// under case folding, and refuses what could match invalid UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/regex/ast.hpp"
#include "platform/regex/hir.hpp"

namespace velmor::regex {

// The translated form, or a one-line message.
Result<Hir, std::string> translate(const Ast& ast);

struct CompileOptions;  // regex.hpp
struct CompileError;

// A pattern parsed with the options' dialect, and translated: the steps a
// check (check.cpp) and a compile (Regex::compile) share. The tree keeps
// the capture groups' names.
struct Translated {
  Ast ast;
  Hir hir;
};
Result<Translated, CompileError> parse_and_translate(std::string_view pattern, const CompileOptions& options);

namespace messages {
inline constexpr const char* kUnicodeNotAllowed = "Unicode not allowed here";
inline constexpr const char* kInvalidUtf8 = "pattern can match invalid UTF-8";
inline constexpr const char* kUnicodePropertyNotFound = "Unicode property not found";
inline constexpr const char* kUnicodePropertyValueNotFound = "Unicode property value not found";
}  // namespace messages

}  // namespace velmor::regex
