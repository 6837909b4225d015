// libFuzzer target: whole expansions. The first byte picks the macro; the
// rest is "ARGS\0ITEM" as Rust text. A fatal error is an expected outcome;
// anything else escaping, or a crash, is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codegen/src/lib.hpp"
#include "platform/base/fatal.hpp"
#include "platform/tokens/lexer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor;
  if (size == 0) return 0;
  const auto table = codegen::declarations();
  const size_t index = data[0] % table.size();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\0');
  const std::string_view args_text = split == std::string_view::npos ? std::string_view() : rest.substr(0, split);
  const std::string_view item_text = split == std::string_view::npos ? rest : rest.substr(split + 1);
  auto args = tokens::lex(args_text, tokens::Span{1});
  auto item = tokens::lex(item_text, tokens::Span{2});
  if (!args.ok() || !item.ok()) return 0;
  try {
    (void)table[index].entry(std::move(args).value(), std::move(item).value());
  } catch (const Fatal&) {
  }
  return 0;
}
