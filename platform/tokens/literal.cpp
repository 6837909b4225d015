#include "platform/tokens/literal.hpp"

#include "platform/base/escape.hpp"
#include "platform/base/utf8.hpp"
#include "platform/tokens/literal_scan.hpp"
#include "platform/tokens/unicode.hpp"

namespace velmor::tokens {

LiteralKind literal_kind(std::string_view text) {
  if (text.empty() || !utf8::is_utf8(text)) return LiteralKind::Invalid;
  // A negative number is one literal token when a macro makes it.
  const size_t start = text[0] == '-' ? 1 : 0;
  if (start >= text.size()) return LiteralKind::Invalid;
  if (text[start] != '\'' && !scan::starts_literal(text, start)) return LiteralKind::Invalid;
  const scan::Literal lit = scan::scan_literal(text, start);
  if (!lit.ok || lit.end != text.size()) return LiteralKind::Invalid;
  if (lit.kind == LiteralKind::Int) {
    // `1f32` is a float with an integer's digits.
    const std::string_view suffix = text.substr(lit.suffix_begin);
    const bool decimal = !(text.size() > start + 1 && text[start] == '0' &&
                           (text[start + 1] == 'x' || text[start + 1] == 'o' || text[start + 1] == 'b'));
    if (decimal && (suffix == "f32" || suffix == "f64")) return LiteralKind::Float;
  }
  if (start == 1 && lit.kind != LiteralKind::Int && lit.kind != LiteralKind::Float) return LiteralKind::Invalid;
  return lit.kind;
}

bool is_plain_string(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

Opt<StrLiteral> read_str_literal(std::string_view text) {
  if (text.empty() || (text[0] != '"' && text[0] != 'r')) return none;
  if (!utf8::is_utf8(text)) return none;
  const scan::Literal lit = scan::scan_literal(text, 0);
  if (!lit.ok || lit.kind != LiteralKind::Str || lit.end != text.size()) return none;
  StrLiteral out;
  out.raw = lit.raw;
  out.suffix.assign(text.substr(lit.suffix_begin));
  std::string& value = out.value;
  value.reserve(lit.body_end - lit.body_begin);
  size_t p = lit.body_begin;
  while (p < lit.body_end) {
    const char c = text[p];
    if (c == '\r' && p + 1 < lit.body_end && text[p + 1] == '\n') {  // CR LF reads as LF
      ++p;
      continue;
    }
    if (c != '\\' || lit.raw) {
      value += c;
      ++p;
      continue;
    }
    const scan::Escape e = scan::read_escape(text, p, scan::Body::Char, true);
    if (e.kind == scan::Escape::Kind::Invalid) return none;  // the scan has ruled this out
    if (e.kind == scan::Escape::Kind::Value) utf8::append(value, e.value);
    p = e.end;
  }
  return out;
}

namespace {

bool needs_unicode_escape(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // control characters
  // Characters that change the direction of text, which the compiler refuses
  // to see unescaped in a literal.
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string write_str_literal(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (size_t pos = 0; pos < value.size();) {
    char32_t c = 0;
    size_t len = utf8::decode(value, pos, c);
    if (len == 0) {
      // Not UTF-8: the byte cannot be written in a string literal, so it
      // becomes U+FFFD, as a lossy conversion to a Rust string would do.
      out += "\xEF\xBF\xBD";
      ++pos;
      continue;
    }
    if (!append_common_escape(out, c)) {
      if (c == 0) {
        out += "\\0";
      } else if (needs_unicode_escape(c)) {
        scan::append_unicode_escape(out, c);
      } else {
        out.append(value.data() + pos, len);
      }
    }
    pos += len;
  }
  out += '"';
  return out;
}

}  // namespace velmor::tokens
