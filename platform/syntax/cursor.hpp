// The parse cursor: a position in a shared token buffer.
//
// A cursor walks the trees of one level (a whole stream, or the contents of
// one group). Copies are cheap and independent, which is how lookahead and
// forking work: parse on a copy, and adopt its position on success.
//
// Invisible groups (Delimiter::None, which the compiler uses for captured
// macro fragments) are looked through by peek(); the grammar treats such a
// group as one atom where that matters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/shared.hpp"
#include "platform/tokens/error.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::syntax {

using tokens::Error;
using tokens::Result;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;
using Buffer = Shared<const TokenStream>;

// A run of whole trees of a shared buffer: what every node keeps of its
// tokens. Printing an unchanged node appends exactly these tokens, spans and
// origins included.
struct Slice {
  Buffer buffer;
  uint32_t begin = 0;
  uint32_t end = 0;

  bool empty() const { return begin >= end; }
  const Token& first() const { return (*buffer)[begin]; }
  // The last token: for a run ending in a group, that group's Close token.
  const Token& last() const { return (*buffer)[end - 1]; }
  Span first_span() const { return empty() ? Span{} : first().span; }
  Span last_span() const { return empty() ? Span{} : last().span; }
  void print(TokenStream& out) const {
    if (!empty()) out.append(*buffer, begin, end);
  }
  TokenStream to_stream() const {
    TokenStream s;
    print(s);
    return s;
  }
};

// An error spanning a node: start at its first token, end at its last.
inline Error error_over(const Slice& slice, std::string message) {
  return Error(std::move(message), slice.first_span(), slice.last_span());
}

// Nesting limit of the grammar: deeper input fails with a message instead
// of exhausting the stack.
inline constexpr uint32_t max_nesting_depth = 256;

class Cursor {
 public:
  // A cursor over a whole stream. Its end-of-input span is the call site.
  explicit Cursor(Buffer buffer, Span end_span = Span::call_site());
  static Cursor over(TokenStream stream, Span end_span = Span::call_site());
  // A cursor over [begin, end) of `buffer`, a run of whole trees.
  Cursor(Buffer buffer, uint32_t begin, uint32_t end, Span end_span, uint32_t depth = 0);

  // True when no token is left (the Close of a surrounding invisible group
  // counts as nothing).
  bool at_end() const;
  // The n-th token ahead, looking through invisible group delimiters, or
  // nullptr past the end. A visible group is returned as its Open token.
  const Token* peek(size_t n = 0) const;
  bool peek_punct(char c, size_t n = 0) const;
  bool peek_ident(std::string_view name, size_t n = 0) const;  // also keywords
  bool peek_open(tokens::Delimiter d, size_t n = 0) const;
  bool peek_literal(size_t n = 0) const;
  // The token at the position itself, invisible delimiters not looked
  // through (an invisible group shows as its Open), or nullptr at the end.
  const Token* peek_raw() const;

  // Span of the next token, or the end-of-input span at the end.
  Span span() const;
  Span end_span() const { return end_span_; }

  // Consumes one token tree (a whole group for an Open) and returns its
  // first token. Must not be called at the end.
  const Token& next_tree();
  // Consumes one token (invisible delimiters are stepped over first).
  const Token& next_token();

  // If the next tree is a group with this delimiter: consumes it and
  // returns a cursor over its contents, whose end span is the closing
  // delimiter's span and whose depth is one more than this one's, and (when
  // `open` is given) the index of the group's Open in this buffer. The
  // contents of a lazy group are fetched from the buffer's source: the inner
  // cursor then walks a buffer of their own.
  bool group(tokens::Delimiter d, Cursor& inner, uint32_t* open = nullptr);
  // The same, for a group of which only the leading inner attributes are
  // read (a function body): a lazy group's other trees stay with the host,
  // behind a Rest token.
  bool group_head(tokens::Delimiter d, Cursor& inner, uint32_t* open = nullptr);

  // Position in the buffer; a position and the current one make a Slice.
  uint32_t position() const { return pos_; }
  uint32_t limit() const { return end_; }
  Slice slice_from(uint32_t start) const { return Slice{buffer_, start, pos_}; }
  const Buffer& buffer() const { return buffer_; }

  // Lookahead: work on a copy, then take over its position.
  Cursor fork() const { return *this; }
  void advance_to(const Cursor& fork) { pos_ = fork.pos_; }

  // An error at the next token, or "unexpected end of input, " + message at
  // the end-of-input span when nothing is left.
  Error error(std::string_view message) const;

  // Nesting depth, for the depth limit.
  uint32_t depth() const { return depth_; }
  // Enters one level; false (with `err` set) when the limit is reached.
  bool enter_level(Error& err);
  void leave_level() { --depth_; }

 private:
  void skip_invisible_close();
  bool enter(tokens::Delimiter d, Cursor& inner, uint32_t* open, tokens::GroupSource::Part part);
  Buffer buffer_;
  uint32_t pos_ = 0;
  uint32_t end_ = 0;
  Span end_span_;
  uint32_t depth_ = 0;
};

// Enters one nesting level of `c` for the lifetime of the guard; check ok()
// and return `error` when the limit is reached.
class LevelGuard {
 public:
  explicit LevelGuard(Cursor& c) : c_(c), ok_(c.enter_level(error)) {}
  ~LevelGuard() {
    if (ok_) c_.leave_level();
  }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;
  bool ok() const { return ok_; }
  Error error;

 private:
  Cursor& c_;
  bool ok_;
};

// Runs `parse` on the cursor, then rejects any leftover with
// "unexpected token" at the first token left.
template <class Parse>
auto parse_all(Cursor cursor, Parse&& parse) -> decltype(parse(cursor)) {
  auto result = parse(cursor);
  if (!result.ok()) return result;
  if (!cursor.at_end()) return Error("unexpected token", cursor.span());
  return result;
}

}  // namespace velmor::syntax
