// 64-bit FNV-1a, for the core's hash tables (U64Map keys): names, sets of
// ranges, shared pieces. Tables compare the keys themselves on a match, so
// a collision costs a comparison, never a wrong answer.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmor {

inline constexpr uint64_t hash_seed = 14695981039346656037ull;

// One more 64-bit word into `hash`.
inline uint64_t hash_mix(uint64_t hash, uint64_t word) { return (hash ^ word) * 1099511628211ull; }

inline uint64_t hash_bytes(std::string_view bytes, uint64_t hash = hash_seed) {
  for (char c : bytes) hash = hash_mix(hash, static_cast<unsigned char>(c));
  return hash;
}

}  // namespace velmor
