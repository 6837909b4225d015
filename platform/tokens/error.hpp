// Error values: an ordered list of messages with span ranges.
//
// Failures are values. An operation that can fail returns Result<T>, which
// holds either a T or an Error. Errors combine by appending messages.
//
// An Error made from a message holds it, and copying and combining drop
// none: only a default-constructed Error (a placeholder to be assigned)
// and one that was moved from hold no message. The core returns neither as the
// error of a failed Result, so that error always has a first() message.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "platform/base/result.hpp"
#include "platform/base/vec.hpp"
#include "platform/tokens/span.hpp"

namespace velmor::tokens {

struct Token;
class TokenStream;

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
  // The first message; the Error must hold one (see above).
  const Message& first() const;
  const Vec<Message>& messages() const;

  // Appends `::core::compile_error! { "text" }` to `out` for each message,
  // in order: the path and the `!` carry the message's start span, the
  // braces and the literal its end span, so that the compiler underlines
  // the range from the one to the other.
  void to_compile_error(TokenStream& out) const;
  // Tokens that to_compile_error appends per message.
  static constexpr size_t kCompileErrorTokens = 10;
  // The literal of a message, when out[at..] holds the tokens that
  // to_compile_error appends for one; else nullptr.
  static const Token* compile_error_literal(const TokenStream& out, size_t at);

 private:
  void release() noexcept;
  Vec<Message>* messages_ = nullptr;
};

// What a macro gives back when it fails: `input` unchanged, then the
// error's compile errors (Error::to_compile_error).
TokenStream input_and_compile_error(const TokenStream& input, const Error& error);

// What can fail with an Error: a T or an Error.
template <class T>
using Result = velmor::Result<T, Error>;
using velmor::Unit;

}  // namespace velmor::tokens
