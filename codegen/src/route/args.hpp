// Route attribute arguments: a path literal, then `name = value` options.
#pragma once

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"

#include "codegen/src/failure.hpp"
#include "codegen/src/route/method.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::codegen::route {

using syntax::Cursor;
using syntax::Expr;
using syntax::MetaNameValue;
using syntax::Path;

// The parsed argument list.
struct RouteArgs {
  LitStr path;
  Vec<MetaNameValue> options;
};

// Parses `"path"` or `"path", name = value, ...` (trailing comma allowed).
// The path's value goes through the path-pattern compiler first, whose
// refusal is the macro's panic (before anything after the path is read).
// Leftover tokens are the caller's to reject (use syntax::parse_all).
velmor::Result<RouteArgs, Failure> parse_route_args(Cursor& c);

// Validated arguments of one registration.
struct Args {
  LitStr path;
  Opt<LitStr> resource_name;
  Vec<Path> guards;
  Vec<Expr> wrappers;
  MethodSet methods;

  // `Args::new` (`new` is a C++ keyword): judges the options in order;
  // the first failing option decides the error.
  static Result<Args> new_(RouteArgs&& args, Opt<MethodType> method);
};

}  // namespace velmor::codegen::route
