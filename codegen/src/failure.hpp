// How a macro fails. Nearly every failure is a compile error at spans
// (tokens::Error): the macro gives the item back with a `compile_error!`
// per message after it. A path pattern the router refuses is a panic of
// the attribute instead, which the compiler shows as "custom attribute
// panicked" with the router's message. Both come up to the macro's entry as
// values; only there does a panic become the fatal error that ends the
// expansion (lib.cpp), which the host bridge turns into the compiler's
// panic.
#pragma once

#include <string>
#include <utility>

#include "platform/base/opt.hpp"
#include "platform/base/result.hpp"
#include "platform/tokens/error.hpp"
#include "platform/tokens/token.hpp"
#include "router/src/pattern_error.hpp"

namespace velmor::codegen {

// A panic of the attribute, with its message.
struct Panic {
  std::string message;
};

// A compile error or a panic.
struct Failure {
  Failure(tokens::Error compile_error) : error(std::move(compile_error)) {}            // NOLINT: implicit by design
  Failure(router::PatternError refused) : panic(Panic{std::move(refused.message)}) {}  // NOLINT: implicit by design

  tokens::Error error;  // when there is no panic
  Opt<Panic> panic;
};

// What a macro makes: its tokens (the expansion, or the item with compile
// errors after it), or a panic.
using Expansion = velmor::Result<tokens::TokenStream, Panic>;

// The item with the failure's compile errors after it, or its panic.
inline Expansion failed_expansion(const tokens::TokenStream& item, Failure failure) {
  if (failure.panic) return std::move(*failure.panic);
  return tokens::input_and_compile_error(item, failure.error);
}

}  // namespace velmor::codegen
