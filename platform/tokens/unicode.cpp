#include "platform/tokens/unicode.hpp"

#include <cstdint>

#include "platform/base/utf8.hpp"
#include "platform/base/vec.hpp"
#include "platform/tokens/unicode_tables.hpp"

namespace velmor::tokens::unicode {

namespace {

// Code points as uint32_t, as the regex parser keeps them: the unit that
// compiles both then instantiates one Vec for them, and std::u32string not
// at all (its members cost g++ 0.12 G instructions of a unit's 9.4 G).
using CodePoints = Vec<uint32_t>;

bool in_ranges(const tables::Table& ranges, char32_t code) {
  size_t lo = 0;
  size_t hi = ranges.rows;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const tables::CodeRange range = tables::code_range_at(ranges, mid);
    if (code < range.first) {
      hi = mid;
    } else if (code > range.last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

// Hangul syllables are composed and decomposed arithmetically.
constexpr char32_t hangul_s_base = 0xAC00;
constexpr char32_t hangul_l_base = 0x1100;
constexpr char32_t hangul_v_base = 0x1161;
// One below the first trailing consonant, so that offset 0 can mean "no trailing consonant".
constexpr char32_t hangul_t_base = 0x11A7;
constexpr char32_t hangul_l_count = 19;
constexpr char32_t hangul_v_count = 21;
constexpr char32_t hangul_t_count = 28;
constexpr char32_t hangul_n_count = hangul_v_count * hangul_t_count;
constexpr char32_t hangul_s_count = hangul_l_count * hangul_n_count;

// The decomposition of `code`; its `first` is 0 when it has none.
tables::Decomposition find_decomposition(char32_t code) {
  size_t lo = 0;
  size_t hi = tables::decomposition.rows;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const tables::Decomposition row = tables::decomposition_at(tables::decomposition, mid);
    if (code < row.code) {
      hi = mid;
    } else if (code > row.code) {
      lo = mid + 1;
    } else {
      return row;
    }
  }
  return {code, 0, 0};
}

char32_t compose_pair(char32_t a, char32_t b) {
  if (a >= hangul_l_base && a < hangul_l_base + hangul_l_count && b >= hangul_v_base &&
      b < hangul_v_base + hangul_v_count) {
    return hangul_s_base + ((a - hangul_l_base) * hangul_v_count + (b - hangul_v_base)) * hangul_t_count;
  }
  if (a >= hangul_s_base && a < hangul_s_base + hangul_s_count && (a - hangul_s_base) % hangul_t_count == 0 &&
      b > hangul_t_base && b < hangul_t_base + hangul_t_count) {
    return a + (b - hangul_t_base);
  }
  size_t lo = 0;
  size_t hi = tables::composition.rows;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const tables::Composition row = tables::composition_at(tables::composition, mid);
    if (a < row.first || (a == row.first && b < row.second)) {
      hi = mid;
    } else if (a > row.first || b > row.second) {
      lo = mid + 1;
    } else {
      return row.composite;
    }
  }
  return 0;
}

// Appends the full canonical decomposition of `code`.
void decompose(char32_t code, CodePoints& out) {
  if (code >= hangul_s_base && code < hangul_s_base + hangul_s_count) {
    const char32_t index = code - hangul_s_base;
    out.push_back(hangul_l_base + index / hangul_n_count);
    out.push_back(hangul_v_base + (index % hangul_n_count) / hangul_t_count);
    if (index % hangul_t_count != 0) out.push_back(hangul_t_base + index % hangul_t_count);
    return;
  }
  // Decompositions nest a few levels at most; the work list and the step
  // bound keep this iterative and finite whatever the table holds.
  char32_t pending[16];
  size_t count = 0;
  pending[count++] = code;
  for (int steps = 0; count > 0 && steps < 64; ++steps) {
    const char32_t c = pending[--count];
    const tables::Decomposition d = find_decomposition(c);
    if (d.first == 0 || count + 2 > sizeof(pending) / sizeof(pending[0])) {
      out.push_back(c);
      continue;
    }
    if (d.second != 0) pending[count++] = d.second;
    pending[count++] = d.first;
  }
  while (count > 0) out.push_back(pending[--count]);
}

// Sorts chars[begin, end), a run of non-starters, stably by class.
void sort_marks(CodePoints& chars, size_t begin, size_t end) {
  constexpr size_t short_run = 16;
  if (end - begin <= short_run) {  // the usual case: a few marks, in place
    for (size_t i = begin + 1; i < end; ++i) {
      const char32_t c = chars[i];
      const unsigned cc = combining_class(c);
      size_t j = i;
      while (j > begin && combining_class(chars[j - 1]) > cc) {
        chars[j] = chars[j - 1];
        --j;
      }
      chars[j] = c;
    }
    return;
  }
  // A long run is counted out by class, in time linear in its length.
  size_t start[257] = {};
  for (size_t i = begin; i < end; ++i) ++start[combining_class(chars[i]) + 1];
  for (size_t k = 1; k < 257; ++k) start[k] += start[k - 1];
  CodePoints sorted(end - begin, 0);
  for (size_t i = begin; i < end; ++i) sorted[start[combining_class(chars[i])]++] = chars[i];
  for (size_t i = begin; i < end; ++i) chars[i] = sorted[i - begin];
}

// Canonical ordering: every run of non-starters sorted stably by class.
void canonical_order(CodePoints& chars) {
  size_t i = 0;
  while (i < chars.size()) {
    if (combining_class(chars[i]) == 0) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < chars.size() && combining_class(chars[end]) != 0) ++end;
    if (end - i > 1) sort_marks(chars, i, end);
    i = end;
  }
}

}  // namespace

bool is_xid_start(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return in_ranges(tables::xid_start, c);
}

bool is_xid_continue(char32_t c) {
  if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '_';
  return in_ranges(tables::xid_continue, c);
}

bool is_grapheme_extend(char32_t c) { return c >= 0x300 && in_ranges(tables::grapheme_extend, c); }

bool is_printable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  return !in_ranges(tables::escaped, c);
}

unsigned combining_class(char32_t code) {
  if (code < 0x300) return 0;
  size_t lo = 0;
  size_t hi = tables::combining_class.rows;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const tables::ClassRange row = tables::class_range_at(tables::combining_class, mid);
    if (code < row.first) {
      hi = mid;
    } else if (code > row.last) {
      lo = mid + 1;
    } else {
      return row.combining_class;
    }
  }
  return 0;
}

std::string to_nfc(std::string_view text) {
  CodePoints chars;
  chars.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t code;
    const size_t len = utf8::decode(text, pos, code);
    if (len == 0) return std::string(text);  // not ours to repair
    decompose(code, chars);
    pos += len;
  }
  canonical_order(chars);
  // Canonical composition.
  CodePoints composed;
  composed.reserve(chars.size());
  size_t starter = SIZE_MAX;
  for (const char32_t c : chars) {
    const unsigned cc = combining_class(c);
    if (starter != SIZE_MAX) {
      const bool adjacent = composed.size() - 1 == starter;
      if (adjacent || combining_class(composed.back()) < cc) {
        const char32_t pair = compose_pair(composed[starter], c);
        if (pair != 0) {
          composed[starter] = pair;
          continue;
        }
      }
    }
    if (cc == 0) starter = composed.size();
    composed.push_back(c);
  }
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : composed) utf8::append(out, c);
  return out;
}

}  // namespace velmor::tokens::unicode
