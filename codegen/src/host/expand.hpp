// One expansion as the host asks for it: request bytes in, response bytes
// out, the contents of groups fetched from the host while the entry parses,
// and every failure of the core turned into a fatal response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codegen/src/host/wire.hpp"
#include "codegen/src/lib.hpp"
#include "platform/base/vec.hpp"

namespace velmor::host {

// How the core asks the host for the contents of a group (bridge.hpp's
// velmor_fetch): `part` 0 for all of them, 1 for the head (wire.hpp). The
// answer stays valid until the next call. Returns 0, or non-zero when the
// host cannot answer.
using FetchFn = int (*)(void* context, uint32_t origin, uint32_t part, const uint8_t** trees, size_t* len);
struct Host {
  FetchFn fetch = nullptr;
  void* context = nullptr;
};

// Decodes `request`, calls the macro's entry with (args, item), whose lazy
// groups fetch their contents from `host`, and encodes the result. A
// malformed request or fetch, a velmor::Fatal, running out of memory
// ("out of memory while expanding `#[name]`"), any other exception and an
// inconsistent result all become fatal responses. Only a failure to allocate
// the fatal response itself propagates (as std::bad_alloc).
Bytes expand(const codegen::MacroDeclaration& macro, std::span<const uint8_t> request, Host host);

// Runs the macro's entry on tokens at hand, as `expand` runs it on a
// request: the tokens it gives back (which may hold Run tokens:
// TokenStream::expand_runs), or the message of the fatal response `expand`
// would give (the macro's panic, running out of memory, an internal
// error). The tools and the tests expand through it, without a host; only a
// failure to allocate the message propagates.
velmor::Result<tokens::TokenStream, std::string> expand_tokens(const codegen::MacroDeclaration& macro,
                                                               tokens::TokenStream args, tokens::TokenStream item);

// "out of memory while expanding `#[name]`".
std::string out_of_memory_message(std::string_view macro_name);

// Hands the response over as velmor_expand does: the memory goes to `*out`
// (released with velmor_free), its size to `*out_len`. Returns 0.
int hand_over(Bytes response, uint8_t** out, size_t* out_len) noexcept;

}  // namespace velmor::host
