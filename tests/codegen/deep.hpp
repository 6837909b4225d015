// Deep input: nested text (and on_stack, for the stack it needs).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tests/base/on_stack.hpp"

namespace velmor::testing {

// `open` n times, then `middle`, then `close` n times.
inline std::string nested(size_t n, std::string_view open, std::string_view middle, std::string_view close) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += open;
  s += middle;
  for (size_t i = 0; i < n; ++i) s += close;
  return s;
}

}  // namespace velmor::testing
