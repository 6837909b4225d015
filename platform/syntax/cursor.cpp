#include "platform/syntax/cursor.hpp"

#include <utility>

#include "platform/base/fatal.hpp"

namespace velmor::syntax {

using tokens::Delimiter;
using tokens::Kind;

namespace {
bool is_invisible(const Token& t) {
  return (t.kind == Kind::Open || t.kind == Kind::Close) && t.delimiter == Delimiter::None;
}
}  // namespace

Cursor::Cursor(Buffer buffer, Span end_span)
    : buffer_(std::move(buffer)), pos_(0), end_span_(end_span), depth_(0) {
  end_ = buffer_ ? static_cast<uint32_t>(buffer_->size()) : 0;
  skip_invisible_close();
}

Cursor Cursor::over(TokenStream stream, Span end_span) {
  return Cursor(share<const TokenStream>(std::move(stream)), end_span);
}

Cursor::Cursor(Buffer buffer, uint32_t begin, uint32_t end, Span end_span, uint32_t depth)
    : buffer_(std::move(buffer)), pos_(begin), end_(end), end_span_(end_span), depth_(depth) {
  const uint32_t size = buffer_ ? static_cast<uint32_t>(buffer_->size()) : 0;
  if (end_ > size) end_ = size;
  if (pos_ > end_) pos_ = end_;
  skip_invisible_close();
}

void Cursor::skip_invisible_close() {
  while (pos_ < end_) {
    const Token& t = (*buffer_)[pos_];
    if (t.kind != Kind::Close || t.delimiter != Delimiter::None) break;
    ++pos_;
  }
}

bool Cursor::at_end() const {
  for (uint32_t i = pos_; i < end_; ++i) {
    if (!is_invisible((*buffer_)[i])) return false;
  }
  return true;
}

const Token* Cursor::peek(size_t n) const {
  uint32_t i = pos_;
  while (i < end_) {
    const Token& t = (*buffer_)[i];
    if (is_invisible(t)) {
      ++i;
      continue;
    }
    if (n == 0) return &t;
    --n;
    i = t.kind == Kind::Open ? i + t.partner + 1 : i + 1;
  }
  return nullptr;
}

const Token* Cursor::peek_raw() const {
  return pos_ < end_ ? &(*buffer_)[pos_] : nullptr;
}

bool Cursor::peek_punct(char c, size_t n) const {
  const Token* t = peek(n);
  return t && t->is_punct(c);
}

bool Cursor::peek_ident(std::string_view name, size_t n) const {
  const Token* t = peek(n);
  return t && t->is_ident(name);
}

bool Cursor::peek_open(tokens::Delimiter d, size_t n) const {
  const Token* t = peek(n);
  return t && t->is_open(d);
}

bool Cursor::peek_literal(size_t n) const {
  const Token* t = peek(n);
  return t && t->kind == Kind::Literal;
}

Span Cursor::span() const {
  const Token* t = peek();
  return t ? t->span : end_span_;
}

const Token& Cursor::next_tree() {
  // Callers check at_end() first; past the end we hand back the last token
  // of the range rather than read outside it.
  if (pos_ >= end_) return (*buffer_)[end_ > 0 ? end_ - 1 : 0];
  const Token& t = (*buffer_)[pos_];
  uint32_t next = t.kind == Kind::Open ? pos_ + t.partner + 1 : pos_ + 1;
  pos_ = next > end_ ? end_ : next;
  skip_invisible_close();
  return t;
}

const Token& Cursor::next_token() {
  while (pos_ < end_ && is_invisible((*buffer_)[pos_])) ++pos_;
  return next_tree();
}

bool Cursor::group(tokens::Delimiter d, Cursor& inner, uint32_t* open) {
  return enter(d, inner, open, tokens::GroupSource::Part::All);
}

bool Cursor::group_head(tokens::Delimiter d, Cursor& inner, uint32_t* open) {
  return enter(d, inner, open, tokens::GroupSource::Part::Head);
}

bool Cursor::enter(tokens::Delimiter d, Cursor& inner, uint32_t* open_index, tokens::GroupSource::Part part) {
  uint32_t i = pos_;
  if (d != Delimiter::None) {
    while (i < end_ && is_invisible((*buffer_)[i])) ++i;
  }
  if (i >= end_) return false;
  const Token& open = (*buffer_)[i];
  if (open.kind != Kind::Open || open.delimiter != d) return false;
  const uint32_t close = i + open.partner;
  if (close >= end_) return false;
  if (open.lazy) {
    if (buffer_->source == nullptr) fatal("internal error: a group's contents are with a host that is gone");
    Buffer contents = buffer_->source->contents(open, part);
    const auto size = static_cast<uint32_t>(contents->size());
    inner = Cursor(std::move(contents), 0, size, (*buffer_)[close].span, depth_ + 1);
  } else {
    inner = Cursor(buffer_, i + 1, close, (*buffer_)[close].span, depth_ + 1);
  }
  if (open_index) *open_index = i;
  pos_ = close + 1;
  skip_invisible_close();
  return true;
}

Error Cursor::error(std::string_view message) const {
  if (at_end()) return Error("unexpected end of input, " + std::string(message), end_span_);
  return Error(std::string(message), span());
}

bool Cursor::enter_level(Error& err) {
  if (depth_ >= max_nesting_depth) {
    err = Error("nesting limit of " + std::to_string(max_nesting_depth) + " reached", span());
    return false;
  }
  ++depth_;
  return true;
}

}  // namespace velmor::syntax
