// libFuzzer target: the lexer, and the string-literal reader and writer.
// Whatever lexes must print (to_string) to text that lexes back to the same
// tokens, except that lexing reads CR LF in a literal as LF once more: a CR
// stays in a literal's text only in the whitespace that a line continuation
// skips (backslash, LF, CR, CR, LF lexes to backslash, LF, CR, LF, and that
// to backslash, LF, LF, as the compiler reads them), and the literal's value
// does not change. Every string literal the lexer accepts must read, and
// writing its value and reading it back must give the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"

namespace {

// The tokens as lexing their printed text gives them: CR LF in a literal read as LF.
velmor::tokens::TokenStream relexed(velmor::tokens::TokenStream s) {
  for (auto& t : s.tokens) {
    if (t.kind != velmor::tokens::Kind::Literal) continue;
    std::string text;
    for (size_t i = 0; i < t.text.size(); ++i) {
      if (t.text[i] != '\r' || i + 1 == t.text.size() || t.text[i + 1] != '\n') text += t.text[i];
    }
    t.text = std::move(text);
  }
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
  if (!same_tokens(relexed(*lexed), *again)) abort();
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
