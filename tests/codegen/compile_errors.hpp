// The `::core::compile_error!`s of a failed expansion, read back with
// their messages and line:col spans.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/tokens/error.hpp"
#include "platform/tokens/literal.hpp"
#include "platform/tokens/token.hpp"
#include "tests/codegen/source.hpp"

namespace velmor::testing {

// One `::core::compile_error! { "..." }` found after the item.
struct Diagnostic {
  std::string message;
  std::string start;  // line:col
  std::string end;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Diagnostic& d) {
    return os << d.start << "-" << d.end << " " << d.message;
  }
};

// The compile errors that follow the first `item_size` tokens of `out`.
// Fails the test when anything else follows.
inline std::vector<Diagnostic> compile_errors(const Source& src, const TokenStream& out, size_t item_size) {
  std::vector<Diagnostic> found;
  constexpr size_t step = tokens::Error::kCompileErrorTokens;  // `:: core :: compile_error ! { "..." }`
  size_t i = item_size;
  while (i + step <= out.size() && out[i + 5].is_ident("compile_error")) {
    auto literal = tokens::read_str_literal(out[i + 8].text);
    found.push_back({literal ? literal->value : "<bad literal>", src.at(out[i].span), src.at(out[i + 8].span)});
    i += step;
  }
  EXPECT_EQ(i, out.size()) << "unexpected tokens after the compile errors: " << tokens::to_string(out, i, out.size());
  return found;
}

}  // namespace velmor::testing
