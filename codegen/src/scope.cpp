/*
 * Joins a path prefix to the route attributes of the functions directly inside a module and prints
 * the module again. with_scope_inner gets the prefix from scope_prefix, parses the module and
 * replaces each function attribute with what modify_attribute_with_scope returns. A bad prefix, a
 * bad item or a refused path pattern stops the work, and with_scope hands the error to
 * failed_expansion with the whole item.
 */
#include "codegen/src/scope.hpp"

#include <string>

#include "codegen/src/messages.hpp"
#include "codegen/src/route/args.hpp"
#include "codegen/src/route/method.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::codegen::scope {

namespace {

using syntax::Cursor;
using tokens::Error;
using tokens::Span;

}  // namespace

bool has_allowed_methods_in_scope(const Attribute& attr) {
  return route::MethodType::from_path(attr.path).has_value() || attr.path.is_ident("route") ||
         attr.path.is_ident("ROUTE");
}

velmor::Result<Attribute, router::PatternError> modify_attribute_with_scope(const Attribute& attr,
                                                                            std::string_view prefix) {
  auto cursor = attr.args();
  if (!cursor.ok()) return attr;
  auto args = syntax::parse_all(cursor.value(), route::parse_route_args);
  if (!args.ok() && args.error().panic) return router::PatternError{std::move(args.error().panic->message)};
  // Parse errors other than a panic are not reported here; the attribute just stays as written.
  if (!args.ok() || attr.meta != syntax::MetaKind::List || !has_allowed_methods_in_scope(attr)) return attr;

  TokenStream contents;
  // Plain concatenation with no slash added: "/api" and "/users" give "/api/users", and an empty
  // path gives "/api".
  contents.push_literal(tokens::write_str_literal(std::string(prefix) + args->path.value), Span::call_site());
  for (const auto& option : args->options) {
    contents.push_punct(',', tokens::Spacing::Alone, Span::call_site());
    option.print(contents);
  }
  return attr.with_args(contents);
}

Result<std::string> scope_prefix(TokenStream args) {
  // Tested first, since an empty stream would otherwise get the error for a non-string argument.
  if (args.empty()) return Error(messages::kScopeMissingArguments, Span::call_site());

  auto args_buffer = velmor::share<const TokenStream>(std::move(args));
  auto prefix_literal = syntax::parse_all(Cursor(args_buffer), syntax::parse_lit_str);
  if (!prefix_literal.ok()) return Error(messages::kScopeNotString, prefix_literal.error().first().start);
  std::string& prefix = prefix_literal->value;
  // "/api/" with "/users" would give "/api//users". An empty prefix passes and leaves the path
  // values as they are; a lone "/" is refused.
  if (!prefix.empty() && prefix.back() == '/') return Error(messages::kScopeTrailingSlash, prefix_literal->span());
  return std::move(prefix);
}

velmor::Result<TokenStream, Failure> with_scope_inner(TokenStream args, const syntax::Buffer& item_buffer) {
  VELMOR_ASSIGN_OR_RETURN(const auto& prefix, scope_prefix(std::move(args)));

  Cursor cursor = Cursor::over_compiler_parsed(item_buffer);
  // Looked up before parsing moves the cursor, to tell a malformed module from an item of another
  // kind, which gets kScopeNotModule.
  const bool module_item = syntax::peek_item_mod(cursor);
  auto module = syntax::parse_item_mod(cursor);
  // A module that does not parse says why, at the token where it fails.
  if (!module.ok() && module_item) return std::move(module).error();
  if (!module.ok()) return Error(messages::kScopeNotModule, module.error().first().start);
  if (!cursor.at_end()) return Error(messages::kScopeNotModule, cursor.span());

  for (syntax::Item& entry : module->items) {
    // Nested modules and impl blocks are not entered, so routes inside them keep their paths.
    if (entry.kind != syntax::ItemKind::Fn || !entry.fn) continue;
    for (Attribute& attr : entry.fn->attrs) {
      VELMOR_ASSIGN_OR_RETURN(attr, modify_attribute_with_scope(attr, prefix));
    }
  }
  TokenStream out;
  out.tokens.reserve(item_buffer->size() + 16);
  module->print(out);
  return out;
}

Expansion with_scope(TokenStream args, TokenStream item) {
  const syntax::Buffer item_buffer = velmor::share<const TokenStream>(std::move(item));
  auto rewritten = with_scope_inner(std::move(args), item_buffer);
  if (rewritten.ok()) return std::move(rewritten).value();
  return failed_expansion(*item_buffer, std::move(rewritten).error());
}

}  // namespace velmor::codegen::scope
