// libFuzzer target: compiles the input as a pattern and, when it compiles
// within a 1 MiB program, searches a few short texts with it. (A search costs
// the text's length times the program's size: a program near the default
// 10 MiB limit, such as `(?:a*){10000}(?:){100000}`, takes seconds per text
// under the sanitizers, which is not a hang.) Findings besides crashes: is_match and
// captures disagreeing, a capture outside the whole match or the text, a
// group count unlike the pattern's; and, for input that is UTF-8, an escaped
// input that does not compile or does not match the input exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/utf8.hpp"
#include "platform/regex/regex.hpp"

namespace {

void check_escape(std::string_view text) {
  if (!velmor::utf8::is_utf8(text)) return;
  const std::string pattern = "^(?:" + velmor::regex::escape(text) + ")$";
  auto re = velmor::regex::Regex::compile(pattern);
  if (!re) __builtin_trap();  // escaped text must always compile
  auto caps = re->captures(text);
  if (!caps || caps->groups.empty() || !caps->groups[0] || caps->groups[0]->begin != 0 ||
      caps->groups[0]->end != text.size()) {
    __builtin_trap();  // and match the text itself, whole
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view pattern(reinterpret_cast<const char*>(data), size);
  check_escape(pattern);
  auto re = velmor::regex::Regex::compile(pattern);
  if (!re) return 0;
  velmor::regex::CompileOptions small;
  small.size_limit = 1 << 20;
  re = velmor::regex::Regex::compile(pattern, small);
  if (!re) return 0;
  static constexpr std::string_view kTexts[] = {
      "",
      "a",
      "/users/42",
      "aaaaaaaaaaaaaaaaaaaa",
      "Hello, Wörld!\n\r\n",
      "ΔδΔ K\u212A ß",
      "\xFF\xC3",
      "_-_ 123 abc/def",
  };
  for (std::string_view text : kTexts) {
    velmor::Opt<velmor::regex::Captures> caps = re->captures(text);
    if (caps.has_value() != re->is_match(text)) __builtin_trap();
    if (!caps) continue;
    if (caps->groups.size() != re->groups().size() || caps->groups.empty() || !caps->groups[0]) __builtin_trap();
    const auto whole = *caps->groups[0];
    if (whole.begin > whole.end || whole.end > text.size()) __builtin_trap();
    for (const auto& g : caps->groups) {
      if (g && (g->begin > g->end || g->begin < whole.begin || g->end > whole.end)) __builtin_trap();
    }
  }
  return 0;
}
