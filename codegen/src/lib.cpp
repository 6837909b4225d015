/*
 * Looks macros up by name and passes their tokens on to the code that builds the output. A caller
 * gets a declaration from find_macro or declarations and calls its entry with the attribute's
 * arguments and the item, which are moved along. The HTTP method entries and route differ only in
 * the method they hand to route::with_method, while main and test put a runtime attribute in front
 * of the item. The table is constant, so lookups share no mutable state.
 */
#include "codegen/src/lib.hpp"

#include "codegen/src/route/route.hpp"
#include "codegen/src/scope.hpp"
#include "platform/base/opt.hpp"
#include "platform/quote/quote.hpp"

namespace velmor::codegen {

namespace {

using route::MethodType;

// Built from the same macros.def as the declarations in lib.hpp, so an entry listed there without
// a definition fails to link. Name and function are separate parameters because `delete` is a C++
// keyword and cannot name a function.
constexpr MacroDeclaration table[] = {
#define VELMOR_MACRO(name, function) {MacroKind::Attribute, #name, entry::function},
#include "codegen/src/macros.def"
#undef VELMOR_MACRO
};

// `#[::velmor_web::rt::{name}(system = "::velmor_web::rt::System")]`
// followed by the item, untouched.
TokenStream runtime_entry(const quote::Template& attribute, TokenStream item) {
  TokenStream out = attribute.expand();
  out.append(std::move(item));
  return out;
}

}  // namespace

std::span<const MacroDeclaration> declarations() { return table; }

// The match is exact and case-sensitive. The pointer refers to the static table, so it stays valid
// and must not be freed.
const MacroDeclaration* find_macro(std::string_view name) {
  for (const MacroDeclaration& declaration : table)
    if (declaration.name == name) return &declaration;
  return nullptr;
}

namespace entry {

// With none no method is fixed in advance; that is the case in which Args::new_ accepts `method`
// options.
TokenStream route(TokenStream args, TokenStream item) {
  return route::with_method(none, std::move(args), std::move(item));
}
TokenStream routes(TokenStream /*args: ignored*/, TokenStream item) { return route::with_methods(std::move(item)); }
TokenStream get(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Get), std::move(args), std::move(item));
}
TokenStream post(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Post), std::move(args), std::move(item));
}
TokenStream put(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Put), std::move(args), std::move(item));
}
TokenStream delete_(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Delete), std::move(args), std::move(item));
}
TokenStream head(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Head), std::move(args), std::move(item));
}
TokenStream connect(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Connect), std::move(args), std::move(item));
}
TokenStream options(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Options), std::move(args), std::move(item));
}
TokenStream trace(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Trace), std::move(args), std::move(item));
}
TokenStream patch(TokenStream args, TokenStream item) {
  return route::with_method(MethodType(MethodType::Patch), std::move(args), std::move(item));
}
TokenStream scope(TokenStream args, TokenStream item) { return scope::with_scope(std::move(args), std::move(item)); }

TokenStream main(TokenStream /*args: ignored*/, TokenStream item) {
  // Built once, on the first call, and only expanded after that.
  static const quote::Template attribute("#[::velmor_web::rt::main(system = \"::velmor_web::rt::System\")]");
  return runtime_entry(attribute, std::move(item));
}
TokenStream test(TokenStream /*args: ignored*/, TokenStream item) {
  static const quote::Template attribute("#[::velmor_web::rt::test(system = \"::velmor_web::rt::System\")]");
  return runtime_entry(attribute, std::move(item));
}

}  // namespace entry

}  // namespace velmor::codegen
