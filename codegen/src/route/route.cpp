/*
 * Turns a handler function and its route attributes into a unit struct whose HttpServiceFactory
 * impl registers the handler. with_method and with_methods put the item in a shared buffer, have
 * route_of or routes_of parse it into a Route, and print that with to_tokens. A failed step
 * returns early, and the error goes to failed_expansion with the whole item, so no part of a Route
 * is printed. On both paths the missing return type is the last thing checked.
 */
#include "codegen/src/route/route.hpp"

#include <span>
#include <string>

#include "codegen/src/messages.hpp"
#include "platform/base/fatal.hpp"
#include "platform/quote/quote.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::codegen::route {

namespace {

using syntax::Buffer;
using syntax::error_over;
using tokens::input_and_compile_error;
using tokens::Span;

// An error over the function as it now stands: from its first remaining
// outer attribute (or its head) to the end of its body.
Error no_return_type_error(const ItemFn& fn) {
  Span start = (*fn.tokens.buffer)[fn.head_begin].span;
  // Looking at the front attribute is enough. If it is an inner one, its tokens lie inside the
  // body, and starting there would cut the function's head out of the reported range.
  if (!fn.attrs.empty() && fn.attrs.front().style == syntax::AttrStyle::Outer)
    start = fn.attrs.front().tokens.first_span();
  return Error(messages::kNoReturnType, start, fn.tokens.last_span());
}

Result<ItemFn> parse_function(const Buffer& item) {
  return syntax::parse_all(Cursor::over_compiler_parsed(item), syntax::parse_item_fn);
}

// With several methods the first one writes the guard and takes the others as a span: GET, POST,
// PUT becomes GET with [POST, PUT].
void method_guards(const MethodSet& methods, TokenStream& out) {
  const auto& members = methods.members();
  // Must come before front(), which needs a member. Route::new_ turns an empty set into an
  // ordinary error before a Route exists.
  if (members.empty()) fatal("Args::methods should not be empty");
  if (members.size() == 1) return members.front().to_tokens_single_guard(out);
  members.front().to_tokens_multi_guard(std::span<const MethodTypeExt>(members.begin() + 1, members.end()), out);
}

// Writes one resource and its register call. `__config` has to match the parameter name in the
// head template of to_tokens. Several registrations may follow each other in one body, since a
// later `let __resource` shadows the earlier one in Rust.
void registration(const Args& args, const tokens::Token& handler, TokenStream& out) {
  static const quote::Template user_guard(".guard(::velmor_web::guard::fn_guard(#guard))");
  static const quote::Template wrapper(".wrap(#wrapper)");
  static const quote::Template resource(
      "let __resource = ::velmor_web::Resource::new(#path).name(#name)#method_guards #guards #wrappers.to(#handler); "
      "::velmor_web::dev::HttpServiceFactory::register(__resource, __config);");

  tokens::Token name;
  name.kind = tokens::Kind::Literal;
  name.span = Span::call_site();
  // By default the handler's name as it displays (a raw name keeps r#).
  name.text = tokens::write_str_literal(args.resource_name ? args.resource_name->value : tokens::token_text(handler));
  // Guards and wrappers are written one call per entry, in the order given: two guards yield two
  // `.guard(...)` calls, and an empty list yields nothing.
  resource.expand_into(
      out, {{"path", args.path.token},
            {"name", name},
            {"method_guards", quote::Piece::writer([&](TokenStream& o) { method_guards(args.methods, o); })},
            {"guards", quote::Piece::writer([&](TokenStream& o) {
               for (const Path& guard : args.guards) user_guard.expand_into(o, {{"guard", guard.tokens}});
             })},
            {"wrappers", quote::Piece::writer([&](TokenStream& o) {
               for (const Expr& wrap : args.wrappers) wrapper.expand_into(o, {{"wrapper", wrap.tokens}});
             })},
            {"handler", handler}});
}

}  // namespace

velmor::Result<Route, Failure> Route::new_(RouteArgs&& route_args, ItemFn&& handler_fn, Opt<MethodType> method) {
  tokens::Token handler_ident = handler_fn.ident;
  VELMOR_ASSIGN_OR_RETURN(auto&& args, Args::new_(std::move(route_args), method));
  // Checked before the return type, so a function lacking both a method and a return type gets the
  // error about the method.
  if (args.methods.empty()) return Error(messages::kRouteWithoutMethod, Span::call_site());
  if (!handler_fn.has_return_type) return no_return_type_error(handler_fn);
  Vec<Args> arg_sets;
  arg_sets.push_back(std::move(args));
  return Route{std::move(handler_ident), std::move(arg_sets), std::move(handler_fn)};
}

// Does not check `arg_sets` itself. routes_of refuses an empty list before calling, as an empty
// one would print a `register` that registers nothing.
velmor::Result<Route, Failure> Route::multiple(Vec<Args> arg_sets, ItemFn handler_fn) {
  tokens::Token handler_ident = handler_fn.ident;
  if (!handler_fn.has_return_type) return no_return_type_error(handler_fn);
  return Route{std::move(handler_ident), std::move(arg_sets), std::move(handler_fn)};
}

// For a function of 100 tokens with 2 registrations and 1 attribute, an empty `out` reserves 100 +
// 48 + 112 + 6 = 266 tokens.
void Route::to_tokens(TokenStream& out) const {
  static const quote::Template head(
      "#[allow(non_camel_case_types, missing_docs)]"
      "pub struct #handler;"
      "impl ::velmor_web::dev::HttpServiceFactory for #handler {"
      "  fn register(self, __config: &mut velmor_web::dev::AppService) { #function #registrations }"
      "}");
  // About what the templates hold, so that the output grows once.
  out.tokens.reserve(out.size() + (handler_fn.tokens.end - handler_fn.tokens.begin) + 48 + 56 * arg_sets.size() +
                     6 * handler_fn.attrs.size());
  // The function's docs document the struct too, the inner ones (`//!` at
  // the head of the body) as outer attributes there.
  for (const Attribute& attr : handler_fn.attrs)
    if (attr.path.is_ident("doc")) attr.print_as_outer(out);
  // The function is printed inside the body of `register`, where it hides the struct of the same
  // name. The handler passed to `.to(...)` therefore names the function and not the struct.
  head.expand_into(out, {{"handler", handler_ident},
                         {"function", quote::Piece::writer([this](TokenStream& o) { handler_fn.print(o); })},
                         {"registrations", quote::Piece::writer([this](TokenStream& o) {
                            for (const Args& args : arg_sets) registration(args, handler_ident, o);
                          })}});
}

// The arguments are parsed before the item, so when both are malformed the error is about the
// arguments.
velmor::Result<Route, Failure> route_of(Opt<MethodType> method, TokenStream&& args, const Buffer& item) {
  auto args_buffer = velmor::share<const TokenStream>(std::move(args));
  VELMOR_ASSIGN_OR_RETURN(auto&& route_args, syntax::parse_all(Cursor(args_buffer), parse_route_args));
  VELMOR_ASSIGN_OR_RETURN(auto&& handler_fn, parse_function(item));
  return Route::new_(std::move(route_args), std::move(handler_fn), method);
}

Expansion with_method(Opt<MethodType> method, TokenStream args, TokenStream item) {
  const Buffer item_buffer = velmor::share<const TokenStream>(std::move(item));
  auto route = route_of(method, std::move(args), item_buffer);
  // route_of only borrows the buffer, so the complete item is still there for the failure output.
  if (!route.ok()) return failed_expansion(*item_buffer, std::move(route).error());
  TokenStream out;
  route->to_tokens(out);
  return out;
}

velmor::Result<Route, Failure> routes_of(const Buffer& item) {
  VELMOR_ASSIGN_OR_RETURN(auto&& handler_fn, parse_function(item));

  Vec<std::pair<Attribute, MethodType>> method_attrs;
  Vec<Attribute> ordinary;
  // Splits the attributes into two lists, each keeping source order: doc, get, post, doc gives
  // get, post and doc, doc. The path is read before the attribute is moved away.
  for (Attribute& attr : handler_fn.attrs) {
    if (auto method = MethodType::from_path(attr.path))
      method_attrs.emplace_back(std::move(attr), *method);
    else
      ordinary.push_back(std::move(attr));
  }
  // Replaces the moved-from entries. From here on the function carries only its other attributes,
  // which is what no_return_type_error and the doc loop in to_tokens look at.
  handler_fn.attrs = std::move(ordinary);

  Vec<Args> arg_sets;
  // The first attribute whose arguments fail ends the loop with its error, and later ones are not
  // examined.
  for (const auto& [attr, method] : method_attrs) {
    VELMOR_ASSIGN_OR_RETURN(auto&& cursor, attr.args());
    VELMOR_ASSIGN_OR_RETURN(auto&& route_args, syntax::parse_all(cursor, parse_route_args));
    VELMOR_ASSIGN_OR_RETURN(auto&& args, Args::new_(std::move(route_args), method));
    arg_sets.push_back(std::move(args));
  }
  // Reached with an empty list only when no attribute named a method, because a failing one has
  // already returned.
  if (arg_sets.empty()) return Error(messages::kRoutesWithoutMethods, Span::call_site());
  return Route::multiple(std::move(arg_sets), std::move(handler_fn));
}

Expansion with_methods(TokenStream item_stream) {
  const Buffer item_buffer = velmor::share<const TokenStream>(std::move(item_stream));
  auto route = routes_of(item_buffer);
  if (!route.ok()) return failed_expansion(*item_buffer, std::move(route).error());
  TokenStream out;
  route->to_tokens(out);
  return out;
}

}  // namespace velmor::codegen::route
