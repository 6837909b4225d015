// The regular-expression engine: the dialect of Rust's `regex` crate.
//
// Compile an expression (or only check that it compiles), list its capture
// groups, match with captures in time linear in the input, and escape
// literal text. Errors are values with a one-line message in the engine's
// own words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/opt.hpp"
#include "platform/base/result.hpp"
#include "platform/base/shared.hpp"
#include "platform/base/vec.hpp"
#include "platform/regex/limits.hpp"

namespace velmor::regex {

struct CompileError {
  std::string message;  // one line
};

// One capture group, in the order of its opening parenthesis; group 0 is the
// whole match.
struct GroupInfo {
  Opt<std::string> name;
};

// A match: for each group, the byte range it matched, or nothing.
struct Captures {
  struct Range {
    size_t begin;
    size_t end;
  };
  Vec<Opt<Range>> groups;
};

class Program;  // the compiled form (compile.hpp)

// Knobs of the dialect, with the defaults of Rust's `regex` crate.
struct CompileOptions {
  bool octal = false;                       // \141 is "a"; otherwise \1 is refused as a backreference
  uint32_t nest_limit = kDefaultNestLimit;  // nesting depth; at most kMaxNestLimit is honoured
  uint64_t size_limit = kDefaultSizeLimit;  // bytes, as the crate accounts them
};

class Regex {
 public:
  // Compiles `pattern`, or says why it does not compile.
  static Result<Regex, CompileError> compile(std::string_view pattern);
  static Result<Regex, CompileError> compile(std::string_view pattern, const CompileOptions& options);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&);
  Regex& operator=(const Regex&);
  ~Regex();

  const Vec<GroupInfo>& groups() const;
  const std::string& pattern() const;

  // Leftmost-first search anywhere in `text` (as the Rust crate's
  // `captures`); nothing when there is no match.
  Opt<Captures> captures(std::string_view text) const;
  bool is_match(std::string_view text) const;

 private:
  Regex() = default;
  Shared<const Program> program_;
  Vec<GroupInfo> groups_;
  std::string pattern_;
};

// Whether `pattern` compiles with `options`, and when not, the error
// Regex::compile gives, without building the program a Regex matches
// with: what a check of a pattern needs (the macros').
Result<Unit, CompileError> check(std::string_view pattern, const CompileOptions& options = {});

// A text that matches `text` literally: a backslash before each of
// # $ & ( ) * + - . ? [ \ ] ^ { | } ~, every other character copied.
std::string escape(std::string_view text);

}  // namespace velmor::regex
