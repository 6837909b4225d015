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

// What nests, in the classes the nesting limit counts apart; its message
// names the class.
enum class Nest : uint8_t { Types, Expressions, Statements, Patterns, Items, UseTrees };

// The nesting limit, counted in levels. Each recursive construct of the
// grammar enters a level of its class, and a class alone nests as deep as
// its limit below: a level of class K costs 1/limit(K) of one budget per
// parse, so that constructs of several classes nested in one another share
// it, as they share the compiler's stack. The level that would overspend
// it fails with "nesting too deep: <class> nested past the parser's limit"
// at its token. Counted, not measured, the limit gives every build the
// same answer, whatever its frames (compiler, optimisation level, 32 or 64
// bits).
//
// The limits are the compiler's own depths (rustc 1.95, nesting alone in
// a crate that compiles; deeper, rustc overflows its stack, or stops at a
// limit of its own, E0320, E0275 or its query depth), with room for the
// levels around them (an item, a signature, a few modules):
//   types        4,300  `Vec<..>` in a type alias, a where clause or a field
//                       4,096 (in a signature 128, E0320), `<T as Tr>::A`
//                       4,096, `fn() ->` 2,176; `*const` 4,864 and `&`
//                       3,456, types in parentheses, tuples and arrays
//                       (about 10,500, where rustc's lexer overflows) are
//                       read in a loop and cost nothing
//   expressions  5,400  calls 5,184 (unary operators 5,440 and references
//                       2,944 are read in a loop); the bulkier forms
//                       (parentheses, arrays, struct literals, closures,
//                       `match`, jumps, prefix operators with their
//                       operand) take two levels, so nest 2,700 deep:
//                       struct literals 1,728, parentheses 1,184, closures
//                       1,184, `match` 848
//   statements   1,100  blocks 776, `if` 728 (a block is a level of
//                       statements and one of expressions: 913 deep; `if`,
//                       two of expressions and one of statements: 781)
//   patterns     2,500  patterns in parentheses 2,400 (`&` patterns 3,456,
//                       a loop)
//   items        2,500  modules 720, or 2,375 when configured out
//   use trees    6,000  5,952
//
// Stack: the limits must fit in what the compiler leaves a macro, about
// 7.7 MB of its 8 MiB thread, at the top level as inside 500 nested
// modules or blocks or 120 levels of macro_rules (rust-analyzer's server:
// 8.3 MB). The deepest stack a counted parse can reach is the largest, over
// the classes, of the class's limit times the most stack one level of it
// takes (the frames between two levels entered), in the build's frames.
// Measured (bench/stack_levels.sh), the deepest such stack:
//   clang -O0 (the crate's level for Clang)   5.17 MB  bounds in generic
//                                                      arguments, 4,297 deep
//   clang -O0 -m32                            3.31 MB
//   g++ -Og, the crate's spare passes         1.78 MB  struct literals
//   g++ -Og -m32                              1.65 MB
//   g++ -O2 (optimised profiles)              2.21 MB
//   g++ -O0 (the tests' dev build)            3.31 MB
//   g++ -O0, ASan and UBSan (tests only)      6.68 MB
// so 2.5 MB of the compiler's stack are left in the worst build (MSVC's
// /O1 optimises, as -O2 does). The frames stay that small because rare
// paths and the bulky parts of a construct are out of line, and the
// bulkiest forms take two levels.
//
// The stack guard below is a safety net that the counted limit reaches
// first in every supported build: each parse may use at most
// `parse_stack_guard` bytes below the frame where its outermost cursor was
// made, and deeper ("nesting too deep: <class> nested past the parser's
// stack limit") would be a fault of the figures above. Under
// AddressSanitizer, whose red zones make frames up to four times larger
// (a build for the tests, which run the parser on stacks they size), it is
// four times as large.
inline constexpr uint32_t nest_limit(Nest what) {
  switch (what) {
    case Nest::Types:
      return 4300;
    case Nest::Expressions:
      return 5400;
    case Nest::Statements:
      return 1100;
    case Nest::Patterns:
      return 2500;
    case Nest::Items:
      return 2500;
    case Nest::UseTrees:
      return 6000;
  }
  return 1;
}
// The budget, in units such that `limit` levels of a class cost at most all
// of it and one more level costs more (true for limits below its square
// root, 32,768).
inline constexpr uint32_t nesting_budget = uint32_t{1} << 30;
inline constexpr uint32_t nest_cost(Nest what) { return nesting_budget / nest_limit(what); }

#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_FRAME_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMOR_FRAME_SCALE 4
#endif
#endif
#ifndef VELMOR_FRAME_SCALE
#define VELMOR_FRAME_SCALE 1
#endif
inline constexpr size_t parse_stack_guard_unscaled = size_t{13} << 19;  // 6.5 MiB
inline constexpr size_t parse_stack_guard = parse_stack_guard_unscaled * VELMOR_FRAME_SCALE;
#undef VELMOR_FRAME_SCALE

// A depth in groups for code outside the grammar that walks token trees by
// recursion of its own (the tools) and stops there; the grammar itself is
// bounded by the limit above.
inline constexpr uint32_t max_nesting_depth = 256;

class Cursor {
 public:
  // A cursor over nothing: for group() to fill in.
  Cursor() = default;
  // A cursor over a whole stream. Its end-of-input span is the call site.
  // A cursor made this way (or by the constructor below) starts a parse:
  // with the whole nesting budget, and the stack guard counting from here.
  explicit Cursor(Buffer buffer, Span end_span = Span::call_site());
  static Cursor over(TokenStream stream, Span end_span = Span::call_site());
  // A cursor over [begin, end) of `buffer`, a run of whole trees.
  Cursor(Buffer buffer, uint32_t begin, uint32_t end, Span end_span);

  // True when no token is left (the Close of a surrounding invisible group
  // counts as nothing).
  bool at_end() const { return visible_ >= end_; }
  // The n-th token ahead, looking through invisible group delimiters, or
  // nullptr past the end. A visible group is returned as its Open token.
  // The next one, which the parser asks for most, is at hand.
  VELMOR_INLINE const Token* peek() const { return visible_ < end_ ? &buffer_->tokens[visible_] : nullptr; }
  const Token* peek(size_t n) const;
  bool peek_punct(char c, size_t n = 0) const;
  bool peek_ident(const char* name, size_t n = 0) const;  // also keywords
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
  // delimiter's span and which goes on with this one's parse, and (when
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

  // The part of the nesting budget the levels entered have used.
  uint32_t nesting() const { return nesting_; }
  // Enters one level of `what`; false when the nesting budget has no room
  // for it, or (never first in a supported build) the stack guard is
  // reached.
  bool enter_level(Nest what);
  void leave_level(Nest what) { nesting_ -= nest_cost(what); }
  // "nesting too deep: ..." naming `what`, at the next token: the error of
  // a level refused.
  Error nesting_error(Nest what) const;
  // Continues the parse `outer` belongs to, at its nesting: for a parse of
  // tokens that `outer`'s parse delimited (the deep check of items).
  void continue_from(const Cursor& outer);

  // Whether the tokens are an item the compiler parsed before it called the
  // macro (and not, say, the attribute's arguments, which it does not
  // parse): what of them the core does not need may then stay with the
  // host unread, since reading it cannot fail. Cursors into the same tokens
  // (groups, forks, continued parses) say the same.
  bool compiler_parsed() const { return compiler_parsed_; }
  // A cursor over a whole stream that is such an item.
  static Cursor over_compiler_parsed(Buffer buffer);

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
  uint32_t nesting_ = 0;
  bool compiler_parsed_ = false;
  // The lowest stack address the parse may reach.
  uintptr_t stack_limit_ = 0;
};

// Enters one nesting level of `c` for the lifetime of the guard; check ok()
// and return error() when the limit is reached. (Small, as it stands in
// every recursive frame.)
class LevelGuard {
 public:
  LevelGuard(Cursor& c, Nest what) : c_(c), what_(what), ok_(c.enter_level(what)) {}
  ~LevelGuard() {
    if (ok_) c_.leave_level(what_);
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

// Whether `e` is the nesting limit's error: input that used up the nesting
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
