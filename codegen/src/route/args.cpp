/*
 * Turns a route attribute's tokens into checked registration arguments in two stages.
 * parse_route_args reads only the shape, a path literal and then `name = value` pairs, and leaves
 * option names and value kinds unjudged. Args::new_ walks those pairs in order and sorts each into
 * its field. Guard and wrap values are Rust code inside strings, so they go through a second
 * lexing and parsing in parse_literal_content.
 */
#include "codegen/src/route/args.hpp"

#include <string>

#include "codegen/src/messages.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"
#include "router/src/resource.hpp"

namespace velmor::codegen::route {

namespace {

using syntax::Buffer;
using syntax::error_over;
using tokens::Span;

// Lexes a string literal's value, gives every token the literal's span, and
// parses it with `parse`; a suffix on the literal is rejected after that.
template <class Parse>
auto parse_literal_content(const LitStr& literal, Parse&& parse) -> decltype(parse(std::declval<Cursor&>())) {
  auto lexed = tokens::lex(literal.value, literal.span());
  if (!lexed.ok()) return Error(messages::kLiteralDoesNotLex, literal.span());
  TokenStream stream = std::move(lexed).value();
  stream.set_all_spans(literal.span());
  auto buffer = velmor::share<const TokenStream>(std::move(stream));
  auto parsed = syntax::parse_all(Cursor(buffer, literal.span()), parse);
  if (!parsed.ok()) return parsed;
  // Reached only with good content: `"my_guard"x` parses as a path first and then fails on its
  // suffix `x`.
  if (!literal.suffix.empty()) return Error(messages::fill(messages::kLiteralSuffix, literal.suffix), literal.span());
  return parsed;
}

}  // namespace

velmor::Result<RouteArgs, Failure> parse_route_args(Cursor& c) {
  auto path = syntax::parse_lit_str(c);
  if (!path.ok()) {
    Error error = std::move(path).error();
    const tokens::Message first = error.first();
    // The parser's own message stays, and the expected form is added over the same span, so the
    // user gets both.
    error.combine(Error(messages::kInvalidDefinition, first.start, first.end));
    return error;
  }
  // The pattern is checked as the framework will compile it.
  VELMOR_TRY(router::check_pattern(path->value));

  RouteArgs args{std::move(path).value(), {}};
  if (!c.peek_punct(',')) return args;
  c.next_token();
  // Catches `"/a", "/b"` here, since the option parser below would report the second literal in
  // its own words.
  if (c.peek_literal()) return Error(messages::kMultiplePaths, Span::call_site());

  while (!c.at_end()) {
    VELMOR_ASSIGN_OR_RETURN(auto&& option, syntax::parse_meta_name_value(c));
    args.options.push_back(std::move(option));
    // A comma was already consumed if another round starts, so `"/a",` and `"/a", name = "x",`
    // both end cleanly.
    if (c.at_end()) break;
    if (!c.peek_punct(',')) return c.error(messages::kExpectedComma);
    c.next_token();
  }
  return args;
}

Result<Args> Args::new_(RouteArgs&& route_args, Opt<MethodType> method) {
  Args args{std::move(route_args.path), none, {}, {}, {}};
  // With a fixed method the set holds exactly this one, as `method` options are refused below.
  // Without one the set may still be empty on return; that is no error here.
  if (method) args.methods.insert(MethodTypeExt::standard(*method));

  for (const MetaNameValue& option : route_args.options) {
    const Path& name = option.path;
    const Expr& value = option.value;
    if (name.is_ident("name")) {
      Opt<LitStr> literal = value.lit_str();
      if (!literal) return error_over(value.tokens, messages::kNameNotString);
      // A repeated `name` replaces the earlier one, while guards and wrappers accumulate in
      // written order.
      args.resource_name = std::move(literal);
    } else if (name.is_ident("guard")) {
      Opt<LitStr> literal = value.lit_str();
      if (!literal) return error_over(value.tokens, messages::kGuardNotString);
      VELMOR_ASSIGN_OR_RETURN(auto&& guard, parse_literal_content(*literal, [](Cursor& c) {
                                return syntax::parse_path(c, syntax::PathStyle::Type);
                              }));
      args.guards.push_back(std::move(guard));
    } else if (name.is_ident("wrap")) {
      Opt<LitStr> literal = value.lit_str();
      if (!literal) return error_over(value.tokens, messages::kWrapNotString);
      VELMOR_ASSIGN_OR_RETURN(auto&& wrapper,
                              parse_literal_content(*literal, [](Cursor& c) { return syntax::parse_expr(c); }));
      args.wrappers.push_back(std::move(wrapper));
    } else if (name.is_ident("method")) {
      if (method) return error_over(option.tokens, messages::kMethodForbidden);
      Opt<LitStr> literal = value.lit_str();
      if (!literal) return error_over(value.tokens, messages::kMethodNotString);
      VELMOR_ASSIGN_OR_RETURN(auto&& ext, MethodTypeExt::try_from(*literal));
      // `ext` is moved away by the insert, so the message takes the method's name from the
      // literal.
      if (!args.methods.insert(std::move(ext)))
        return error_over(value.tokens, messages::fill(messages::kMethodTwice, literal->value));
    } else {
      return error_over(name.tokens, messages::kUnknownOption);
    }
  }
  return args;
}

}  // namespace velmor::codegen::route
