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

// What nests where the nesting limit is reached, as the message names it.
enum class Nest : uint8_t { Types, Expressions, Patterns, Items, Statements };

// The nesting limit. The grammar recurses once or more per level of
// nesting, and what bounds that is the stack: each parse may use at most
// `parse_stack_budget` bytes of it below the frame where its outermost
// cursor was made (and a few KB more, the frames below the last level
// entered), and deeper input fails with "nesting too deep: ..." at the
// token where the budget ran out. A budget of bytes rather than of levels
// lets every construct go as deep as its frames allow, as in the compiler,
// whose limits are its own stack too.
//
// Measured with rustc 1.95: it calls a macro with about 7.7 MB of its
// 8 MiB thread left (rust-analyzer's server: 8.3 MB), at the top level as
// inside 500 nested modules or blocks or 120 levels of macro_rules; and it
// compiles, nested: groups up to about 10,500 (where its lexer overflows;
// types in parentheses, tuples and arrays go that deep); `Vec<..>` in a type
// alias, a where clause or a field 4,096, in a signature 128 (E0320),
// `Result<Option<..>>` 126 (E0275), tuple and array values 128 (its query
// depth limit); `*const` 4,864, `&` 3,456, `fn() ->` 2,176, `<T as Tr>::A`
// 4,096; `Box<dyn Fn(..)>` about 24 (deeper takes minutes to check);
// patterns in parentheses 2,400, `&` patterns 3,456; expressions: unary
// operators 5,440, calls 5,184, references 2,944, struct literals 1,728,
// parentheses 1,184, closures 1,184, `match` 848, blocks 776, `if` 728;
// use trees 5,952; modules 720 (2,375 when configured out). Deeper, rustc
// overflows its own stack (E0320, E0275 and the query limit aside).
//
// The crate's build (g++ -Og) takes per level: 0 for prefixes and group
// types (read in loops), about 580 bytes for generic arguments, 560 for
// qualified paths, 480 for calls, 500 for parenthesised patterns, 670 for
// modules, 590 for parenthesised expressions, 1,040 for blocks, 1,440 for
// `if`: at the depths above the deepest (calls) needs 2.5 MB of the 4 MiB.
// bench/syntax.cpp measures them in its own build (BM_StackPerLevel).
//
// Unoptimised frames are up to twice as large, and AddressSanitizer's
// red zones make them up to four times as large: those builds get a budget
// as many times larger, so that they accept the same input (and their
// programs need that much more stack for it).
inline constexpr size_t parse_stack_budget_optimised = size_t{4} << 20;
#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_FRAME_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMOR_FRAME_SCALE 4
#endif
#endif
#ifndef VELMOR_FRAME_SCALE
#if defined(__OPTIMIZE__)
#define VELMOR_FRAME_SCALE 1
#else
#define VELMOR_FRAME_SCALE 2
#endif
#endif
// Loaded by the compiler (the macro crate's and the tools' builds define
// VELMOR_HOSTED_PARSE), the budget is what the compiler's stack has room
// for, whatever this build's frames: 6 MiB of the 7.7 MB it leaves a macro,
// so that no input can overflow it. Unoptimised frames there (clang -O0,
// the crate's level for Clang, takes up to 3.6 times g++ -Og's per level)
// then reach fewer levels than rustc accepts in the deepest shapes, and
// such input is refused with the message below instead. Test builds run
// the parser on stacks of their own, sized by the budget.
#if defined(VELMOR_HOSTED_PARSE) && VELMOR_HOSTED_PARSE
inline constexpr size_t parse_stack_budget = size_t{6} << 20;
#else
inline constexpr size_t parse_stack_budget = parse_stack_budget_optimised * VELMOR_FRAME_SCALE;
#endif
#undef VELMOR_FRAME_SCALE

// A depth in groups for code outside the grammar that walks token trees by
// recursion of its own (the tools) and stops there; the grammar itself is
// bounded by the budget above.
inline constexpr uint32_t max_nesting_depth = 256;

class Cursor {
 public:
  // A cursor over nothing: for group() to fill in.
  Cursor() = default;
  // A cursor over a whole stream. Its end-of-input span is the call site.
  // A cursor made this way (or by the constructors below) starts a parse:
  // the stack budget counts from here.
  explicit Cursor(Buffer buffer, Span end_span = Span::call_site());
  static Cursor over(TokenStream stream, Span end_span = Span::call_site());
  // A cursor over [begin, end) of `buffer`, a run of whole trees.
  Cursor(Buffer buffer, uint32_t begin, uint32_t end, Span end_span, uint32_t depth = 0);

  // True when no token is left (the Close of a surrounding invisible group
  // counts as nothing).
  bool at_end() const { return visible_ >= end_; }
  // The n-th token ahead, looking through invisible group delimiters, or
  // nullptr past the end. A visible group is returned as its Open token.
  // The next one, which the parser asks for most, is at hand.
  VELMOR_INLINE const Token* peek() const { return visible_ < end_ ? &buffer_->tokens[visible_] : nullptr; }
  const Token* peek(size_t n) const;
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
  void advance_to(const Cursor& fork) {
    pos_ = fork.pos_;
    visible_ = fork.visible_;
  }

  // An error at the next token, or "unexpected end of input, " + message at
  // the end-of-input span when nothing is left.
  Error error(std::string_view message) const;

  // Nesting depth: groups entered and levels of the grammar.
  uint32_t depth() const { return depth_; }
  // Enters one level; false when the parse has used up its stack budget.
  bool enter_level();
  void leave_level() { --depth_; }
  // "nesting too deep: ..." naming `what`, at the next token: the error of
  // a level refused.
  Error nesting_error(Nest what) const;
  // Continues the parse `outer` belongs to, one level deeper: for a parse
  // of tokens that `outer`'s parse delimited (the deep check of items).
  void continue_from(const Cursor& outer);

 private:
  // After a move: steps over the Closes of invisible groups at the
  // position, and finds the next visible token.
  void settle();
  bool enter(tokens::Delimiter d, Cursor& inner, uint32_t* open, tokens::GroupSource::Part part);
  Buffer buffer_;
  uint32_t pos_ = 0;
  uint32_t end_ = 0;
  // The first token at or after pos_ that is no invisible delimiter (end_
  // when there is none): what peek() and at_end() look at, found once per
  // move rather than on every look.
  uint32_t visible_ = 0;
  Span end_span_;
  uint32_t depth_ = 0;
  // The lowest stack address the parse may reach.
  uintptr_t stack_limit_ = 0;
};

// Enters one nesting level of `c` for the lifetime of the guard; check ok()
// and return error() when the limit is reached. (Small, as it stands in
// every recursive frame.)
class LevelGuard {
 public:
  LevelGuard(Cursor& c, Nest what) : c_(c), what_(what), ok_(c.enter_level()) {}
  ~LevelGuard() {
    if (ok_) c_.leave_level();
  }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;
  bool ok() const { return ok_; }
  Error error() const { return c_.nesting_error(what_); }

 private:
  Cursor& c_;
  Nest what_;
  bool ok_;
};

// Whether `e` is the nesting limit's error: input that used up the stack
// budget once would use it up again, so alternatives are not tried.
bool is_nesting_error(const Error& e);

// Runs `parse` on the cursor, then rejects any leftover with
// "unexpected token" at the first token left.
// (One object returned on every path, so that the compiler returns it in
// place instead of moving the parsed value out.)
template <class Parse>
auto parse_all(Cursor cursor, Parse&& parse) -> decltype(parse(cursor)) {
  auto result = parse(cursor);
  if (result.ok() && !cursor.at_end()) result = Error("unexpected token", cursor.span());
  return result;
}

}  // namespace velmor::syntax
