// Shared<T>: shared ownership of one heap object, reference counted; the
// object goes when the last copy does. Used for values that many readers
// keep and nobody changes (token buffers, compiled programs), so T is
// usually const.
//
// It does what std::shared_ptr does for this one use, without <memory>,
// which costs every translation unit that sees it more to compile than all
// of this file's users together. The count is atomic, since copies may be
// dropped on different threads; its operations are out of line
// (sync.cpp).
#pragma once

#include <cstddef>
#include <utility>

#include "platform/base/check.hpp"
#include "platform/base/compiler.hpp"

namespace velmor {

namespace detail {

// An atomic size_t reference count, starting at 1, kept in storage whose
// operations sync.cpp defines.
class SharedCount {
 public:
  SharedCount() noexcept;
  SharedCount(const SharedCount&) = delete;
  SharedCount& operator=(const SharedCount&) = delete;

  void retain() noexcept;
  // Whether that was the last reference.
  bool release() noexcept;

 private:
  alignas(alignof(size_t)) unsigned char storage_[sizeof(size_t)];
};

}  // namespace detail

template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(std::nullptr_t) {}  // NOLINT: like a pointer
  Shared(const Shared& other) noexcept : block_(other.block_) { retain(); }
  Shared(Shared&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  Shared& operator=(const Shared& other) noexcept {
    Shared copy(other);
    std::swap(block_, copy.block_);
    return *this;
  }
  Shared& operator=(Shared&& other) noexcept {
    Shared taken(std::move(other));
    std::swap(block_, taken.block_);
    return *this;
  }
  // Most copies dropped are empty (moved from): those cost a test.
  VELMOR_INLINE ~Shared() {
    if (block_ != nullptr) release();
  }

  T* get() const { return block_ ? &block_->value : nullptr; }
  T& operator*() const {
    VELMOR_DCHECK(block_ != nullptr);
    return block_->value;
  }
  T* operator->() const {
    VELMOR_DCHECK(block_ != nullptr);
    return &block_->value;
  }
  explicit operator bool() const { return block_ != nullptr; }
  friend bool operator==(const Shared& a, const Shared& b) { return a.block_ == b.block_; }

  template <class U, class... Args>
  friend Shared<U> share(Args&&... args);

 private:
  struct Block {
    template <class... Args>
    explicit Block(Args&&... args) : value(std::forward<Args>(args)...) {}
    detail::SharedCount count;
    T value;
  };
  explicit Shared(Block* block) : block_(block) {}
  void retain() {
    if (block_) block_->count.retain();
  }
  void release() {
    if (block_ && block_->count.release()) destroy(block_);
    block_ = nullptr;
  }
  // Out of line, so that each copy dropped costs a decrement and a test.
  VELMOR_OUT_OF_LINE static void destroy(Block* block) noexcept { delete block; }
  Block* block_ = nullptr;
};

// A Shared holding T constructed from `args`.
template <class T, class... Args>
Shared<T> share(Args&&... args) {
  using Block = typename Shared<T>::Block;
  return Shared<T>(new Block(std::forward<Args>(args)...));
}

}  // namespace velmor
