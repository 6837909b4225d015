// libFuzzer target: the parser as `velmor-syntax --deep` runs it. Parsing
// must never crash, and printing what parsed must give back the same tokens.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lexed = tokens::lex(text, tokens::Span::call_site());
  if (!lexed.ok()) return 0;
  auto buffer = velmor::share<const tokens::TokenStream>(std::move(lexed).value());
  syntax::Cursor c(buffer);
  auto file = syntax::parse_file(c);
  if (!file.ok()) return 0;
  tokens::TokenStream printed;
  for (const auto& attr : file->inner_attrs) attr.print(printed);
  for (const auto& item : file->items) {
    item.print(printed);
    (void)syntax::check_item_deep(item);
  }
  if (!tokens::same_tokens(printed, *buffer)) abort();
  return 0;
}
