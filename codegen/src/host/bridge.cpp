#include "codegen/src/host/bridge.hpp"

#include <cstdlib>
#include <span>
#include <string>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/wire.hpp"
#include "codegen/src/lib.hpp"

extern "C" {

size_t velmor_macro_count() noexcept { return velmor::codegen::declarations().size(); }

int velmor_macro_name(size_t index, const uint8_t** ptr, size_t* len) noexcept {
  if (ptr == nullptr || len == nullptr) return 1;
  *ptr = nullptr;
  *len = 0;
  const auto table = velmor::codegen::declarations();
  if (index >= table.size()) return 1;
  *ptr = reinterpret_cast<const uint8_t*>(table[index].name.data());
  *len = table[index].name.size();
  return 0;
}

int velmor_expand(size_t index, const uint8_t* req, size_t req_len, uint8_t** resp,
                  size_t* resp_len) noexcept {
  if (resp == nullptr || resp_len == nullptr) return 1;
  *resp = nullptr;
  *resp_len = 0;
  try {
    const auto table = velmor::codegen::declarations();
    if (index >= table.size()) {
      return velmor::host::hand_over(
          velmor::host::encode_fatal("internal error: no macro with index " + std::to_string(index)), resp,
          resp_len);
    }
    if (req == nullptr && req_len != 0) {
      return velmor::host::hand_over(velmor::host::encode_fatal("internal error: malformed request: null buffer"),
                                     resp, resp_len);
    }
    const std::span<const uint8_t> request(req, req == nullptr ? 0 : req_len);
    return velmor::host::hand_over(velmor::host::expand(table[index].entry, request), resp, resp_len);
  } catch (...) {
    return 1;  // out of memory even for the fatal response
  }
}

void velmor_free(uint8_t* ptr, size_t /*len*/) noexcept { std::free(ptr); }

}  // extern "C"
