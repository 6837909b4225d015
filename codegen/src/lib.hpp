// The macro layer's outer face: the declaration table (macros.def), the
// entry functions, and the convention by which a failure becomes output.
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
// and returns the tokens that replace the item: the expansion, or the item
// followed by compile errors. A panic of the macro (failure.hpp) leaves it
// as a velmor::Fatal with the message, for the host bridge (host/expand.hpp,
// which the tools call too) to catch.
using Entry = TokenStream (*)(TokenStream args, TokenStream item);

enum class MacroKind : unsigned char { Attribute };

struct MacroDeclaration {
  MacroKind kind;
  std::string_view name;
  Entry entry;
};

// Every macro of macros.def, in its order.
std::span<const MacroDeclaration> declarations();
// The macro called `name` (as Rust code writes it), or nullptr.
const MacroDeclaration* find_macro(std::string_view name);

// The item, unchanged, followed by one `::core::compile_error! { "..." }`
// per message of the error, in order (platform/tokens/error.hpp).
using tokens::input_and_compile_error;

// The entry functions, one per macro of macros.def; those of the standard
// methods are one template (lib.cpp).
namespace entry {

#define VELMOR_MACRO(name, function) TokenStream function(TokenStream args, TokenStream item);
#define VELMOR_METHOD(variant, name, attribute)
#include "codegen/src/macros.def"
#undef VELMOR_METHOD
#undef VELMOR_MACRO

}  // namespace entry

}  // namespace velmor::codegen
