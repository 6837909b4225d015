// libFuzzer target: compiles the input as a pattern and, when it compiles,
// searches a few short texts with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/regex/regex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view pattern(reinterpret_cast<const char*>(data), size);
  velmor::regex::CompileError error;
  std::optional<velmor::regex::Regex> re = velmor::regex::Regex::compile(pattern, error);
  if (!re) return 0;
  static constexpr std::string_view kTexts[] = {
      "", "a", "/users/42", "aaaaaaaaaaaaaaaaaaaa", "Hello, Wörld!\n\r\n", "ΔδΔ K\u212A ß", "\xFF\xC3", "_-_ 123 abc/def",
  };
  for (std::string_view text : kTexts) {
    std::optional<velmor::regex::Captures> caps = re->captures(text);
    if (caps) {
      for (const auto& g : caps->groups) {
        if (g && (g->begin > g->end || g->end > text.size())) __builtin_trap();
      }
    }
  }
  return 0;
}
