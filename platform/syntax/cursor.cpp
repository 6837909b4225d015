#include "platform/syntax/cursor.hpp"

#include <utility>

#include "platform/base/compiler.hpp"
#include "platform/base/concat.hpp"
#include "platform/base/fatal.hpp"

namespace velmor::syntax {

using tokens::Delimiter;
using tokens::Kind;

namespace {

bool is_invisible(const Token& t) {
  return (t.kind == Kind::Open || t.kind == Kind::Close) && t.delimiter == Delimiter::None;
}

// The address of the caller's frame, near enough: what the stack guard
// measures. (A local's address would do too, but under AddressSanitizer
// locals may live on a heap "fake stack".)
VELMOR_OUT_OF_LINE uintptr_t frame_address() {
#if defined(__GNUC__) || defined(__clang__)
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#else
  volatile char probe = 0;
  return reinterpret_cast<uintptr_t>(&probe);
#endif
}

uintptr_t stack_limit_from_here() {
  const uintptr_t here = frame_address();
  return here > parse_stack_guard ? here - parse_stack_guard : 0;
}

constexpr std::string_view nesting_prefix = "nesting too deep: ";

const char* nest_name(Nest what) {
  switch (what) {
    case Nest::Types:
      return "types";
    case Nest::Expressions:
      return "expressions";
    case Nest::Patterns:
      return "patterns";
    case Nest::Statements:
      return "statements";
    case Nest::Items:
      return "items";
    case Nest::UseTrees:
      return "use trees";
  }
  return "groups";
}

}  // namespace

Cursor::Cursor(Buffer buffer, Span end_span)
    : buffer_(std::move(buffer)), pos_(0), end_span_(end_span), stack_limit_(stack_limit_from_here()) {
  end_ = buffer_ ? static_cast<uint32_t>(buffer_->size()) : 0;
  settle();
}

Cursor Cursor::over(TokenStream stream, Span end_span) {
  return Cursor(share<const TokenStream>(std::move(stream)), end_span);
}

Cursor Cursor::over_compiler_parsed(Buffer buffer) {
  Cursor cursor(std::move(buffer));
  cursor.compiler_parsed_ = true;
  return cursor;
}

Cursor::Cursor(Buffer buffer, uint32_t begin, uint32_t end, Span end_span)
    : buffer_(std::move(buffer)), pos_(begin), end_(end), end_span_(end_span), stack_limit_(stack_limit_from_here()) {
  const uint32_t size = buffer_ ? static_cast<uint32_t>(buffer_->size()) : 0;
  if (end_ > size) end_ = size;
  if (pos_ > end_) pos_ = end_;
  settle();
}

void Cursor::settle() {
  while (pos_ < end_) {
    const Token& t = (*buffer_)[pos_];
    if (t.kind != Kind::Close || t.delimiter != Delimiter::None) break;
    ++pos_;
  }
  // Everything between the old position and visible_ is invisible, so a
  // move that stays short of it keeps it: a run of empty invisible groups
  // is scanned once, not once per group stepped over.
  if (visible_ < pos_) visible_ = pos_;
  while (visible_ < end_ && is_invisible((*buffer_)[visible_])) ++visible_;
}

const Token* Cursor::peek(size_t n) const {
  if (visible_ >= end_) return nullptr;
  if (n == 0) return &(*buffer_)[visible_];
  uint32_t i = static_cast<uint32_t>(buffer_->tree_end(visible_));
  --n;
  while (i < end_) {
    const Token& t = (*buffer_)[i];
    if (is_invisible(t)) {
      ++i;
      continue;
    }
    if (n == 0) return &t;
    --n;
    i = static_cast<uint32_t>(buffer_->tree_end(i));
  }
  return nullptr;
}

const Token* Cursor::peek_raw() const { return pos_ < end_ ? &(*buffer_)[pos_] : nullptr; }

bool Cursor::peek_punct(char c, size_t n) const {
  const Token* t = peek(n);
  return t && t->is_punct(c);
}

bool Cursor::peek_ident(const char* name, size_t n) const {
  const Token* t = peek(n);
  return t && t->kind == Kind::Ident && !t->raw && t->text.is(name);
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
  const uint32_t next = static_cast<uint32_t>(buffer_->tree_end(pos_));
  pos_ = next > end_ ? end_ : next;
  settle();
  return t;
}

const Token& Cursor::next_token() {
  pos_ = visible_;
  return next_tree();
}

bool Cursor::group(tokens::Delimiter d, Cursor& inner, uint32_t* open) {
  return enter(d, inner, open, tokens::GroupSource::Part::All);
}

bool Cursor::group_head(tokens::Delimiter d, Cursor& inner, uint32_t* open) {
  return enter(d, inner, open, tokens::GroupSource::Part::Head);
}

bool Cursor::enter(tokens::Delimiter d, Cursor& inner, uint32_t* open_index, tokens::GroupSource::Part part) {
  // An invisible group must stand at the position itself; a visible one
  // may stand inside invisible delimiters, which are looked through.
  const uint32_t i = d == Delimiter::None ? pos_ : visible_;
  if (i >= end_) return false;
  const Token& open = (*buffer_)[i];
  if (open.kind != Kind::Open || open.delimiter != d) return false;
  const uint32_t close = i + open.partner;
  if (close >= end_) return false;
  inner.end_span_ = (*buffer_)[close].span;
  inner.nesting_ = nesting_;
  inner.stack_limit_ = stack_limit_;
  inner.compiler_parsed_ = compiler_parsed_;
  if (open.lazy) {
    // The contents are with the host (only visible groups are lazy).
    if (buffer_->source == nullptr) fatal("internal error: a group's contents are with a host that is gone");
    inner.buffer_ = buffer_->source->contents(open, part);
    inner.pos_ = 0;
    inner.end_ = static_cast<uint32_t>(inner.buffer_->size());
    inner.visible_ = 0;
    inner.settle();
  } else {
    inner.buffer_ = buffer_;
    inner.pos_ = i + 1;
    inner.end_ = close;
    if (d == Delimiter::None && visible_ > i && visible_ < close) {
      // Everything from the Open to visible_ is invisible, so the contents'
      // first visible token is known: nested invisible groups are not
      // scanned again on the way in.
      inner.visible_ = visible_;
    } else {
      inner.visible_ = inner.pos_;
      inner.settle();
    }
  }
  if (open_index) *open_index = i;
  pos_ = close + 1;
  settle();
  return true;
}

Error Cursor::error(std::string_view message) const {
  if (at_end()) return Error(concat({"unexpected end of input, ", message}), end_span_);
  return Error(std::string(message), span());
}

bool Cursor::enter_level(Nest what) {
  const uint32_t cost = nest_cost(what);
  if (nesting_budget - nesting_ < cost || frame_address() < stack_limit_) return false;
  nesting_ += cost;
  return true;
}

Error Cursor::nesting_error(Nest what) const {
  // The level was refused by the budget, or else by the stack guard.
  const bool counted = nesting_budget - nesting_ < nest_cost(what);
  return Error(concat({nesting_prefix, nest_name(what),
                       counted ? " nested past the parser's limit" : " nested past the parser's stack limit"}),
               span());
}

bool is_nesting_error(const Error& e) {
  return std::string_view(e.first().text).substr(0, nesting_prefix.size()) == nesting_prefix;
}

void Cursor::continue_from(const Cursor& outer) {
  nesting_ = outer.nesting_;
  stack_limit_ = outer.stack_limit_;
  compiler_parsed_ = outer.compiler_parsed_;
}

}  // namespace velmor::syntax
