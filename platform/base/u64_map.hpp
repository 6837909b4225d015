// U64Map<V>: a hash map from 64-bit keys to values, open addressing with
// linear probing; for the regex compiler's tables of shared pieces.
//
// It does what std::unordered_map<uint64_t, V> does for these uses, without
// <unordered_map>, which costs every translation unit that sees it more to
// compile than all of this file's users together. Entries are never
// removed; a pointer from find() stays valid until the next insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/base/vec.hpp"

namespace velmor {

template <class V>
class U64Map {
 public:
  // The value of `key`, or nullptr.
  V* find(uint64_t key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  // The value of `key`, inserted as V() when absent.
  V& operator[](uint64_t key) {
    if (V* found = find(key)) return *found;
    if (2 * (count_ + 1) > slots_.size()) grow();
    ++count_;
    return place(key, V());
  }
  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t key = 0;
    bool used = false;
    V value{};
  };
  size_t home(uint64_t key) const {
    key ^= key >> 33;  // mix the high bits into the low ones
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return static_cast<size_t>(key) & (slots_.size() - 1);
  }
  V& place(uint64_t key, V value) {
    size_t i = home(key);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i].key = key;
    slots_[i].used = true;
    slots_[i].value = std::move(value);
    return slots_[i].value;
  }
  void grow() {
    Vec<Slot> old = std::move(slots_);
    slots_ = Vec<Slot>(old.empty() ? 16 : 2 * old.size());
    for (Slot& slot : old)
      if (slot.used) place(slot.key, std::move(slot.value));
  }
  Vec<Slot> slots_;  // size 0 or a power of two, at most half full
  size_t count_ = 0;
};

}  // namespace velmor
