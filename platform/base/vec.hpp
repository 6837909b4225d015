// Vec<T>: a growable array of T, for the core's token buffers, syntax nodes
// and tables.
//
// It offers the part of std::vector's interface the core uses, with the same
// meaning, and is written for the compiler's sake: std::vector brings in its
// allocator, iterator and relocation layers for every element type, some
// twenty functions per type that each translation unit instantiates and
// optimises again. Here an element type costs a handful of small functions.
// Iterators are plain pointers.
//
// Element types must be movable without throwing (checked where a Vec grows):
// growth moves the elements into the new storage and cannot be undone
// halfway.
//
// The slow paths (growing, copying, destroying the elements) are functions
// of their own that are never inlined: a push_back or a destructor is then a
// few instructions at each of its many call sites, and the compiler
// optimises the loops once per element type instead of once per site. What
// does not depend on the element type beyond its size (sizing, allocating
// and growing the storage, moving trivially copyable elements) is compiled
// once, in vec.cpp, for all element types; elements that need no destructor
// cost no function of their own when they are dropped.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/base/check.hpp"
#include "platform/base/compiler.hpp"

namespace velmor {

namespace vec_storage {
// Room for `count` elements of `size` bytes; std::bad_alloc past what a
// Vec may hold (half the address space).
void* allocate(size_t count, size_t size);
// Storage grown from `capacity` to hold `needed` elements of `size` bytes:
// room for at least double, and at least a few; std::bad_alloc past what a
// Vec may hold.
struct Grown {
  void* data;
  size_t capacity;
};
Grown grow(size_t capacity, size_t needed, size_t size);
// Copies `bytes` bytes from `old` into `fresh` and frees `old` (which may be
// null when `bytes` is 0): the move of trivially copyable elements.
void relocate(void* fresh, void* old, size_t bytes) noexcept;
// Frees storage from allocate or grow (or null).
inline void release(void* data) noexcept { ::operator delete(data); }
}  // namespace vec_storage

template <class T>
class Vec {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Vec() noexcept = default;
  // `count` value-initialised elements.
  // The constructors that make elements delegate to the default one first:
  // the Vec is then a whole object, so when an element's constructor throws
  // halfway, the destructor releases what was already made.
  explicit Vec(size_t count) : Vec() { resize(count); }
  Vec(size_t count, const T& value) : Vec() { assign(count, value); }
  Vec(std::initializer_list<T> values) : Vec() { append_copies(values.begin(), values.end()); }
  // Copies of [first, last), which must not lie in this Vec.
  Vec(const T* first, const T* last) : Vec() { append_copies(first, last); }
  Vec(const Vec& other) : Vec() { append_copies(other.begin(), other.end()); }
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      Vec copy(other);
      swap(copy);
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    Vec taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~Vec() {
    if (data_) release();
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  T& operator[](size_t i) {
    VELMOR_DCHECK(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    VELMOR_DCHECK(i < size_);
    return data_[i];
  }
  T& front() {
    VELMOR_DCHECK(size_ > 0);
    return data_[0];
  }
  const T& front() const {
    VELMOR_DCHECK(size_ > 0);
    return data_[0];
  }
  T& back() {
    VELMOR_DCHECK(size_ > 0);
    return data_[size_ - 1];
  }
  const T& back() const {
    VELMOR_DCHECK(size_ > 0);
    return data_[size_ - 1];
  }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      emplace_back(static_cast<const T&>(value));  // the same code as a copy
    } else {
      emplace_back(std::move(value));
    }
  }

  // The arguments may refer to an element of this Vec: when it grows, the
  // new element is made before the old storage is released.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      if constexpr (std::is_trivially_copyable_v<T>) {
        return grow_and_push(T(std::forward<Args>(args)...));
      } else {
        return grow_and_emplace(std::forward<Args>(args)...);
      }
    }
    T* slot = new (data_ + size_) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }

  void pop_back() {
    VELMOR_DCHECK(size_ > 0);
    --size_;
    data_[size_].~T();
  }

  void clear() {
    if (size_ > 0) destroy_from(0);
  }

  void reserve(size_t count) {
    if (count > capacity_) move_into(allocate(count), count);
  }

  // Growing, resize makes room as a push_back does (at least double the
  // capacity), so that a Vec resized a little at a time stays linear.
  void resize(size_t count) {
    grow_to(count);
    if (size_ > count) destroy_from(count);
    for (; size_ < count; ++size_) new (data_ + size_) T();
  }

  void resize(size_t count, const T& value) {
    if (size_ >= count) {
      if (size_ > count) destroy_from(count);
      return;
    }
    T copy(value);  // `value` may be one of the elements
    grow_to(count);
    for (; size_ < count; ++size_) new (data_ + size_) T(copy);
  }

  void assign(size_t count, const T& value) {
    T copy(value);  // `value` may be one of the elements
    clear();
    resize(count, copy);
  }

  // Inserts `value` before `at`; returns where it now is.
  T* insert(const T* at, T value) {
    VELMOR_DCHECK(data_ <= at && at <= data_ + size_);
    size_t index = static_cast<size_t>(at - data_);
    emplace_back(std::move(value));
    rotate_tail(index, size_ - 1);
    return data_ + index;
  }

  // Inserts the elements of [first, last) before `at`; the iterators are
  // random-access (pointers, move iterators over pointers). The range must
  // not lie in this Vec.
  template <class Iterator>
  T* insert(const T* at, Iterator first, Iterator last) {
    size_t index = static_cast<size_t>(at - data_);
    size_t old_size = size_;
    grow_to(size_ + static_cast<size_t>(last - first));
    construct_at_end(first, last);
    rotate_tail(index, old_size);
    return data_ + index;
  }

  T* erase(const T* at) { return erase(at, at + 1); }

  T* erase(const T* first, const T* last) {
    VELMOR_DCHECK(data_ <= first && first <= last && last <= data_ + size_);
    size_t from = static_cast<size_t>(first - data_);
    size_t gap = static_cast<size_t>(last - first);
    for (size_t i = from; i + gap < size_; ++i) data_[i] = std::move(data_[i + gap]);
    if (gap > 0) destroy_from(size_ - gap);
    return data_ + from;
  }

  void swap(Vec& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  friend bool operator==(const Vec& a, const Vec& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i) {
      if (!(a.data_[i] == b.data_[i])) return false;
    }
    return true;
  }

 private:
  struct Storage {
    T* data;
    ~Storage() { vec_storage::release(data); }
  };

  // The growth of a push of a trivially copyable element, which is made
  // before the Vec grows (its arguments may refer to an element): one
  // function per element type, whatever the arguments, where
  // grow_and_emplace is one per element type and argument list.
  VELMOR_OUT_OF_LINE T& grow_and_push(T value) {
    grow_to(size_ + 1);
    T* slot = new (data_ + size_) T(value);
    ++size_;
    return *slot;
  }

  template <class... Args>
  VELMOR_OUT_OF_LINE T& grow_and_emplace(Args&&... args) {
    vec_storage::Grown grown = vec_storage::grow(capacity_, size_ + 1, sizeof(T));
    Storage fresh{static_cast<T*>(grown.data)};  // released if the element's constructor throws
    new (fresh.data + size_) T(std::forward<Args>(args)...);
    move_into(fresh.data, grown.capacity);
    fresh.data = nullptr;
    ++size_;
    return data_[size_ - 1];
  }

  // Into an empty Vec (the constructors): room for exactly the copies.
  VELMOR_OUT_OF_LINE void append_copies(const T* first, const T* last) {
    reserve(size_ + static_cast<size_t>(last - first));
    construct_at_end(first, last);
  }

  // Makes elements from [first, last) after the last one; there is room.
  template <class Iterator>
  void construct_at_end(Iterator first, Iterator last) {
    for (; first != last; ++first) {
      new (data_ + size_) T(*first);
      ++size_;
    }
  }

  // Destroys the elements from `index` on.
  void destroy_from(size_t index) noexcept {
    if constexpr (std::is_trivially_destructible_v<T>) {
      size_ = index;
    } else {
      destroy_elements_from(index);
    }
  }

  VELMOR_OUT_OF_LINE void destroy_elements_from(size_t index) noexcept {
    size_t count = size_;
    size_ = index;
    while (count > index) data_[--count].~T();
  }

  void release() noexcept {
    if constexpr (std::is_trivially_destructible_v<T>) {
      vec_storage::release(data_);
    } else {
      release_elements();
    }
  }

  VELMOR_OUT_OF_LINE void release_elements() noexcept {
    destroy_elements_from(0);
    vec_storage::release(data_);
  }

  static T* allocate(size_t count) { return static_cast<T*>(vec_storage::allocate(count, sizeof(T))); }

  // Room for `count` elements, grown as for a push_back when there is not.
  void grow_to(size_t count) {
    if (count <= capacity_) return;
    vec_storage::Grown grown = vec_storage::grow(capacity_, count, sizeof(T));
    move_into(static_cast<T*>(grown.data), grown.capacity);
  }

  // Moves the elements into `fresh` (room for `capacity` elements) and
  // releases the old storage.
  void move_into(T* fresh, size_t capacity) noexcept {
    static_assert(std::is_nothrow_move_constructible_v<T>, "Vec<T> needs a noexcept move constructor");
    if constexpr (std::is_trivially_copyable_v<T>) {
      vec_storage::relocate(fresh, data_, size_ * sizeof(T));
    } else {
      move_elements_into(fresh);
    }
    data_ = fresh;
    capacity_ = capacity;
  }

  VELMOR_OUT_OF_LINE void move_elements_into(T* fresh) noexcept {
    for (size_t i = 0; i < size_; ++i) {
      new (fresh + i) T(std::move(data_[i]));
      data_[i].~T();
    }
    vec_storage::release(data_);
  }

  // Moves the elements [from, size) to start at `index` and the ones
  // [index, from) after them.
  void rotate_tail(size_t index, size_t from) {
    if (index == from) return;
    reverse(index, from);
    reverse(from, size_);
    reverse(index, size_);
  }

  void reverse(size_t first, size_t last) {
    while (first + 1 < last) {
      --last;
      std::swap(data_[first], data_[last]);
      ++first;
    }
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace velmor
