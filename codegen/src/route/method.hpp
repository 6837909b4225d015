// HTTP methods: the nine standard ones (methods.def), and a method as a
// `method` option names it (standard or custom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/opt.hpp"
#include "platform/base/result.hpp"
#include "platform/base/vec.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::codegen::route {

using syntax::LitStr;
using tokens::Error;
using tokens::Result;
using tokens::TokenStream;

class MethodType {
 public:
  enum Variant : uint8_t {
#define VELMOR_METHOD(variant, name, attribute) variant,
#include "codegen/src/route/methods.def"
#undef VELMOR_METHOD
  };
  // Every variant, in the order of methods.def.
  static constexpr Variant all[] = {
#define VELMOR_METHOD(variant, name, attribute) variant,
#include "codegen/src/route/methods.def"
#undef VELMOR_METHOD
  };
  static constexpr size_t count = sizeof(all) / sizeof(all[0]);

  constexpr MethodType(Variant variant) : variant_(variant) {}  // NOLINT: a value type

  constexpr Variant variant() const { return variant_; }
  constexpr uint8_t index() const { return variant_; }

  // The printed name, "Get" ... "Patch" (also the framework's guard name).
  std::string_view as_str() const;
  // The method name as HTTP writes it, "GET" ... "PATCH".
  std::string_view method_name() const;
  // The name of the method's attribute macro, `get` ... `patch`.
  std::string_view attribute_name() const;

  // The variant whose method name is `text`, or the message
  // "HTTP method must be uppercase: `{text}`".
  static velmor::Result<MethodType, std::string> parse(std::string_view text);
  // The variant whose attribute name is exactly the path (one identifier).
  static Opt<MethodType> from_path(const syntax::Path& path);
  // The variant named by the literal's value, or the parse error at it.
  static Result<MethodType> try_from(const LitStr& literal);

  // Appends one identifier, as_str(), with the call-site span.
  void to_tokens(TokenStream& out) const;

  friend constexpr bool operator==(MethodType a, MethodType b) { return a.variant_ == b.variant_; }
  size_t hash() const { return variant_; }

 private:
  Variant variant_;
};

class MethodTypeExt {
 public:
  enum class Kind : uint8_t { Standard, Custom };

  static MethodTypeExt standard(MethodType method) { return MethodTypeExt(method); }
  // `literal` is kept exactly as written, with its span.
  static MethodTypeExt custom(LitStr literal) { return MethodTypeExt(std::move(literal)); }
  // Standard when the value is one of the nine method names; Custom when
  // it is one or more of the letters A-Z; the uppercase error otherwise.
  static Result<MethodTypeExt> try_from(const LitStr& literal);

  Kind kind() const { return kind_; }
  MethodType standard_method() const { return standard_; }
  const LitStr& custom_literal() const { return *custom_; }
  // The literal's value for Custom, the method name for Standard.
  std::string value() const;

  // Standard: same variant. Custom: the literals print the same text.
  friend bool operator==(const MethodTypeExt& a, const MethodTypeExt& b);
  // Equal for equal methods; computed when the method is made.
  size_t hash() const { return hash_; }

  // Guard fragments continuing a resource builder chain, appended to `out`:
  // `.guard(G)` for this method alone, `.guard(Any(G).or(..)..)` with the
  // `.or(..)` of each method of `or_chain` (not empty), and `.or(G)`.
  void to_tokens_single_guard(TokenStream& out) const;
  void to_tokens_multi_guard(std::span<const MethodTypeExt> or_chain, TokenStream& out) const;
  void to_tokens_multi_guard_or_chain(TokenStream& out) const;

 private:
  explicit MethodTypeExt(MethodType method) : kind_(Kind::Standard), standard_(method), hash_(method.hash() * 31) {}
  explicit MethodTypeExt(LitStr literal);
  // Appends the method's own guard expression.
  void guard_expression(TokenStream& out) const;

  Kind kind_;
  MethodType standard_;
  Opt<LitStr> custom_;
  size_t hash_;
};

// A duplicate-free set of methods that keeps the order of insertion, so
// output is deterministic.
class MethodSet {
 public:
  // False (and nothing inserted) when an equal member is already there.
  bool insert(MethodTypeExt method);
  bool empty() const { return members_.empty(); }
  size_t size() const { return members_.size(); }
  const Vec<MethodTypeExt>& members() const { return members_; }

 private:
  Vec<MethodTypeExt> members_;
};

}  // namespace velmor::codegen::route
