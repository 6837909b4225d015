// libFuzzer target: the lexer, and the string-literal reader and writer.
// Whatever lexes must print (to_string) to text that lexes back to the same
// tokens; every string literal the lexer accepts must read, and writing its
// value and reading it back must give the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor::tokens;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lexed = lex(text, Span::call_site());
  if (!lexed.ok()) return 0;
  auto again = lex(to_string(*lexed), Span::call_site());
  if (!again.ok() || !same_tokens(*lexed, *again)) abort();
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
