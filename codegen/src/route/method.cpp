/*
 * Translates between method variants, HTTP names and attribute names through one table, and writes
 * the guard code that a route registration carries for its methods. A literal is tried as a
 * standard method first and as a custom one only after that fails. The single, multi and `.or`
 * writers all delegate to guard_expression, so a method is spelled the same wherever it appears.
 */
#include "codegen/src/route/method.hpp"

#include <array>

#include "codegen/src/messages.hpp"
#include "platform/base/fatal.hpp"
#include "platform/quote/quote.hpp"

namespace velmor::codegen::route {

namespace {

struct Names {
  std::string_view printed;
  std::string_view method;
  std::string_view attribute;
};

// Indexed by the variant's number. The enum expands the same methods.def, so row i describes
// variant i; the lookups below rely on this when they cast a row index back to a Variant.
constexpr std::array<Names, MethodType::count> names = {{
#define VELMOR_METHOD(variant, name, attribute) {#variant, name, #attribute},
#include "codegen/src/route/methods.def"
#undef VELMOR_METHOD
}};

bool is_custom_method_name(std::string_view value) {
  // Without this check the loop would accept an empty name. `PURGE` passes; `Purge` and `M-SEARCH`
  // do not.
  if (value.empty()) return false;
  for (char c : value)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

}  // namespace

std::string_view MethodType::as_str() const { return names[variant_].printed; }
std::string_view MethodType::method_name() const { return names[variant_].method; }
std::string_view MethodType::attribute_name() const { return names[variant_].attribute; }

velmor::Result<MethodType, std::string> MethodType::parse(std::string_view text) {
  for (size_t i = 0; i < count; ++i)
    if (names[i].method == text) return MethodType(static_cast<Variant>(i));
  return messages::fill(messages::kMethodNotUppercase, text);
}

Opt<MethodType> MethodType::from_path(const syntax::Path& path) {
  for (size_t i = 0; i < count; ++i)
    if (path.is_ident(names[i].attribute)) return MethodType(static_cast<Variant>(i));
  return none;
}

Result<MethodType> MethodType::try_from(const LitStr& literal) {
  auto method = parse(literal.value);
  if (method.ok()) return method.value();
  return Error(std::move(method).error(), literal.span());
}

void MethodType::to_tokens(TokenStream& out) const { out.push_ident(as_str(), tokens::Span::call_site()); }

Result<MethodTypeExt> MethodTypeExt::try_from(const LitStr& literal) {
  auto standard = MethodType::try_from(literal);
  if (standard.ok()) return MethodTypeExt::standard(standard.value());
  // The standard lookup has to come first: `GET` also passes this letters test and would otherwise
  // become Custom. `get` fails both and keeps the uppercase message from the first attempt.
  if (is_custom_method_name(literal.value)) return MethodTypeExt::custom(literal);
  return std::move(standard).error();
}

std::string MethodTypeExt::value() const {
  if (kind_ == Kind::Custom) return custom_->value;
  return std::string(standard_.method_name());
}

bool operator==(const MethodTypeExt& a, const MethodTypeExt& b) {
  if (a.kind_ != b.kind_) return false;
  if (a.kind_ == MethodTypeExt::Kind::Standard) return a.standard_ == b.standard_;
  // Compares the literal as written, not its value, and the constructor hashes the same text, so
  // equal methods have equal hashes.
  return a.custom_->token.text == b.custom_->token.text;
}

// `standard_` is only a filler here, because `kind_` decides which member counts. `custom_` is
// declared before `hash_` and so is initialized first, which lets the hash read the text after
// `literal` has been moved from.
MethodTypeExt::MethodTypeExt(LitStr literal)
    : kind_(Kind::Custom),
      standard_(MethodType::Get),
      custom_(std::move(literal)),
      hash_((std::hash<std::string_view>{}(custom_->token.text) * 31) ^ 1) {}

void MethodTypeExt::guard_expression(TokenStream& out) const {
  static const quote::Template standard_guard("::velmor_web::guard::#variant()");
  static const quote::Template custom_guard(
      "::velmor_web::guard::Method(::velmor_web::http::Method::from_bytes(#literal.as_bytes()).unwrap())");
  if (kind_ == Kind::Standard) {
    tokens::Token variant;
    variant.kind = tokens::Kind::Ident;
    variant.span = tokens::Span::call_site();
    // Uses the printed name, so GET becomes `::velmor_web::guard::Get()`.
    variant.text = standard_.as_str();
    standard_guard.expand_into(out, {{"variant", variant}});
    return;
  }
  custom_guard.expand_into(out, {{"literal", custom_->token}});
}

void MethodTypeExt::to_tokens_single_guard(TokenStream& out) const {
  static const quote::Template single(".guard(#guard)");
  single.expand_into(out, {{"guard", quote::Piece::writer([this](TokenStream& o) { guard_expression(o); })}});
}

// This method opens the chain itself, so `or_chain` should hold only the others. For GET with a
// chain of PATCH the output is `.guard(Any(Get()).or(Patch()))`, with the paths written in full.
void MethodTypeExt::to_tokens_multi_guard(std::span<const MethodTypeExt> or_chain, TokenStream& out) const {
  if (or_chain.empty()) fatal("empty or_chain passed to multi-guard constructor");
  static const quote::Template multi(".guard(::velmor_web::guard::Any(#first)#others)");
  multi.expand_into(out, {{"first", quote::Piece::writer([this](TokenStream& o) { guard_expression(o); })},
                          {"others", quote::Piece::writer([&](TokenStream& o) {
                             for (const MethodTypeExt& method : or_chain) method.to_tokens_multi_guard_or_chain(o);
                           })}});
}

void MethodTypeExt::to_tokens_multi_guard_or_chain(TokenStream& out) const {
  static const quote::Template or_piece(".or(#guard)");
  or_piece.expand_into(out, {{"guard", quote::Piece::writer([this](TokenStream& o) { guard_expression(o); })}});
}

bool MethodSet::insert(MethodTypeExt method) {
  const size_t h = method.hash();
  // The hash is a cheap filter and the comparison decides, since different methods may share a
  // hash. Scanning the vector keeps insertion order without a second index.
  for (const MethodTypeExt& member : members_)
    if (member.hash() == h && member == method) return false;
  members_.push_back(std::move(method));
  return true;
}

}  // namespace velmor::codegen::route
