// Typed ids into value stores.
//
// A stage that builds a graph keeps its nodes in arenas and links them by
// index, so that nothing recurses to free them. An Id<T> is the index of a
// T in its ValueStore<T>: an id of one kind of node cannot be passed where
// another kind is expected, and "no node" is Id<T>::none() rather than a
// sentinel that every kind shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/base/vec.hpp"

namespace velmor {

template <class T>
class Id {
 public:
  // No value: none().
  constexpr Id() = default;
  constexpr explicit Id(uint32_t index) : index_(index) {}
  static constexpr Id none() { return Id(); }

  constexpr bool has_value() const { return index_ != kNone; }
  constexpr uint32_t index() const { return index_; }

  friend constexpr bool operator==(Id a, Id b) { return a.index_ == b.index_; }
  friend constexpr bool operator!=(Id a, Id b) { return a.index_ != b.index_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t index_ = kNone;
};

// The values of one kind, each under the id add() gave it.
template <class T>
class ValueStore {
 public:
  Id<T> add(T value) {
    values_.push_back(std::move(value));
    return Id<T>(static_cast<uint32_t>(values_.size() - 1));
  }

  // Vec checks the index (none()'s included) in the checked builds.
  T& operator[](Id<T> id) { return values_[id.index()]; }
  const T& operator[](Id<T> id) const { return values_[id.index()]; }

  size_t size() const { return values_.size(); }

 private:
  Vec<T> values_;
};

}  // namespace velmor
