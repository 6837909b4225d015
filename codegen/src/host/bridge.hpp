// The C ABI the Rust glue links against. Every function is noexcept: no
// exception crosses into Rust.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Runs the macro called `name` (UTF-8, as Rust code writes it: "get",
// "scope", ...; see codegen/src/macros.def) on the request (wire.hpp) and
// hands back the response in memory to be released with velmor_free. An
// unknown name gets a fatal response. Returns 0 when a response was produced
// (ok or fatal), 1 when not even a fatal response could be allocated (then
// *resp is null) or an out pointer is null.
int velmor_expand(const uint8_t* name, size_t name_len, const uint8_t* req, size_t req_len, uint8_t** resp,
                  size_t* resp_len) noexcept;

// Releases a response of velmor_expand.
void velmor_free(uint8_t* ptr, size_t len) noexcept;

}  // extern "C"
