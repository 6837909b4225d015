// Error values: an ordered, non-empty list of messages with span ranges.
//
// Failures are values. An operation that can fail returns Result<T>, which
// holds either a T or an Error. Errors combine by appending messages.
#pragma once

#include <string>
#include <utility>

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"
#include "platform/tokens/span.hpp"

namespace velmor::tokens {

struct Message {
  std::string text;
  Span start;
  Span end;
};

// A handle to the messages: one pointer, empty until the first message. It
// is made and dropped on every failing path of the parsers, so everything
// but the move stays out of line (error.cpp).
class Error {
 public:
  Error() = default;
  Error(std::string text, Span span);
  Error(std::string text, Span start, Span end);
  Error(const Error& other);
  Error(Error&& other) noexcept : messages_(other.messages_) { other.messages_ = nullptr; }
  Error& operator=(const Error& other);
  Error& operator=(Error&& other) noexcept {
    if (this != &other) {
      if (messages_) release();
      messages_ = other.messages_;
      other.messages_ = nullptr;
    }
    return *this;
  }
  ~Error() {
    if (messages_) release();
  }

  // Appends the messages of `other`.
  void combine(Error other);
  // The first message; an empty message (call-site spans) for an Error
  // that has none.
  const Message& first() const;
  const Vec<Message>& messages() const;

 private:
  void release() noexcept;
  Vec<Message>* messages_ = nullptr;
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
