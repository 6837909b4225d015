// min, max, sort and binary search over arrays: the part of <algorithm> the
// core uses. <algorithm> in C++20 brings its ranges with it, and a
// translation unit that includes it compiles about a quarter of a second
// longer; every user compiles the core on a clean build.
#pragma once

#include <cstddef>
#include <utility>

namespace velmor {

template <class T>
constexpr const T& min(const T& a, const T& b) {
  return b < a ? b : a;
}

template <class T>
constexpr const T& max(const T& a, const T& b) {
  return a < b ? b : a;
}

// The first element of the sorted [first, last) that is not before `value`:
// `before(element, value)` is false for it and every element after it.
template <class T, class V, class Before>
T* lower_bound(T* first, T* last, const V& value, Before before) {
  size_t count = static_cast<size_t>(last - first);
  while (count > 0) {
    size_t half = count / 2;
    if (before(first[half], value)) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

// The first element of the sorted [first, last) that `value` is before:
// `before(value, element)` is true for it and every element after it.
template <class T, class V, class Before>
T* upper_bound(T* first, T* last, const V& value, Before before) {
  size_t count = static_cast<size_t>(last - first);
  while (count > 0) {
    size_t half = count / 2;
    if (!before(value, first[half])) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

namespace order_detail {
// Moves a[root] down the heap a[0, count) until no child is greater.
template <class T, class Before>
void sift_down(T* a, size_t root, size_t count, Before& before) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && before(a[child], a[child + 1])) ++child;
    if (!before(a[root], a[child])) return;
    std::swap(a[root], a[child]);
    root = child;
  }
}
}  // namespace order_detail

// Sorts [first, last) by `before` (a strict weak order). Heapsort: at most
// about 2 n log n comparisons for any input, and no extra memory. Equal
// elements end in no particular order, as with std::sort.
template <class T, class Before>
void sort(T* first, T* last, Before before) {
  size_t count = static_cast<size_t>(last - first);
  for (size_t root = count / 2; root-- > 0;) order_detail::sift_down(first, root, count, before);
  for (size_t end = count; end-- > 1;) {
    std::swap(first[0], first[end]);
    order_detail::sift_down(first, 0, end, before);
  }
}

template <class T>
void sort(T* first, T* last) {
  sort(first, last, [](const T& a, const T& b) { return a < b; });
}

}  // namespace velmor
