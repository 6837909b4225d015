// Result<T, E>: the outcome of an operation that can fail, a T or an E.
//
// Failures are values: a function that can fail returns a Result, and its
// caller tests it (`ok()`, or as a bool) before it takes the value or the
// error. Taking the side a Result does not hold is a fault of the caller
// (the debug builds check it). Both sides convert implicitly, so a function
// returns either one as it is: `return value;`, `return Error(...);`. T and
// E must differ. An error of another type that converts to E is taken as
// well, so that a stage's error passes up through a caller whose error type
// covers it (the router's pattern error into the macros' failure).
//
// VELMOR_TRY(expr) evaluates a Result and returns its error from the
// enclosing function when it failed; VELMOR_ASSIGN_OR_RETURN(lhs, expr) does
// the same and otherwise moves the value into `lhs` (a declaration, such as
// `auto name`, or something to assign). The enclosing function's Result must
// accept the error type.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "platform/base/check.hpp"
#include "platform/base/compiler.hpp"

namespace velmor {

// The value of an operation that succeeds with nothing to return.
struct Unit {};

template <class T, class E>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, E>, "a Result's value and error types must differ");

 public:
  // By reference, not by value: a value returned into a Result is then
  // moved once, into the Result, instead of twice.
  Result(T&& value) : ok_(true) { new (&value_) T(std::move(value)); }   // NOLINT: implicit by design
  Result(const T& value) : ok_(true) { new (&value_) T(value); }         // NOLINT: implicit by design
  Result(E&& error) : ok_(false) { new (&error_) E(std::move(error)); }  // NOLINT: implicit by design
  Result(const E& error) : ok_(false) { new (&error_) E(error); }        // NOLINT: implicit by design
  template <class U, std::enable_if_t<!std::is_same_v<std::remove_cvref_t<U>, Result> &&
                                          !std::is_same_v<std::remove_cvref_t<U>, T> &&
                                          !std::is_same_v<std::remove_cvref_t<U>, E> && std::is_convertible_v<U&&, E> &&
                                          !std::is_convertible_v<U&&, T>,
                                      int> = 0>
  Result(U&& error) : ok_(false) {  // NOLINT: implicit by design
    new (&error_) E(std::forward<U>(error));
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(other.value_);
    } else {
      new (&error_) E(other.error_);
    }
  }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) E(std::move(other.error_));
    }
  }
  Result& operator=(const Result& other) {
    if (this != &other) {
      Result copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Result& operator=(Result&& other) noexcept {
    if (this != &other) {
      destroy();
      ok_ = other.ok_;
      if (ok_) {
        new (&value_) T(std::move(other.value_));
      } else {
        new (&error_) E(std::move(other.error_));
      }
    }
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  T& value() & {
    VELMOR_DCHECK(ok_);
    return value_;
  }
  const T& value() const& {
    VELMOR_DCHECK(ok_);
    return value_;
  }
  T&& value() && {
    VELMOR_DCHECK(ok_);
    return std::move(value_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    VELMOR_DCHECK(!ok_);
    return error_;
  }
  const E& error() const& {
    VELMOR_DCHECK(!ok_);
    return error_;
  }
  E&& error() && {
    VELMOR_DCHECK(!ok_);
    return std::move(error_);
  }

 private:
  // Out of line: the many places that drop a Result then cost a call
  // instead of a copy of both destructors.
  VELMOR_OUT_OF_LINE void destroy() noexcept {
    if (ok_) {
      value_.~T();
    } else {
      error_.~E();
    }
  }

  union {
    T value_;
    E error_;
  };
  bool ok_;
};

}  // namespace velmor

// Returns the error of the Result `expr` from the enclosing function when
// it failed; a value is dropped.
#define VELMOR_TRY(expr)                                                        \
  do {                                                                          \
    auto velmor_try_result_ = (expr);                                           \
    if (!velmor_try_result_.ok()) return std::move(velmor_try_result_).error(); \
  } while (0)

// Evaluates the Result `expr` (everything after the first comma); returns
// its error from the enclosing function when it failed, and moves its value
// into `lhs` when not: `VELMOR_ASSIGN_OR_RETURN(auto ident, parse_ident(c));`
// or `VELMOR_ASSIGN_OR_RETURN(fn.ident, parse_ident(c));`. With `auto&&
// name` the name stands for the value where it is, in the Result (which
// lives to the end of the scope), and nothing is moved. It stands for
// statements, not one: not as the body of an `if` without braces. One per
// line (the Result's name is made from the line's number).
#define VELMOR_ASSIGN_OR_RETURN(lhs, ...) \
  VELMOR_ASSIGN_OR_RETURN_IMPL_(VELMOR_RESULT_NAME_(velmor_assign_result_, __LINE__), lhs, __VA_ARGS__)
#define VELMOR_ASSIGN_OR_RETURN_IMPL_(result, lhs, ...) \
  auto result = (__VA_ARGS__);                          \
  if (!result.ok()) return std::move(result).error();   \
  lhs = std::move(result).value()
#define VELMOR_RESULT_NAME_(prefix, line) VELMOR_RESULT_NAME_JOIN_(prefix, line)
#define VELMOR_RESULT_NAME_JOIN_(prefix, line) prefix##line
