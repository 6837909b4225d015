// The C ABI the Rust glue links against. Every function is noexcept: no
// exception crosses into Rust.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The glue's answer to the core's question for the contents of the group
// that has `origin` (wire.hpp): `part` 0 for all of them, 1 for the head.
// It points `*trees` at the answer, valid until its next call, and returns
// 0; non-zero when it cannot answer. It runs on the thread that called
// velmor_expand and never unwinds.
typedef int (*velmor_fetch)(void* context, uint32_t origin, uint32_t part, const uint8_t** trees, size_t* len);

// Runs the macro called `name` (UTF-8, as Rust code writes it: "get",
// "scope", ...; see codegen/src/macros.def) on the request (wire.hpp),
// asking `fetch` (with `context`) for the contents of groups as it parses,
// and hands back the response in memory to be released with velmor_free. An
// unknown name gets a fatal response. Returns 0 when a response was produced
// (ok or fatal), 1 when not even a fatal response could be allocated (then
// *resp is null) or an out pointer is null.
int velmor_expand(const uint8_t* name, size_t name_len, const uint8_t* req, size_t req_len, velmor_fetch fetch,
                  void* context, uint8_t** resp, size_t* resp_len) noexcept;

// Releases a response of velmor_expand.
void velmor_free(uint8_t* ptr, size_t len) noexcept;

}  // extern "C"
