#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/syntax/grammar.hpp"

namespace velmor::syntax {

namespace {
// Sorted. Strict keywords, the reserved ones, and the 2018 additions
// (`async`, `await`, `dyn`, `try`). Weak keywords (`union`, `macro_rules`,
// `raw`, `safe`, `auto`, `default`) and the 2024-only `gen` stay
// identifiers.
constexpr std::array<std::string_view, 51> keywords = {
    "Self",   "abstract", "as",   "async",   "await",  "become", "box",   "break", "const",    "continue", "crate",
    "do",     "dyn",      "else", "enum",    "extern", "false",  "final", "fn",    "for",      "if",       "impl",
    "in",     "let",      "loop", "macro",   "match",  "mod",    "move",  "mut",   "override", "priv",     "pub",
    "ref",    "return",   "self", "static",  "struct", "super",  "trait", "true",  "try",      "type",     "typeof",
    "unsafe", "unsized",  "use",  "virtual", "where",  "while",  "yield",
};

// The keywords that start with a given character c are
// keywords[by_first_letter[c], by_first_letter[c + 1]) (the list is sorted
// by its bytes), so a word is compared with at most the six that share its
// first letter.
constexpr std::array<uint8_t, 129> first_letter_index() {
  std::array<uint8_t, 129> from{};
  size_t k = 0;
  for (size_t c = 0; c <= 128; ++c) {
    while (k < keywords.size() && static_cast<unsigned char>(keywords[k][0]) < c) ++k;
    from[c] = static_cast<uint8_t>(k);
  }
  return from;
}

constexpr bool sorted() {
  for (size_t k = 1; k < keywords.size(); ++k)
    if (!(keywords[k - 1] < keywords[k])) return false;
  return true;
}
static_assert(sorted(), "the index needs the keywords in byte order");

constexpr std::array<uint8_t, 129> by_first_letter = first_letter_index();
}  // namespace

bool is_keyword(std::string_view word) {
  // Keywords have 2 to 8 letters, all ASCII.
  if (word.size() < 2 || word.size() > 8) return false;
  const auto first = static_cast<unsigned char>(word[0]);
  if (first >= 128) return false;
  for (size_t k = by_first_letter[first]; k < by_first_letter[first + 1]; ++k) {
    const std::string_view keyword = keywords[k];
    if (keyword.size() == word.size() && std::memcmp(keyword.data() + 1, word.data() + 1, word.size() - 1) == 0)
      return true;
  }
  return false;
}

}  // namespace velmor::syntax
