// Route assembly and printing: a handler function with its registrations.
#pragma once

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"

#include "codegen/src/route/args.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::codegen::route {

using syntax::Attribute;
using syntax::ItemFn;

struct Route {
  tokens::Token handler_ident;
  Vec<Args> arg_sets;
  ItemFn handler_fn;  // its doc attributes also document the generated struct

  // `Route::new`: exactly one registration.
  static Result<Route> new_(RouteArgs&& args, ItemFn&& handler_fn, Opt<MethodType> method);
  // One registration per method attribute; `arg_sets` is not empty.
  static Result<Route> multiple(Vec<Args> arg_sets, ItemFn handler_fn);

  // Appends the registration struct and its HttpServiceFactory impl.
  void to_tokens(TokenStream& out) const;
};

// `route` (no method) and `get` ... `patch`.
TokenStream with_method(Opt<MethodType> method, TokenStream args, TokenStream item);
// `routes`: paths and methods come from method attributes on the function.
TokenStream with_methods(TokenStream item);

}  // namespace velmor::codegen::route
