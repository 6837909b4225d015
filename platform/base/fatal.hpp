// Fatal errors: the only failures that travel as C++ exceptions.
//
// A fatal error ends an expansion with one message: a macro's panic (made
// at its entry, codegen/src/lib.cpp, from the failure that came up to it as
// a value) or an internal error. Only the host bridge catches it
// (codegen/src/host/expand.cpp: `expand`, which turns it into the panic of
// the attribute invocation, and `expand_tokens`, through which the tools
// and the tests run a macro); no other code may catch it or let any other
// exception escape. Failures of user input are values (result.hpp), never
// a Fatal below the macros' entries.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velmor {

class Fatal : public std::exception {
 public:
  explicit Fatal(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

[[noreturn]] inline void fatal(std::string message) { throw Fatal(std::move(message)); }

}  // namespace velmor
