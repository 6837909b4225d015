// Box<T>: sole ownership of one heap object, for members whose type is not
// yet complete where they are declared (an item that holds a module that
// holds items).
//
// It does what std::unique_ptr does for this one use, without <memory>,
// which costs every translation unit that sees it more to compile than all
// of this file's users together.
#pragma once

#include <utility>

namespace velmor {

template <class T>
class Box {
 public:
  Box() = default;
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  Box(Box&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  Box& operator=(Box&& other) noexcept {
    Box taken(std::move(other));
    std::swap(ptr_, taken.ptr_);
    return *this;
  }
  ~Box() {
    static_assert(sizeof(T) > 0, "Box<T> destroyed where T is incomplete");
    delete ptr_;
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  template <class U, class... Args>
  friend Box<U> make_box(Args&&... args);

 private:
  explicit Box(T* ptr) : ptr_(ptr) {}
  T* ptr_ = nullptr;
};

// A Box holding T constructed from `args`.
template <class T, class... Args>
Box<T> make_box(Args&&... args) {
  return Box<T>(new T(std::forward<Args>(args)...));
}

}  // namespace velmor
