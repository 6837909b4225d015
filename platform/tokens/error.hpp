// Error values: an ordered, non-empty list of messages with span ranges.
//
// Failures are values. An operation that can fail returns Result<T>, which
// holds either a T or an Error. Errors combine by appending messages.
#pragma once

#include "platform/base/opt.hpp"
#include <string>
#include <utility>
#include "platform/base/vec.hpp"

#include "platform/tokens/span.hpp"

namespace velmor::tokens {

struct Message {
  std::string text;
  Span start;
  Span end;
};

class Error {
 public:
  Error() = default;
  Error(std::string text, Span span) { messages.push_back({std::move(text), span, span}); }
  Error(std::string text, Span start, Span end) { messages.push_back({std::move(text), start, end}); }

  // Appends the other error's messages after this one's.
  void combine(Error other) {
    for (auto& m : other.messages) messages.push_back(std::move(m));
  }
  const Message& first() const { return messages.front(); }

  Vec<Message> messages;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error)) {}      // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }

  Error& error() & { return error_; }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Opt<T> value_;
  Error error_;
};

// For operations that succeed with nothing to return.
struct Unit {};

}  // namespace velmor::tokens
