// Fatal errors: the only failures that travel as C++ exceptions.
//
// A fatal error ends an expansion with one message. Only the host bridge
// catches it (and turns it into a panic of the attribute invocation); no
// other code may catch it or let any other exception escape.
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
