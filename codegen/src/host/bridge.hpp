// The C ABI the Rust glue links against. Every function is noexcept: no
// exception crosses into Rust.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Number of declared macros (fourteen).
size_t velmor_macro_count() noexcept;

// The name of macro `index` as UTF-8 bytes in static storage. Returns 0, or
// 1 when `index` is out of range (then *ptr is null and *len 0).
int velmor_macro_name(size_t index, const uint8_t** ptr, size_t* len) noexcept;

// Runs macro `index` on the request (wire.hpp) and hands back the response
// in memory to be released with velmor_free. Returns 0 when a response was
// produced (ok or fatal), 1 when not even a fatal response could be
// allocated (then *resp is null) or an out pointer is null.
int velmor_expand(size_t index, const uint8_t* req, size_t req_len, uint8_t** resp,
                  size_t* resp_len) noexcept;

// Releases a response of velmor_expand.
void velmor_free(uint8_t* ptr, size_t len) noexcept;

}  // extern "C"
