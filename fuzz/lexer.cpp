// libFuzzer target: the lexer, and the string-literal reader and writer.
// Whatever lexes must print (to_string) to text that lexes back to the same
// tokens, carriage returns in literals aside: a CR stays in a literal's text
// only in the whitespace that a line continuation skips (backslash, CR, CR,
// LF lexes to backslash, CR, LF), and lexing that again reads its CR LF as LF
// once more, as the compiler does; the literal's value does not change.
// Every string literal the lexer accepts must read, and writing its value
// and reading it back must give the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"

namespace {

velmor::tokens::TokenStream without_cr_in_literals(velmor::tokens::TokenStream s) {
  for (auto& t : s.tokens)
    if (t.kind == velmor::tokens::Kind::Literal) std::erase(t.text, '\r');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor::tokens;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lexed = lex(text, Span::call_site());
  if (!lexed.ok()) return 0;
  auto again = lex(to_string(*lexed), Span::call_site());
  if (!again.ok()) abort();
  if (!same_tokens(*lexed, *again) &&
      !same_tokens(without_cr_in_literals(*lexed), without_cr_in_literals(*again))) {
    abort();
  }
  for (const auto& t : lexed->tokens) {
    if (t.kind != Kind::Literal) continue;
    if (literal_kind(t.text) != LiteralKind::Str) continue;
    auto value = read_str_literal(t.text);
    if (!value) abort();
    auto back = read_str_literal(write_str_literal(value->value));
    if (!back || back->value != value->value) abort();
  }
  return 0;
}
