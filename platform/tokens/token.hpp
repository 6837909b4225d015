// The token model: identifiers, punctuation, literals and delimited groups.
//
// A TokenStream is a flat buffer. A group is written as an Open token, its
// contents, and a Close token; Open and Close know each other through a
// relative offset, so a run of whole trees can be copied into another stream
// unchanged and nothing here ever recurses over nesting depth.
//
// Origins. A tree decoded from the host carries `origin`, the index of that
// very tree in the host's table of input trees. When a response is encoded,
// a tree that still carries its origin is sent back as "reuse this tree", so
// untouched user code keeps every span and invisible group exactly as the
// compiler gave them. Whoever changes a tree (its span, its text, or the
// contents of a group) must clear the origin of that tree and of every group
// around the change; the mutating helpers below do so.
//
// Lazy groups. The host sends a group's contents only when the core parses
// inside it: until then the group is an Open marked `lazy` directly followed
// by its Close, and the stream's `source` fetches the contents on demand
// (syntax::Cursor::group does). A lazy group goes back to the host as reuse
// of its origin; one that lost its origin has no contents to send. A group
// read only at its head (the inner attributes of a function body) ends in a
// Rest token that stands for the trees the host kept.
//
// Fixed runs. A template (platform/quote) writes each run of its fixed
// tokens as one Run token that points at them, instead of copying them:
// the response encoder reads them where they are. Whatever else reads an
// expansion token by token calls expand_runs() first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/shared.hpp"
#include "platform/base/vec.hpp"
#include "platform/tokens/span.hpp"
#include "platform/tokens/text.hpp"

namespace velmor::tokens {

// Rest: the remaining trees of a group's contents, kept by the host (always
// with an origin, never parsed). Run: a FixedRun, held by reference (never
// with an origin, never parsed).
enum class Kind : uint8_t { Ident, Punct, Literal, Open, Close, Rest, Run };
// Numbered as record.def numbers them (the records and the host bridge's
// requests carry the number).
enum class Delimiter : uint8_t {
#define VELMOR_DELIMITER(name, number) name = number,
#include "platform/tokens/record.def"
};
enum class Spacing : uint8_t { Alone, Joint };

inline constexpr uint32_t no_origin = 0xFFFFFFFFu;

struct Token;
struct Record;

// Whole trees of fixed tokens (without origins or lazy groups) that live at
// least as long as every stream that holds them by a Run token: a
// template's, which are static. With them, their records (record.hpp) and
// those records' texts, one after the other, as a response carries them.
struct FixedRun {
  const Token* tokens = nullptr;
  uint32_t count = 0;
  const Record* records = nullptr;  // count of them
  const char* record_texts = nullptr;
  // The size of record_texts: the tokens' texts, less the quotes of plain
  // strings.
  uint32_t text_bytes = 0;

  const Token* begin() const { return tokens; }
  const Token* end() const;  // after Token
};

struct Token {
  // Tokens are copied and moved by the hundred in every expansion: inlined
  // even where the compiler inlines nothing of its own accord.
  Token() = default;
  VELMOR_INLINE Token(const Token&) = default;
  VELMOR_INLINE Token(Token&&) noexcept = default;
  Token& operator=(const Token&) = default;
  Token& operator=(Token&&) noexcept = default;

  Kind kind = Kind::Punct;
  Delimiter delimiter = Delimiter::None;  // Open and Close
  Spacing spacing = Spacing::Alone;       // Punct
  bool raw = false;                       // Ident written as r#name
  bool lazy = false;                      // Open: the contents are with the host
  // Ident, Punct, Literal: the token's span. Open: the opening delimiter's
  // span. Close: the closing delimiter's span.
  Span span;
  // Open only: the span of the whole group (what the compiler calls the
  // group's span).
  Span group_span;
  uint32_t origin = no_origin;  // Close: always no_origin
  // Open: offset to its Close (close index = open index + partner).
  // Close: offset back to its Open. Others: 0.
  uint32_t partner = 0;
  const FixedRun* run = nullptr;  // Run only: the tokens it stands for
  // Ident: the name without any r# prefix. Punct: the one character.
  // Literal: the literal exactly as written (quotes, prefixes, suffix).
  Text text;

  VELMOR_INLINE bool is_ident(std::string_view name) const { return kind == Kind::Ident && !raw && text == name; }
  VELMOR_INLINE bool is_punct(char c) const { return kind == Kind::Punct && text.size() == 1 && text[0] == c; }
  VELMOR_INLINE char punct() const { return kind == Kind::Punct && !text.empty() ? text[0] : '\0'; }
  VELMOR_INLINE bool is_open(Delimiter d) const { return kind == Kind::Open && delimiter == d; }
};

inline const Token* FixedRun::end() const { return tokens + count; }

class TokenStream;

// Where the contents of lazy groups come from: the host, for the duration of
// one expansion (codegen/src/host/expand.cpp).
class GroupSource {
 public:
  enum class Part : uint8_t {
    All,   // every tree of the contents
    Head,  // the leading inner attributes (`#![..]`), then a Rest token if more trees follow
  };
  // The contents of the lazy group whose Open is `open` (which carries its
  // origin), as a stream of their own with this source. The same group
  // gives the same buffer every time (All after Head gives the whole
  // contents). Throws velmor::Fatal when the host cannot give them.
  virtual Shared<const TokenStream> contents(const Token& open, Part part) = 0;

 protected:
  ~GroupSource() = default;
};

class TokenStream {
 public:
  Vec<Token> tokens;
  // Fetches the contents of this stream's lazy groups; null when it has none.
  GroupSource* source = nullptr;

  TokenStream() = default;

  bool empty() const { return tokens.empty(); }
  size_t size() const { return tokens.size(); }
  const Token& operator[](size_t i) const { return tokens[i]; }
  Token& operator[](size_t i) { return tokens[i]; }

  // Index just past the tree that starts at `i`.
  size_t tree_end(size_t i) const { return tokens[i].kind == Kind::Open ? i + tokens[i].partner + 1 : i + 1; }
  // Number of top-level trees.
  size_t tree_count() const;

  // Builders. Every new token has no origin.
  void push_ident(std::string_view name, Span span, bool raw = false);
  void push_punct(char c, Spacing spacing, Span span);
  // "::" as a joint ':' and an alone ':'.
  void push_path_sep(Span span);
  void push_literal(std::string text, Span span);
  // Opens a group; returns the index of its Open token. Close it with
  // close_group. All three spans of the group are `span` unless given.
  size_t open_group(Delimiter delimiter, Span span);
  void close_group(size_t open_index, Span close_span);
  void close_group(size_t open_index) { close_group(open_index, tokens[open_index].span); }
  // A whole group holding a copy of `inner`.
  void push_group(Delimiter delimiter, Span span, const TokenStream& inner);

  // Copies (keeping origins) the trees in [begin, end) of `other`, which must
  // be a run of whole trees. A stream without a source takes over other's.
  void append(const TokenStream& other, size_t begin, size_t end);
  void append(const TokenStream& other) { append(other, 0, other.size()); }
  void append(TokenStream&& other);

  // A Run token for `run`, which must outlive this stream.
  void push_run(const FixedRun& run);
  // Replaces every Run token by copies of the tokens it stands for (and
  // relinks the groups around them).
  void expand_runs();

  // Recomputes the partner offsets of the groups in [from, size), a run of
  // whole trees (after edits that changed the length of group contents).
  void relink_groups(size_t from = 0);

  // Gives every token (and every group, with all three of its spans) the one
  // span, and clears all origins (for tokens the core made: no lazy groups).
  void set_all_spans(Span span);
  // Clears every origin.
  void clear_origins();
};

// Whether `c` can be the character of a Punct token (record.def's list).
inline bool is_punct_char(char c) {
  switch (c) {
#define VELMOR_PUNCT(c) case c:
#include "platform/tokens/record.def"
    return true;
    default:
      return false;
  }
}

// Text of a token as it prints: an identifier with its r# prefix, a punct
// character, a literal as written, a delimiter character.
std::string token_text(const Token& token);

// The stream printed as text with single spaces between tokens, except that
// joint punctuation is printed right before the next token (so `::` and
// lifetimes `'a` come out whole). The text lexes back to the same tokens,
// invisible delimiters aside.
std::string to_string(const TokenStream& stream, size_t begin, size_t end);
inline std::string to_string(const TokenStream& stream) { return to_string(stream, 0, stream.size()); }

// Structural equality of two runs of trees: kinds, texts, spacing, raw
// flags, delimiters; spans and origins are not compared. Run tokens are
// equal only to the same Run (expand_runs() first to compare the tokens).
bool same_tokens(const TokenStream& a, size_t a_begin, size_t a_end, const TokenStream& b, size_t b_begin,
                 size_t b_end);
inline bool same_tokens(const TokenStream& a, const TokenStream& b) {
  return same_tokens(a, 0, a.size(), b, 0, b.size());
}

}  // namespace velmor::tokens
