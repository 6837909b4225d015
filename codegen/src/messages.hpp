// The messages of the macros, in the wording users see and the docs quote.
//
// Every message the macro layer reports is declared here, and only here. A
// message with a hole holds `{}` where the value goes (one hole at most);
// messages::fill puts the value in. The docs (README.md, the rustdoc of
// codegen/src/lib.rs, docs/*.md) quote these texts, and
// tests/codegen/doc_messages.py checks every quote against this file, so a
// message that changes here must change there too.
//
// The parser's own messages ("expected string literal", ...) belong to
// platform/syntax and reach the user through these macros unchanged.
#pragma once

#include <string>
#include <string_view>

namespace velmor::codegen::messages {

// Route arguments (route/args.cpp).
inline constexpr const char* kInvalidDefinition = "invalid service definition, expected #[<method>(\"<path>\")]";
inline constexpr const char* kMultiplePaths = "Multiple paths specified! There should be only one.";
inline constexpr const char* kExpectedComma = "expected `,`";
inline constexpr const char* kUnknownOption = "Unknown attribute key is specified; allowed: guard, method and wrap";
inline constexpr const char* kNameNotString = "Attribute name expects literal string";
inline constexpr const char* kGuardNotString = "Attribute guard expects literal string";
inline constexpr const char* kWrapNotString = "Attribute wrap expects type";
inline constexpr const char* kMethodNotString = "Attribute method expects literal string";
inline constexpr const char* kMethodForbidden =
    "HTTP method forbidden here; to handle multiple methods, use `route` instead";
inline constexpr const char* kMethodTwice = "HTTP method defined more than once: `{}`";
// The value of a `guard` or `wrap` option.
inline constexpr const char* kLiteralDoesNotLex = "cannot parse string into token stream";
inline constexpr const char* kLiteralSuffix = "unexpected suffix `{}` on string literal";

// Method names (route/method.cpp).
inline constexpr const char* kMethodNotUppercase = "HTTP method must be uppercase: `{}`";

// Handlers (route/route.cpp).
inline constexpr const char* kNoReturnType = "Function has no return type. Cannot be used as handler";
inline constexpr const char* kRouteWithoutMethod = "The #[route(..)] macro requires at least one `method` attribute";
inline constexpr const char* kRoutesWithoutMethods =
    "The #[routes] macro requires at least one `#[<method>(..)]` attribute.";

// Scopes (scope.cpp).
inline constexpr const char* kScopeMissingArguments =
    "missing arguments for scope macro, expected: #[scope(\"/prefix\")]";
inline constexpr const char* kScopeNotString =
    "argument to scope macro is not a string literal, expected: #[scope(\"/prefix\")]";
inline constexpr const char* kScopeTrailingSlash =
    "scopes should not have trailing slashes; see "
    "https://docs.rs/velmor-web/4/velmor_web/struct.Scope.html#avoid-trailing-slashes";
inline constexpr const char* kScopeNotModule = "#[scope] macro must be attached to a module";

// The bridge (host/expand.cpp), when memory runs out during an expansion;
// the Rust glue (codegen/host/src/lib.rs) panics with the same text when
// the core gives no response at all.
inline constexpr const char* kOutOfMemory = "out of memory while expanding `#[{}]`";

// `message` with its `{}` replaced by `value` (a message without a hole
// comes back as it is).
inline std::string fill(std::string_view message, std::string_view value) {
  const size_t hole = message.find("{}");
  if (hole == std::string_view::npos) return std::string(message);
  // Built in three appends: g++ 12 at -O2 takes the replace() this could be
  // for an overlapping copy (a false -Wrestrict).
  std::string out;
  out.reserve(message.size() - 2 + value.size());
  out.append(message.substr(0, hole)).append(value).append(message.substr(hole + 2));
  return out;
}

}  // namespace velmor::codegen::messages
