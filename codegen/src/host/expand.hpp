// One expansion as the host asks for it: request bytes in, response bytes
// out, with every failure of the core turned into a fatal response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codegen/src/lib.hpp"
#include "platform/base/vec.hpp"

namespace velmor::host {

// Decodes `request`, calls `entry` with (args, item) and encodes its result.
// A malformed request, a velmor::Fatal, any other exception and an
// inconsistent result all become fatal responses. Only a failure to allocate
// the fatal response itself propagates (as std::bad_alloc).
Vec<uint8_t> expand(codegen::Entry entry, std::span<const uint8_t> request);

// Copies `response` into memory the host frees with velmor_free. Returns 0,
// or 1 (and null) when that memory cannot be had.
int hand_over(const Vec<uint8_t>& response, uint8_t** out, size_t* out_len) noexcept;

}  // namespace velmor::host
