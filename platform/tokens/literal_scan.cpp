/*
 * Finds where one literal token ends and where its parts lie, without building its value;
 * malformed text gives a byte range to report. scan_literal picks a scanner by the literal's
 * prefix, and that scanner fills a shared Literal, ending in either finish (suffix and end) or
 * fail (error range). The bool passed between scanners only steers control flow: scan_literal
 * drops it, and its callers test ok. Backslashes in non-raw bodies go through read_escape, which
 * literal.cpp calls again later to get the values. Offsets count from the start of the whole text,
 * not of the literal.
 */
#include "platform/tokens/literal_scan.hpp"

#include "platform/base/utf8.hpp"
#include "platform/tokens/unicode.hpp"

namespace velmor::tokens::scan {

namespace {

// Past the end this reads as NUL, so lookahead needs no bounds check. A real NUL looks the same,
// so the scanning loops compare the position with the size instead.
char at(std::string_view text, size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the character at `pos`, at least 1 (for error ranges).
size_t char_length(std::string_view text, size_t pos) {
  char32_t code;
  const size_t len = utf8::decode(text, pos, code);
  return len == 0 ? 1 : len;
}

// Further line breaks are skipped too, so one backslash at a line's end swallows any blank lines
// and the indentation after it.
size_t skip_continuation_whitespace(std::string_view text, size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
    ++pos;
  }
  return pos;
}

// The scanners below fill in `lit` and say whether the literal is well formed.
bool fail(Literal& lit, size_t begin, size_t end) {
  // The range is half-open. The result is false so that a scanner can record the failure and leave
  // in one return statement.
  lit.ok = false;
  lit.error_begin = begin;
  lit.error_end = end;
  return false;
}

// The optional suffix after a literal's body, then the literal is done.
bool finish(std::string_view text, Literal& lit, size_t pos) {
  // Without a suffix, suffix_begin equals end. For `1u8` at offset 0, pos is 1, so the suffix is
  // [1, 3).
  lit.suffix_begin = pos;
  lit.end = scan_ident(text, pos);
  const bool number = lit.kind == LiteralKind::Int || lit.kind == LiteralKind::Float;
  // A lone `_` is no suffix after a quoted literal. Numbers are exempt, and their digit loop has
  // already taken underscores: `1_` is an Int with no suffix.
  if (!number && lit.end == pos + 1 && text[pos] == '_') return fail(lit, pos, lit.end);
  lit.ok = true;
  return true;
}

bool scan_char(std::string_view text, Literal& lit, size_t start, size_t body_begin, Body body, LiteralKind kind) {
  lit.kind = kind;
  lit.body_begin = body_begin;
  const size_t n = text.size();
  size_t p = body_begin;
  if (p >= n) return fail(lit, start, n);
  const char c = text[p];
  if (c == '\\') {
    // With in_string false a line continuation is not accepted, so whatever is not a Value is an
    // error here.
    const Escape e = read_escape(text, p, body, false);
    if (e.kind != Escape::Kind::Value) return fail(lit, p, e.end);
    p = e.end;
  } else if (c == '\'' || c == '\n' || c == '\r' || c == '\t') {
    // This also rejects the empty `''`, whose closing quote stands where the character should be.
    return fail(lit, p, p + 1);
  } else {
    const size_t len = char_length(text, p);
    if (body == Body::Byte && static_cast<unsigned char>(c) >= 0x80) return fail(lit, p, p + len);
    p += len;
  }
  // More than one character: for `'ab'` at offset 0, p is 2 and the reported range is [0, 3), from
  // the opening quote through the first surplus character.
  if (at(text, p) != '\'') return fail(lit, start, p < n ? p + char_length(text, p) : n);
  lit.body_end = p;
  return finish(text, lit, p + 1);
}

// One unescaped byte of a string body at `p`: a CR only as part of CR LF,
// no non-ASCII in byte strings, no NUL in C strings. Returns how many bytes
// it takes, or 0 after marking the literal failed.
size_t body_step(std::string_view text, Literal& lit, size_t p, Body body) {
  const char c = text[p];
  if (c == '\r') {
    // The comma turns fail's bool into the 0 that tells the caller to stop.
    if (at(text, p + 1) != '\n') return fail(lit, p, p + 1), 0;
    lit.has_crlf = true;
    return 2;
  }
  if (static_cast<unsigned char>(c) >= 0x80 && body == Body::Byte) return fail(lit, p, p + char_length(text, p)), 0;
  if (c == '\0' && body == Body::CStr) return fail(lit, p, p + 1), 0;
  // Multi-byte characters are walked byte by byte. That cannot end a body early, since their bytes
  // are all 0x80 or above and match neither a quote nor a backslash.
  return 1;
}

bool scan_quoted(std::string_view text, Literal& lit, size_t start, size_t body_begin, Body body, LiteralKind kind) {
  lit.kind = kind;
  lit.body_begin = body_begin;
  const size_t n = text.size();
  size_t p = body_begin;
  for (;;) {
    if (p >= n) return fail(lit, start, n);
    const char c = text[p];
    if (c == '"') break;
    if (c == '\\') {
      // An escape is stepped over whole, so the quote in `\"` does not end the body.
      const Escape e = read_escape(text, p, body, true);
      if (e.kind == Escape::Kind::Invalid) return fail(lit, p, e.end);
      if (e.kind == Escape::Kind::Continuation) {
        // The skipped whitespace does not pass through body_step, so a CR in it has to be noted
        // here; otherwise the lexer would keep the CR LF in the token's text.
        for (size_t i = p; i < e.end; ++i) lit.has_crlf |= text[i] == '\r';
      }
      p = e.end;
      continue;
    }
    const size_t step = body_step(text, lit, p, body);
    if (step == 0) return false;
    p += step;
  }
  lit.body_end = p;
  return finish(text, lit, p + 1);
}

// `after_r` is the offset just past the `r`. Backslashes get no special treatment in the body, but
// the CR, non-ASCII and NUL rules of body_step still hold.
bool scan_raw(std::string_view text, Literal& lit, size_t start, size_t after_r, Body body, LiteralKind kind) {
  lit.kind = kind;
  lit.raw = true;
  const size_t n = text.size();
  size_t p = after_r;
  while (p < n && text[p] == '#') ++p;
  const size_t hashes = p - after_r;
  if (hashes > 255) return fail(lit, start, p);
  if (at(text, p) != '"') return fail(lit, p, p < n ? p + char_length(text, p) : n);
  lit.hashes = static_cast<uint32_t>(hashes);
  ++p;
  lit.body_begin = p;
  for (;;) {
    if (p >= n) return fail(lit, start, n);
    const char c = text[p];
    if (c == '"') {
      size_t k = 0;
      while (k < hashes && at(text, p + 1 + k) == '#') ++k;
      if (k == hashes) break;
      // Too few hashes, so the quote belongs to the body. In `r##"a"#"##` the quote at 5 has one
      // hash, p moves to 7, and the quote there has both: the body is [4, 7) and the suffix would
      // start at 10.
      p += 1 + k;
      continue;
    }
    const size_t step = body_step(text, lit, p, body);
    if (step == 0) return false;
    p += step;
  }
  lit.body_end = p;
  return finish(text, lit, p + 1 + hashes);
}

// Digits and `_`; whether there was at least one digit.
bool eat_digits(std::string_view text, size_t& p, bool hex) {
  // Underscores advance p but do not count, so `0x_` has no digits while `0x_1` has one.
  bool any = false;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '_') continue;
    if (hex ? hex_value(c) < 0 : !is_digit(c)) break;
    any = true;
  }
  return any;
}

bool eat_exponent(std::string_view text, size_t& p) {
  if (at(text, p) == '+' || at(text, p) == '-') ++p;
  return eat_digits(text, p, false);
}

bool scan_number(std::string_view text, Literal& lit, size_t start) {
  lit.kind = LiteralKind::Int;
  size_t p = start;
  int base = 10;
  // Stays true after a base prefix as well, so that `0b1e3` is recognised as a float and then
  // refused for its base. In `0x1e3` the `e` is already eaten as a digit, which leaves an Int.
  bool check_float = true;
  size_t digits_begin = start;
  if (text[p] == '0') {
    const char next = at(text, p + 1);
    if (next == 'b' || next == 'o' || next == 'x') {
      base = next == 'b' ? 2 : next == 'o' ? 8 : 16;
      p += 2;
      digits_begin = p;
      if (!eat_digits(text, p, base == 16)) {
        // No digits: report the whole token, suffix included.
        const size_t end = scan_ident(text, p);
        return fail(lit, start, end);
      }
    } else if (is_digit(next) || next == '_') {
      ++p;
      eat_digits(text, p, false);
    } else if (next == '.' || next == 'e' || next == 'E') {
      ++p;
    } else {
      ++p;
      check_float = false;
    }
  } else {
    eat_digits(text, p, false);
  }
  if (check_float) {
    const char c = at(text, p);
    // The dot belongs to the number only if neither a second dot nor an identifier follows. `1..2`
    // and `1.foo` therefore give the Int `1` and leave the dot for the next token, while `1.` is a
    // Float.
    if (c == '.' && at(text, p + 1) != '.' && !ident_starts_at(text, p + 1)) {
      ++p;
      lit.kind = LiteralKind::Float;
      if (is_digit(at(text, p))) {
        eat_digits(text, p, false);
        if (at(text, p) == 'e' || at(text, p) == 'E') {
          ++p;
          if (!eat_exponent(text, p)) return fail(lit, start, p);
        }
      }
    } else if (c == 'e' || c == 'E') {
      ++p;
      lit.kind = LiteralKind::Float;
      if (!eat_exponent(text, p)) return fail(lit, start, p);
    }
  }
  if (lit.kind == LiteralKind::Float && base != 10) return fail(lit, start, p);
  if (base == 2 || base == 8) {
    // Binary and octal digits were read as decimal ones, so a digit too large for the base is
    // caught here instead of starting a new token: `0b12` fails at [3, 4).
    for (size_t i = digits_begin; i < p; ++i) {
      if (text[i] != '_' && text[i] - '0' >= base) return fail(lit, i, i + 1);
    }
  }
  return finish(text, lit, p);
}

}  // namespace

bool ident_starts_at(std::string_view text, size_t pos) {
  if (pos >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[pos]);
  // Setting bit 0x20 folds upper case onto lower case; no other ASCII character lands in a..z by
  // it.
  if (c < 0x80) return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  char32_t code;
  return utf8::decode(text, pos, code) != 0 && unicode::is_xid_start(code);
}

size_t scan_ident(std::string_view text, size_t pos) {
  if (!ident_starts_at(text, pos)) return pos;
  return scan_ident_rest(text, pos);  // a start character also continues one
}

// The caller must know that an identifier has started: the character at pos is only tested as a
// continuation, so a digit there is accepted.
size_t scan_ident_rest(std::string_view text, size_t pos) {
  size_t p = pos;
  const size_t n = text.size();
  while (p < n) {
    const auto c = static_cast<unsigned char>(text[p]);
    if (c < 0x80) {
      if (c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) {
        ++p;
        continue;
      }
      break;
    }
    char32_t code;
    const size_t len = utf8::decode(text, p, code);
    if (len == 0 || !unicode::is_xid_continue(code)) break;
    p += len;
  }
  return p;
}

// `pos` is the backslash. On failure e.end closes the range to report, so it is set before each
// check that can return.
Escape read_escape(std::string_view text, size_t pos, Body body, bool in_string) {
  Escape e;
  const size_t n = text.size();
  if (pos + 1 >= n) {
    e.end = n;
    return e;
  }
  const char c = text[pos + 1];
  e.end = pos + 2;
  switch (c) {
    case 'n':
      e.value = '\n';
      break;
    case 'r':
      e.value = '\r';
      break;
    case 't':
      e.value = '\t';
      break;
    case '\\':
      e.value = '\\';
      break;
    case '\'':
      e.value = '\'';
      break;
    case '"':
      e.value = '"';
      break;
    case '0':
      if (body == Body::CStr) return e;
      e.value = 0;
      break;
    case 'x': {
      const int hi = hex_value(at(text, pos + 2));
      if (hi < 0) {
        e.end = pos + 2 < n ? pos + 3 : n;
        return e;
      }
      const int lo = hex_value(at(text, pos + 3));
      if (lo < 0) {
        e.end = pos + 3 < n ? pos + 4 : n;
        return e;
      }
      e.end = pos + 4;
      e.value = static_cast<char32_t>(hi * 16 + lo);
      if (body == Body::Char && e.value > 0x7F) return e;
      if (body == Body::CStr && e.value == 0) return e;
      e.byte = body != Body::Char;
      break;
    }
    case 'u': {
      if (body == Body::Byte || at(text, pos + 2) != '{') return e;
      size_t p = pos + 3;
      if (at(text, p) == '_' || at(text, p) == '}') {
        e.end = p < n ? p + 1 : n;
        return e;
      }
      int digits = 0;
      char32_t value = 0;
      for (;; ++p) {
        if (p >= n) {
          e.end = n;
          return e;
        }
        const char d = text[p];
        if (d == '}') break;
        if (d == '_') continue;
        const int h = hex_value(d);
        // The limit of six digits also keeps value within 0xFFFFFF, so the multiplication below
        // cannot overflow.
        if (h < 0 || ++digits > 6) {
          e.end = p + 1;
          return e;
        }
        value = value * 16 + static_cast<char32_t>(h);
      }
      e.end = p + 1;
      if (!utf8::is_scalar_value(value)) return e;
      if (body == Body::CStr && value == 0) return e;
      e.value = value;
      break;
    }
    case '\n':
      if (!in_string) return e;
      e.end = skip_continuation_whitespace(text, pos + 2);
      e.kind = Escape::Kind::Continuation;
      return e;
    case '\r':
      // CR LF is read as LF.
      if (!in_string || at(text, pos + 2) != '\n') return e;
      e.end = skip_continuation_whitespace(text, pos + 3);
      e.kind = Escape::Kind::Continuation;
      return e;
    default:
      e.end = pos + 1 + char_length(text, pos + 1);
      return e;
  }
  // Reached only by the cases that break, once their checks have passed.
  e.kind = Escape::Kind::Value;
  return e;
}

// Judges by the prefix alone, so true does not mean well formed. A leading `'` gives false because
// it may start a lifetime; callers handle it themselves.
bool starts_literal(std::string_view text, size_t pos) {
  const char c = at(text, pos);
  if (is_digit(c) || c == '"') return true;
  const char c1 = at(text, pos + 1);
  switch (c) {
    case 'r':
      if (c1 == '"') return true;
      // `r#name` is a raw identifier, while `r#"` and `r##` start a raw string. `br#` and `cr#`
      // have no such second reading, so there the hash is enough.
      return c1 == '#' && !ident_starts_at(text, pos + 2);
    case 'b':
      if (c1 == '\'' || c1 == '"') return true;
      return c1 == 'r' && (at(text, pos + 2) == '"' || at(text, pos + 2) == '#');
    case 'c':
      if (c1 == '"') return true;
      return c1 == 'r' && (at(text, pos + 2) == '"' || at(text, pos + 2) == '#');
    default:
      return false;
  }
}

Literal scan_literal(std::string_view text, size_t pos) {
  Literal lit;
  const char c = at(text, pos);
  if (is_digit(c)) {
    scan_number(text, lit, pos);
    return lit;
  }
  switch (c) {
    case '\'':
      scan_char(text, lit, pos, pos + 1, Body::Char, LiteralKind::Char);
      return lit;
    case '"':
      scan_quoted(text, lit, pos, pos + 1, Body::Char, LiteralKind::Str);
      return lit;
    case 'r':
      // Taken for any leading `r`, so a plain name such as `rx` fails in scan_raw; callers that
      // may meet identifiers ask starts_literal first.
      scan_raw(text, lit, pos, pos + 1, Body::Char, LiteralKind::Str);
      return lit;
    case 'b':
      switch (at(text, pos + 1)) {
        case '\'':
          scan_char(text, lit, pos, pos + 2, Body::Byte, LiteralKind::Byte);
          return lit;
        case '"':
          scan_quoted(text, lit, pos, pos + 2, Body::Byte, LiteralKind::ByteStr);
          return lit;
        case 'r':
          scan_raw(text, lit, pos, pos + 2, Body::Byte, LiteralKind::ByteStr);
          return lit;
        default:
          break;
      }
      break;
    case 'c':
      switch (at(text, pos + 1)) {
        case '"':
          scan_quoted(text, lit, pos, pos + 2, Body::CStr, LiteralKind::CStr);
          return lit;
        case 'r':
          scan_raw(text, lit, pos, pos + 2, Body::CStr, LiteralKind::CStr);
          return lit;
        default:
          break;
      }
      break;
    default:
      break;
  }
  fail(lit, pos, pos < text.size() ? pos + char_length(text, pos) : pos);
  return lit;
}

void append_unicode_escape(std::string& out, char32_t code) {
  static constexpr char digits[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && ((code >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += digits[(code >> shift) & 0xF];
  out += '}';
}

}  // namespace velmor::tokens::scan
