// Deep input: nested text, and a thread with a stack of a chosen size.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmor::testing {

// Runs `f` on a thread whose stack is `stack` bytes.
inline void on_stack(size_t stack, std::function<void()> f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  const auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, run, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// `open` n times, then `middle`, then `close` n times.
inline std::string nested(size_t n, std::string_view open, std::string_view middle, std::string_view close) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += open;
  s += middle;
  for (size_t i = 0; i < n; ++i) s += close;
  return s;
}

}  // namespace velmor::testing
