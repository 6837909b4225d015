// libFuzzer target: the lexer, and the string-literal reader and writer.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lexed = velmor::tokens::lex(text, velmor::tokens::Span::call_site());
  if (lexed.ok()) {
    for (const auto& t : lexed->tokens) {
      if (t.kind != velmor::tokens::Kind::Literal) continue;
      if (velmor::tokens::literal_kind(t.text) != velmor::tokens::LiteralKind::Str) continue;
      auto value = velmor::tokens::read_str_literal(t.text);
      if (!value) abort();  // the lexer accepted a string literal the reader refuses
      // Writing the value and reading it back must give the same value.
      auto again = velmor::tokens::read_str_literal(velmor::tokens::write_str_literal(value->value));
      if (!again || again->value != value->value) abort();
    }
  }
  return 0;
}
