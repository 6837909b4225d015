#include <algorithm>
#include <array>
#include <string_view>

#include "platform/syntax/grammar.hpp"

namespace velmor::syntax {

namespace {
// Sorted, for binary search. Strict keywords, the reserved ones, and the
// 2018 additions (`async`, `await`, `dyn`, `try`). Weak keywords (`union`,
// `macro_rules`, `raw`, `safe`, `auto`, `default`) and the 2024-only `gen`
// stay identifiers.
constexpr std::array<std::string_view, 51> keywords = {
    "Self",   "abstract", "as",   "async",   "await",  "become", "box",   "break", "const",    "continue", "crate",
    "do",     "dyn",      "else", "enum",    "extern", "false",  "final", "fn",    "for",      "if",       "impl",
    "in",     "let",      "loop", "macro",   "match",  "mod",    "move",  "mut",   "override", "priv",     "pub",
    "ref",    "return",   "self", "static",  "struct", "super",  "trait", "true",  "try",      "type",     "typeof",
    "unsafe", "unsized",  "use",  "virtual", "where",  "while",  "yield",
};
}  // namespace

bool is_keyword(std::string_view word) {
  // Most identifiers are ruled out by length or first letter: keywords
  // have 2 to 8 letters and start with a lower-case letter or the `S` of
  // `Self`.
  if (word.size() < 2 || word.size() > 8) return false;
  const char first = word[0];
  if (!((first >= 'a' && first <= 'y') || first == 'S')) return false;
  return std::binary_search(keywords.begin(), keywords.end(), word);
}

}  // namespace velmor::syntax
