#include "codegen/src/lib.hpp"

#include "codegen/src/failure.hpp"
#include "codegen/src/route/route.hpp"
#include "codegen/src/scope.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/opt.hpp"
#include "platform/quote/quote.hpp"

namespace velmor::codegen {

namespace {

// The tokens a macro made; its panic ends the expansion here, as the fatal
// error that the host bridge turns into the compiler's "custom attribute
// panicked" with the message.
TokenStream tokens_or_panic(Expansion expansion) {
  if (!expansion.ok()) fatal(std::move(expansion).error().message);
  return std::move(expansion).value();
}

// The macros of the standard methods: route's expansion with that one
// method. One function for the nine; each entry only passes its variant on
// (an entry with the whole body in it cost g++ 70 instructions of code nine
// times over).
TokenStream standard_method(route::MethodType::Variant variant, TokenStream& args, TokenStream& item) {
  return tokens_or_panic(route::with_method(route::MethodType(variant), std::move(args), std::move(item)));
}

}  // namespace

namespace entry {

template <route::MethodType::Variant variant>
TokenStream method(TokenStream args, TokenStream item) {
  return standard_method(variant, args, item);
}

}  // namespace entry

namespace {

using route::MethodType;

constexpr MacroDeclaration table[] = {
#define VELMOR_MACRO(name, function) {MacroKind::Attribute, #name, entry::function},
#define VELMOR_METHOD(variant, name, attribute) {MacroKind::Attribute, #attribute, entry::method<MethodType::variant>},
#include "codegen/src/macros.def"
#undef VELMOR_METHOD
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

TokenStream route(TokenStream args, TokenStream item) {
  return tokens_or_panic(route::with_method(none, std::move(args), std::move(item)));
}
TokenStream routes(TokenStream /*args: ignored*/, TokenStream item) {
  return tokens_or_panic(route::with_methods(std::move(item)));
}
TokenStream scope(TokenStream args, TokenStream item) {
  return tokens_or_panic(scope::with_scope(std::move(args), std::move(item)));
}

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
