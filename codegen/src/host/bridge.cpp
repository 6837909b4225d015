/*
 * Exposes macro expansion over a C ABI. The entry point looks up the macro, lets host::expand turn
 * the request into a response, and passes the buffer out through two pointers. An unknown name or
 * a null request with a length still gives a fatal response and returns 0.
 */
#include "codegen/src/host/bridge.hpp"

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/wire.hpp"
#include "codegen/src/lib.hpp"
#include "platform/base/concat.hpp"

extern "C" {

int velmor_expand(const uint8_t* name, size_t name_len, const uint8_t* req, size_t req_len, velmor_fetch fetch,
                  void* context, uint8_t** resp, size_t* resp_len) noexcept {
  // Both outputs are cleared before the work starts, so a later return of 1 leaves a null
  // response.
  if (resp == nullptr || resp_len == nullptr) return 1;
  *resp = nullptr;
  *resp_len = 0;
  try {
    const std::string_view macro_name(reinterpret_cast<const char*>(name), name == nullptr ? 0 : name_len);
    const velmor::codegen::MacroDeclaration* declaration = velmor::codegen::find_macro(macro_name);
    if (declaration == nullptr) {
      return velmor::host::hand_over(
          velmor::host::encode_fatal(velmor::concat({"internal error: no macro named `", macro_name, "`"})), resp,
          resp_len);
    }
    if (req == nullptr && req_len != 0) {
      return velmor::host::hand_over(velmor::host::encode_fatal("internal error: malformed request: null buffer"), resp,
                                     resp_len);
    }
    const std::span<const uint8_t> request(req, req == nullptr ? 0 : req_len);
    return velmor::host::hand_over(velmor::host::expand(*declaration, request, {fetch, context}), resp, resp_len);
  } catch (...) {
    return 1;  // out of memory even for the fatal response
  }
}

// The block comes from malloc in Bytes, so free needs no length and accepts null.
void velmor_free(uint8_t* ptr, size_t /*len*/) noexcept { std::free(ptr); }

}  // extern "C"
