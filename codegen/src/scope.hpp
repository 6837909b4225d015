// `scope`: prefixes the route attributes of the functions of a module.
#pragma once

#include <string>

#include "codegen/src/failure.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::codegen::scope {

using syntax::Attribute;
using tokens::Result;
using tokens::TokenStream;

Expansion with_scope(TokenStream args, TokenStream item);
velmor::Result<TokenStream, Failure> with_scope_inner(TokenStream args, const syntax::Buffer& item);
// The prefix the attribute's arguments give (`"/api"`), or the macro's
// error about them.
Result<std::string> scope_prefix(TokenStream args);
// The attribute with the prefix joined to its path, or an unchanged copy.
// Every attribute is read as route arguments first, so a path pattern in
// one is checked too, and one the router refuses is the macro's panic.
velmor::Result<Attribute, router::PatternError> modify_attribute_with_scope(const Attribute& attr,
                                                                            std::string_view prefix);
// Whether the attribute's path names a route attribute that scope rewrites.
bool has_allowed_methods_in_scope(const Attribute& attr);

}  // namespace velmor::codegen::scope
