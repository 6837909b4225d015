// Route assembly and printing: a handler function with its registrations.
#pragma once

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"

#include "codegen/src/route/args.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::codegen::route {

using syntax::Attribute;
using syntax::Buffer;
using syntax::ItemFn;

struct Route {
  tokens::Token handler_ident;
  Vec<Args> arg_sets;
  ItemFn handler_fn;  // its doc attributes also document the generated struct

  // `Route::new`: exactly one registration.
  static velmor::Result<Route, Failure> new_(RouteArgs&& args, ItemFn&& handler_fn, Opt<MethodType> method);
  // One registration per method attribute; `arg_sets` is not empty.
  static velmor::Result<Route, Failure> multiple(Vec<Args> arg_sets, ItemFn handler_fn);

  // Appends the registration struct and its HttpServiceFactory impl.
  void to_tokens(TokenStream& out) const;
};

// `route` (no method) and `get` ... `patch`.
Expansion with_method(Opt<MethodType> method, TokenStream args, TokenStream item);
// `routes`: paths and methods come from method attributes on the function.
Expansion with_methods(TokenStream item);

// What those two register, or how they fail: for the tools, which list the
// routes of a crate as the macros make them. `item` is the function without
// the macro's own attribute.
velmor::Result<Route, Failure> route_of(Opt<MethodType> method, TokenStream&& args, const Buffer& item);
// The registrations in the order of the method attributes.
velmor::Result<Route, Failure> routes_of(const Buffer& item);

}  // namespace velmor::codegen::route
