#include "codegen/src/host/expand.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "codegen/src/host/wire.hpp"
#include "platform/base/fatal.hpp"

namespace velmor::host {

Vec<uint8_t> expand(codegen::Entry entry, std::span<const uint8_t> request) {
  try {
    tokens::Result<Request> decoded = decode_request(request);
    if (!decoded) return encode_fatal("internal error: malformed request: " + decoded.error().first().text);
    tokens::TokenStream result = entry(std::move(decoded->args), std::move(decoded->item));
    tokens::Result<Vec<uint8_t>> encoded = encode_ok(result);
    if (!encoded) return encode_fatal("internal error: malformed expansion: " + encoded.error().first().text);
    return std::move(encoded).value();
  } catch (const Fatal& fatal) {
    return encode_fatal(fatal.message());
  } catch (const std::exception& e) {
    return encode_fatal(std::string("internal error: ") + e.what());
  } catch (...) {
    return encode_fatal("internal error: unknown exception");
  }
}

int hand_over(const Vec<uint8_t>& response, uint8_t** out, size_t* out_len) noexcept {
  *out = nullptr;
  *out_len = 0;
  // malloc(0) may return null; keep at least one byte so null means failure.
  auto* memory = static_cast<uint8_t*>(std::malloc(response.empty() ? 1 : response.size()));
  if (memory == nullptr) return 1;
  if (!response.empty()) std::memcpy(memory, response.data(), response.size());
  *out = memory;
  *out_len = response.size();
  return 0;
}

}  // namespace velmor::host
