// Result<T, E>: the outcome of an operation that can fail, a T or an E.
//
// Failures are values: a function that can fail returns a Result, and its
// caller tests it (`ok()`, or as a bool) before it takes the value or the
// error. Taking the side a Result does not hold is a fault of the caller
// (the debug builds check it). Both sides convert implicitly, so a function
// returns either one as it is: `return value;`, `return Error(...);`. T and
// E must differ.
//
// VELMOR_TRY(expr) evaluates a Result and returns its error from the
// enclosing function when it failed; the enclosing function's Result must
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
