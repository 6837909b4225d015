// Why the router refuses a path pattern.
#pragma once

#include <string>

namespace velmor::router {

// The message: "pattern \"/{a\" contains malformed dynamic segment",
// "Wrong path pattern: ...", ..., which the macros panic with and the
// framework reports as it is.
struct PatternError {
  std::string message;
};

}  // namespace velmor::router
