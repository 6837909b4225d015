// `scope`: prefixes the route attributes of the functions of a module.
#pragma once

#include <string>

#include "platform/syntax/ast.hpp"

namespace velmor::codegen::scope {

using syntax::Attribute;
using tokens::Result;
using tokens::TokenStream;

TokenStream with_scope(TokenStream args, TokenStream item);
Result<TokenStream> with_scope_inner(TokenStream args, const syntax::Buffer& item);
// The prefix the attribute's arguments give (`"/api"`), or the macro's
// error about them.
Result<std::string> scope_prefix(TokenStream args);
// The attribute with the prefix joined to its path, or an unchanged copy.
Attribute modify_attribute_with_scope(const Attribute& attr, std::string_view prefix);
// Whether the attribute's path names a route attribute that scope rewrites.
bool has_allowed_methods_in_scope(const Attribute& attr);

}  // namespace velmor::codegen::scope
