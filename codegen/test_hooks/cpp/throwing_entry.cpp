// Test-only C ABI: runs the bridge's expansion with an entry that throws, so
// the Rust glue's tests can see each kind of failure come back as a fatal
// response. Linked only by those tests, never by the product.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "codegen/src/host/expand.hpp"
#include "platform/base/fatal.hpp"

namespace {

using velmor::tokens::TokenStream;

TokenStream throw_fatal(TokenStream, TokenStream) { velmor::fatal("fatal from an entry"); }
TokenStream throw_std(TokenStream, TokenStream) { throw std::runtime_error("std exception from an entry"); }
TokenStream throw_other(TokenStream, TokenStream) { throw 42; }

}  // namespace

extern "C" int velmor_test_expand_throwing(uint32_t kind, const uint8_t* req, size_t req_len, uint8_t** resp,
                                           size_t* resp_len) noexcept {
  *resp = nullptr;
  *resp_len = 0;
  velmor::codegen::Entry entry = kind == 0 ? throw_fatal : kind == 1 ? throw_std : throw_other;
  const velmor::codegen::MacroDeclaration macro{velmor::codegen::MacroKind::Attribute, "throwing", entry};
  try {
    return velmor::host::hand_over(velmor::host::expand(macro, std::span<const uint8_t>(req, req_len), {}), resp,
                                   resp_len);
  } catch (...) {
    return 1;
  }
}
