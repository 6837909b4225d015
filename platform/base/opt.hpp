// Opt<T>: a T or nothing (`velmor::none`).
//
// The part of std::optional's interface the core uses, with the same
// meaning, in a form that costs the compiler a few small functions per
// value type; std::optional builds each one from several layers of base
// classes and constrained constructors. Access to an empty Opt through `*`
// and `->` is a fault of the caller, as with std::optional: test it first
// (the debug builds check it).
#pragma once

#include <new>
#include <utility>

#include "platform/base/check.hpp"
#include "platform/base/compiler.hpp"

namespace velmor {

struct None {
  explicit constexpr None(int) {}
};
inline constexpr None none{0};

template <class T>
class Opt {
 public:
  Opt() noexcept {}
  Opt(None) noexcept {}                            // NOLINT: implicit by design
  Opt(const T& value) { construct(value); }        // NOLINT: implicit by design
  Opt(T&& value) { construct(std::move(value)); }  // NOLINT: implicit by design
  Opt(const Opt& other) {
    if (other.has_) construct(other.value_);
  }
  Opt(Opt&& other) noexcept {
    if (other.has_) construct(std::move(other.value_));
  }
  Opt& operator=(const Opt& other) {
    if (this != &other) {
      reset();
      if (other.has_) construct(other.value_);
    }
    return *this;
  }
  Opt& operator=(Opt&& other) noexcept {
    if (this != &other) {
      reset();
      if (other.has_) construct(std::move(other.value_));
    }
    return *this;
  }
  Opt& operator=(None) noexcept {
    reset();
    return *this;
  }
  ~Opt() { reset(); }

  bool has_value() const { return has_; }
  explicit operator bool() const { return has_; }

  T& operator*() & {
    VELMOR_DCHECK(has_);
    return value_;
  }
  const T& operator*() const& {
    VELMOR_DCHECK(has_);
    return value_;
  }
  T&& operator*() && {
    VELMOR_DCHECK(has_);
    return std::move(value_);
  }
  T* operator->() {
    VELMOR_DCHECK(has_);
    return &value_;
  }
  const T* operator->() const {
    VELMOR_DCHECK(has_);
    return &value_;
  }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_ ? value_ : static_cast<T>(std::forward<U>(fallback));
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    reset();
    construct(std::forward<Args>(args)...);
    return value_;
  }

  void reset() noexcept {
    if (has_) destroy();
  }

  friend bool operator==(const Opt& a, const Opt& b) {
    if (a.has_ != b.has_) return false;
    return !a.has_ || a.value_ == b.value_;
  }

 private:
  // Out of line: the many places that drop an Opt then cost a test and a
  // call instead of a copy of T's destructor.
  VELMOR_OUT_OF_LINE void destroy() noexcept {
    value_.~T();
    has_ = false;
  }

  template <class... Args>
  void construct(Args&&... args) {
    new (&value_) T(std::forward<Args>(args)...);
    has_ = true;
  }

  union {
    T value_;
  };
  bool has_ = false;
};

}  // namespace velmor
