// The lexer's machinery, shared by the two ways of lexing: lexer.cpp lexes
// with one span for every token (the macros' templates and literals), and
// source_map.cpp with a span per token from a SpanMaker (the tools and the
// tests). Each instantiates the Lexer for its kind of spans, so the macro
// library, which leaves source maps out, compiles the first only (g++ 12:
// 0.33 G instructions less). Nothing else includes this header.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/utf8.hpp"
#include "platform/base/vec.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal_scan.hpp"
#include "platform/tokens/unicode.hpp"

namespace velmor::tokens::lexing {

inline constexpr const char* lex_error_message = "cannot parse string into token stream";

// Byte classes of the main loop.
enum class Class : uint8_t {
  Other,  // not the start of any token
  Space,  // ASCII Pattern_White_Space
  Ident,  // letters and `_`
  Digit,
  Op,     // one-character punctuation
  Slash,  // `/`: a comment or punctuation
  Quote,  // `'`
  DoubleQuote,
  Open,
  Close,
  NonAscii,
};

struct ClassTable {
  Class of[256];
  constexpr ClassTable() : of() {
    for (auto& c : of) c = Class::Other;
    for (int c = 0x80; c < 256; ++c) of[c] = Class::NonAscii;
    for (char c : {'\t', '\n', '\v', '\f', '\r', ' '}) of[static_cast<unsigned char>(c)] = Class::Space;
    for (int c = 'a'; c <= 'z'; ++c) of[c] = Class::Ident;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = Class::Ident;
    of[static_cast<unsigned char>('_')] = Class::Ident;
    for (int c = '0'; c <= '9'; ++c) of[c] = Class::Digit;
    for (char c :
         {'~', '!', '@', '#', '$', '%', '^', '&', '*', '-', '=', '+', '|', ';', ':', ',', '.', '<', '>', '?'}) {
      of[static_cast<unsigned char>(c)] = Class::Op;
    }
    of[static_cast<unsigned char>('/')] = Class::Slash;
    of[static_cast<unsigned char>('\'')] = Class::Quote;
    of[static_cast<unsigned char>('"')] = Class::DoubleQuote;
    for (char c : {'(', '[', '{'}) of[static_cast<unsigned char>(c)] = Class::Open;
    for (char c : {')', ']', '}'}) of[static_cast<unsigned char>(c)] = Class::Close;
  }
};

inline constexpr ClassTable classes;

inline Class class_of(char c) { return classes.of[static_cast<unsigned char>(c)]; }

// Names that can be neither raw identifiers nor raw lifetimes.
inline bool is_reserved_raw_name(std::string_view name) {
  return name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self";
}

inline bool has_non_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The text with every CR LF pair read as LF.
inline std::string without_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// A doc comment's text as the string literal the compiler makes of it: every
// character escaped as the compiler's debug formatting of a char does.
inline std::string doc_literal(std::string_view body) {
  std::string out;
  out.reserve(body.size() + 2);
  out += '"';
  for (size_t pos = 0; pos < body.size();) {
    // Runs of printable ASCII that needs no escape go in as they are.
    size_t run = pos;
    while (run < body.size() && body[run] >= 0x20 && body[run] < 0x7F && body[run] != '"' && body[run] != '\\' &&
           body[run] != '\'') {
      ++run;
    }
    if (run > pos) {
      out.append(body.data() + pos, run - pos);
      pos = run;
      continue;
    }
    char32_t code = 0;
    const size_t len = utf8::decode(body, pos, code);
    if (len == 0) {  // not reached: the lexer validates its input first
      out += "\xEF\xBF\xBD";
      ++pos;
      continue;
    }
    switch (code) {
      case 0:
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      default:
        if (unicode::is_grapheme_extend(code) || !unicode::is_printable(code)) {
          scan::append_unicode_escape(out, code);
        } else {
          out.append(body.data() + pos, len);
        }
    }
    pos += len;
  }
  out += '"';
  return out;
}

// `Spans` is SpanMaker, or FixedSpan, whose calls the compiler can inline.
template <class Spans>
class Lexer {
 public:
  Lexer(std::string_view text, Spans& spans) : text_(text), n_(text.size()), spans_(spans) {}

  Result<TokenStream> run() {
    if (n_ > UINT32_MAX) return Error(lex_error_message, spans_.make(0, 0));
    const size_t invalid = utf8::find_invalid(text_);
    if (invalid < n_) return fail(invalid, invalid + 1);
    out_.tokens.reserve(n_ / 4 + 8);  // real sources have about one token per 4 bytes
    skip_bom_and_shebang();
    for (;;) {
      // Whitespace between tokens is skipped here rather than dispatched.
      while (pos_ < n_ && class_of(text_[pos_]) == Class::Space) ++pos_;
      if (pos_ >= n_) break;
      if (!next()) return failure();
    }
    // A delimiter left open: the error is at the innermost one.
    if (!open_.empty()) return Error(lex_error_message, out_.tokens[open_.back()].span);
    return std::move(out_);
  }

 private:
  char at(size_t p) const { return p < n_ ? text_[p] : '\0'; }

  Span make(size_t begin, size_t end) { return spans_.make(static_cast<uint32_t>(begin), static_cast<uint32_t>(end)); }

  // Records the failure at [begin, end); `next` returns false after it.
  bool fail_at(size_t begin, size_t end) {
    error_begin_ = begin;
    error_end_ = end < begin ? begin : (end > n_ ? n_ : end);
    return false;
  }
  Error failure() { return Error(lex_error_message, make(error_begin_, error_end_)); }
  Error fail(size_t begin, size_t end) {
    fail_at(begin, end);
    return failure();
  }

  // A byte order mark at the start is dropped, and so is a first line that
  // starts with `#!` unless what follows `#!` (past whitespace and plain
  // comments) is `[`, the start of an inner attribute.
  void skip_bom_and_shebang() {
    if (n_ >= 3 && std::memcmp(text_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    if (at(pos_) != '#' || at(pos_ + 1) != '!') return;
    size_t p = pos_ + 2;
    for (;;) {
      const size_t skipped = skip_trivia(p);
      if (skipped == p) break;
      p = skipped;
    }
    if (at(p) == '[') return;
    const void* newline = std::memchr(text_.data() + pos_, '\n', n_ - pos_);
    pos_ = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text_.data()) : n_;
  }

  // Past one run of whitespace or one comment that is not a doc comment
  // starting at `p` (an unterminated block comment runs to the end), or `p`.
  size_t skip_trivia(size_t p) const {
    char32_t code;
    size_t len;
    if (p < n_ && (len = utf8::decode(text_, p, code)) != 0 && unicode::is_pattern_white_space(code)) {
      return p + len;
    }
    if (at(p) != '/') return p;
    if (at(p + 1) == '/') {
      const char c = at(p + 2);
      if (c == '!' || (c == '/' && at(p + 3) != '/')) return p;
      const void* newline = std::memchr(text_.data() + p, '\n', n_ - p);
      return newline ? static_cast<size_t>(static_cast<const char*>(newline) - text_.data()) : n_;
    }
    if (at(p + 1) == '*') {
      const char c = at(p + 2);
      if (c == '!' || (c == '*' && at(p + 3) != '*' && at(p + 3) != '/')) return p;
      const size_t end = block_comment_end(p);
      return end == unterminated ? n_ : end;
    }
    return p;
  }

  static constexpr size_t unterminated = SIZE_MAX;

  // End of the block comment at `p` (nested comments included), or
  // `unterminated`.
  size_t block_comment_end(size_t p) const {
    size_t depth = 1;
    size_t i = p + 2;
    while (i < n_) {
      const char c = text_[i];
      if (c == '/' && at(i + 1) == '*') {
        ++depth;
        i += 2;
      } else if (c == '*' && at(i + 1) == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return unterminated;
  }

  bool next() {
    const char c = text_[pos_];
    switch (class_of(c)) {
      case Class::Space:
        do {
          ++pos_;
        } while (pos_ < n_ && class_of(text_[pos_]) == Class::Space);
        return true;
      case Class::Ident:
        return ident_or_prefixed();
      case Class::Digit:
        return literal();
      case Class::DoubleQuote:
        return literal();
      case Class::Quote:
        return quote();
      case Class::Op:
        return punct();
      case Class::Slash:
        if (at(pos_ + 1) == '/') return line_comment();
        if (at(pos_ + 1) == '*') return block_comment();
        return punct();
      case Class::Open:
        return open_group(c);
      case Class::Close:
        return close_group(c);
      case Class::NonAscii:
        return non_ascii();
      case Class::Other:
        break;
    }
    return fail_at(pos_, pos_ + 1);
  }

  bool non_ascii() {
    char32_t code = 0;
    const size_t len = utf8::decode(text_, pos_, code);
    if (len == 0) return fail_at(pos_, pos_ + 1);
    if (unicode::is_pattern_white_space(code)) {
      pos_ += len;
      return true;
    }
    if (unicode::is_xid_start(code)) return ident(pos_, false);
    return fail_at(pos_, pos_ + len);
  }

  bool punct() {
    const char c = text_[pos_];
    Spacing spacing = Spacing::Alone;
    const char next = at(pos_ + 1);
    // Joint before another operator character; a quote after it starts a
    // lifetime or a char, and `//` or `/*` a comment.
    if (is_punct_char(next) && next != '\'' && !(next == '/' && (at(pos_ + 2) == '/' || at(pos_ + 2) == '*'))) {
      spacing = Spacing::Joint;
    }
    Token& t = out_.tokens.emplace_back();
    t.kind = Kind::Punct;
    t.spacing = spacing;
    t.span = make(pos_, pos_ + 1);
    t.text.assign(1, c);
    ++pos_;
    return true;
  }

  bool ident_or_prefixed() {
    const char c = text_[pos_];
    if (c == 'r' && at(pos_ + 1) == '#' && scan::ident_starts_at(text_, pos_ + 2)) return ident(pos_ + 2, true);
    if ((c == 'r' || c == 'b' || c == 'c') && scan::starts_literal(text_, pos_)) return literal();
    return ident(pos_, false);
  }

  // The identifier whose first character is at `name_begin` (after `r#` for a
  // raw one, in which case the token starts at pos_).
  bool ident(size_t name_begin, bool raw) {
    // ASCII identifier characters first; the rest only when one is not.
    size_t end = name_begin;
    while (end < n_ && (class_of(text_[end]) == Class::Ident || class_of(text_[end]) == Class::Digit)) ++end;
    const bool ascii = end >= n_ || class_of(text_[end]) != Class::NonAscii;
    if (!ascii) end = scan::scan_ident_rest(text_, end);  // the first character is known to start one
    if (!raw) {
      // A plain identifier directly followed by # " or ' is a reserved prefix.
      const char next = at(end);
      if (next == '#' || next == '"' || next == '\'') return fail_at(pos_, end + 1);
    }
    Token& t = out_.tokens.emplace_back();
    t.kind = Kind::Ident;
    t.raw = raw;
    if (ascii) {
      t.text.assign(std::string_view(text_.data() + name_begin, end - name_begin));
    } else {
      t.text = unicode::to_nfc(text_.substr(name_begin, end - name_begin));
    }
    if (raw && is_reserved_raw_name(t.text)) {
      out_.tokens.pop_back();
      return fail_at(pos_, end);
    }
    t.span = make(pos_, end);
    pos_ = end;
    return true;
  }

  bool literal() {
    const scan::Literal lit = scan::scan_literal(text_, pos_);
    if (!lit.ok) return fail_at(lit.error_begin, lit.error_end);
    push_literal(lit);
    return true;
  }

  void push_literal(const scan::Literal& lit) {
    std::string_view written = text_.substr(pos_, lit.end - pos_);
    Token& t = out_.tokens.emplace_back();
    t.kind = Kind::Literal;
    t.span = make(pos_, lit.end);
    if (lit.has_crlf) {
      t.text = without_crlf(written);
    } else {
      t.text.assign(written);
    }
    pos_ = lit.end;
  }

  // `'`: a lifetime or label (`'a`, `'r#a`), or a char literal.
  bool quote() {
    const size_t start = pos_;
    const size_t first = start + 1;
    char32_t code = 0;
    size_t first_len = first < n_ ? utf8::decode(text_, first, code) : 0;
    const bool first_is_digit = code >= '0' && code <= '9';
    const bool maybe_lifetime = first_len != 0 && at(first + first_len) != '\'' &&
                                (unicode::is_ident_start(code) || first_is_digit);
    if (!maybe_lifetime) return literal();
    size_t name_begin = first;
    bool raw = false;
    if (code == 'r' && at(first + 1) == '#' && scan::ident_starts_at(text_, first + 2)) {
      raw = true;
      name_begin = first + 2;
    }
    size_t end;
    if (first_is_digit) {
      end = scan::scan_ident(text_, first + 1);  // an error below in any case
    } else {
      end = scan::scan_ident(text_, name_begin);
    }
    if (!raw) {
      // `'ab'` is a char literal of more than one character; `'1a` and `'a#`
      // are errors as well.
      if (at(end) == '\'' || first_is_digit || at(end) == '#') return fail_at(start, end + 1);
    }
    std::string name = has_non_ascii(text_.substr(name_begin, end - name_begin))
                           ? unicode::to_nfc(text_.substr(name_begin, end - name_begin))
                           : std::string(text_.substr(name_begin, end - name_begin));
    if (raw && is_reserved_raw_name(name)) return fail_at(start, end);
    out_.push_punct('\'', Spacing::Joint, make(start, first));
    Token t;
    t.kind = Kind::Ident;
    t.raw = raw;
    t.span = make(first, end);
    t.text = std::move(name);
    out_.tokens.push_back(std::move(t));
    pos_ = end;
    return true;
  }

  bool line_comment() {
    const size_t start = pos_;
    const void* newline = std::memchr(text_.data() + start, '\n', n_ - start);
    const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text_.data()) : n_;
    pos_ = end;
    const char c = at(start + 2);
    const bool inner = c == '!';
    const bool outer = c == '/' && at(start + 3) != '/';
    if (!inner && !outer) return true;
    size_t body_end = end;
    if (body_end > start + 3 && text_[body_end - 1] == '\r' && body_end < n_) --body_end;  // CR LF
    return doc_comment(start, end, start + 3, body_end, inner);
  }

  bool block_comment() {
    const size_t start = pos_;
    const size_t end = block_comment_end(start);
    if (end == unterminated) return fail_at(start, n_);
    pos_ = end;
    const char c = at(start + 2);
    const bool inner = c == '!';
    const bool outer = c == '*' && at(start + 3) != '*' && at(start + 3) != '/';
    if (!inner && !outer) return true;
    return doc_comment(start, end, start + 3, end - 2, inner);
  }

  // `#` [`!`] `[doc = "..."]`, every token at the comment's span.
  bool doc_comment(size_t start, size_t end, size_t body_begin, size_t body_end, bool inner) {
    std::string_view body = text_.substr(body_begin, body_end - body_begin);
    bool crlf = false;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] != '\r') continue;
      if (i + 1 < body.size() && body[i + 1] == '\n') {
        crlf = true;
        continue;
      }
      return fail_at(body_begin + i, body_begin + i + 1);  // a bare CR
    }
    const Span span = make(start, end);
    out_.push_punct('#', Spacing::Alone, span);
    if (inner) out_.push_punct('!', Spacing::Alone, span);
    const size_t open = out_.open_group(Delimiter::Bracket, span);
    out_.push_ident("doc", span);
    out_.push_punct('=', Spacing::Alone, span);
    out_.push_literal(crlf ? doc_literal(without_crlf(body)) : doc_literal(body), span);
    out_.close_group(open, span);
    return true;
  }

  static Delimiter delimiter_of(char c) {
    switch (c) {
      case '(':
      case ')':
        return Delimiter::Parenthesis;
      case '[':
      case ']':
        return Delimiter::Bracket;
      default:
        return Delimiter::Brace;
    }
  }

  bool open_group(char c) {
    open_.push_back(out_.tokens.size());
    open_pos_.push_back(pos_);
    Token& t = out_.tokens.emplace_back();
    t.kind = Kind::Open;
    t.delimiter = delimiter_of(c);
    t.span = make(pos_, pos_ + 1);
    ++pos_;
    return true;
  }

  bool close_group(char c) {
    const Delimiter delimiter = delimiter_of(c);
    if (open_.empty() || out_.tokens[open_.back()].delimiter != delimiter) return fail_at(pos_, pos_ + 1);
    const size_t open = open_.back();
    const auto partner = static_cast<uint32_t>(out_.tokens.size() - open);
    Token& opening = out_.tokens[open];
    opening.group_span = make(open_pos_.back(), pos_ + 1);
    opening.partner = partner;
    Token& t = out_.tokens.emplace_back();
    t.kind = Kind::Close;
    t.delimiter = delimiter;
    t.span = make(pos_, pos_ + 1);
    t.partner = partner;
    open_.pop_back();
    open_pos_.pop_back();
    ++pos_;
    return true;
  }

  std::string_view text_;
  size_t n_;
  Spans& spans_;
  size_t pos_ = 0;
  TokenStream out_;
  Vec<size_t> open_;      // indices of the Open tokens not yet closed
  Vec<size_t> open_pos_;  // and the offsets of their delimiters
  size_t error_begin_ = 0;
  size_t error_end_ = 0;
};

}  // namespace velmor::tokens::lexing
