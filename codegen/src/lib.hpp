// The macro layer's outer face: the declaration table, the fourteen entry
// functions, and the convention by which a failure becomes output.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/tokens/error.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::codegen {

using tokens::Error;
using tokens::TokenStream;

// An entry takes the attribute's arguments and the item, both by value,
// and returns the tokens that replace the item.
using Entry = TokenStream (*)(TokenStream args, TokenStream item);

enum class MacroKind : unsigned char { Attribute };

struct MacroDeclaration {
  MacroKind kind;
  std::string_view name;
  Entry entry;
};

// The fourteen declarations, in the order the host sees them: route,
// routes, get, post, put, delete, head, connect, options, trace, patch,
// scope, main, test.
std::span<const MacroDeclaration> declarations();

// The item, unchanged, followed by one `::core::compile_error! { "..." }`
// per message of the error, in order.
TokenStream input_and_compile_error(TokenStream item, Error error);

// The entry functions, one per macro, each named after it.
namespace entry {

TokenStream route(TokenStream args, TokenStream item);
TokenStream routes(TokenStream args, TokenStream item);
TokenStream get(TokenStream args, TokenStream item);
TokenStream post(TokenStream args, TokenStream item);
TokenStream put(TokenStream args, TokenStream item);
TokenStream delete_(TokenStream args, TokenStream item);  // `delete` is a C++ keyword
TokenStream head(TokenStream args, TokenStream item);
TokenStream connect(TokenStream args, TokenStream item);
TokenStream options(TokenStream args, TokenStream item);
TokenStream trace(TokenStream args, TokenStream item);
TokenStream patch(TokenStream args, TokenStream item);
TokenStream scope(TokenStream args, TokenStream item);
TokenStream main(TokenStream args, TokenStream item);
TokenStream test(TokenStream args, TokenStream item);

}  // namespace entry

}  // namespace velmor::codegen
