// Expansions run both ways, for the tests of the bridge: by the entry on
// the whole streams, and through the C++ host, which answers the core's
// fetches as the glue does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/local_host.hpp"
#include "codegen/src/lib.hpp"
#include "platform/tokens/token.hpp"
#include "tests/codegen/source.hpp"

namespace velmor::host {

// Expands `name` with `args` on `item` twice: by running the entry on the
// whole streams (expand_tokens), and through the bridge, where the core fetches only what
// it parses. Both must give the same tokens with the same spans.
struct Both {
  velmor::testing::Source src;
  tokens::TokenStream args;
  tokens::TokenStream item;
  tokens::TokenStream direct;
  Response bridged;
  size_t fetches = 0;
  size_t trees_sent = 0;
};

inline std::unique_ptr<Both> expand_both(std::string_view name, std::string_view args, std::string_view item) {
  auto both = std::make_unique<Both>();
  both->args = both->src.lex(args);
  both->item = both->src.lex(item);
  const codegen::MacroDeclaration* macro = codegen::find_macro(name);
  EXPECT_NE(macro, nullptr) << name;
  if (macro == nullptr) return both;
  auto direct = expand_tokens(*macro, both->args, both->item);
  if (direct.ok()) {
    both->direct = std::move(direct).value();
    both->direct.expand_runs();
  } else {
    both->direct.push_literal(direct.error(), tokens::Span{});
  }
  LocalHost host(both->args, both->item);
  auto response = host.read(host.expand(name));
  EXPECT_TRUE(response.ok()) << response.error().first().text;
  if (response.ok()) both->bridged = std::move(response).value();
  if (both->bridged.status == Status::Fatal) both->bridged.stream.push_literal(both->bridged.message, tokens::Span{});
  both->fetches = host.fetches();
  both->trees_sent = host.trees_sent();
  return both;
}

// The first token where the streams differ (kind, text, spacing, delimiter
// or span), or -1. A group the core made has one span for all of it through
// the bridge (the compiler gives a new group no other): of groups only the
// span of the whole is compared.
inline long first_difference(const tokens::TokenStream& a, const tokens::TokenStream& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const tokens::Token& x = a[i];
    const tokens::Token& y = b[i];
    const bool group = x.kind == tokens::Kind::Open || x.kind == tokens::Kind::Close;
    bool same = x.kind == y.kind && x.text == y.text && x.raw == y.raw && x.partner == y.partner &&
                x.spacing == y.spacing && x.delimiter == y.delimiter && (group || x.span == y.span);
    if (x.kind == tokens::Kind::Open) same = same && x.group_span == y.group_span;
    if (!same) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace velmor::host
