// Quasi-quotation: token streams from readable templates.
//
// A template is fixed Rust text with numbered holes `#0`, `#1`, ... (a `#`
// directly followed by an integer literal). The text is lexed once, when the
// template is made, and every fixed token carries the call-site span. On
// expansion each hole is replaced by the tokens of its piece, which keep
// their own spans and origins.
//
//   static const quote::Template guard(".guard(::velmor_web::guard::#0())");
//   guard.expand_into(out, {variant_token});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string_view>

#include "platform/base/vec.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::quote {

using tokens::Token;
using tokens::TokenStream;

// What fills a hole: a whole stream, one token, a run of whole trees of a
// stream (any node's Slice converts), or a writer that appends its tokens
// straight into the output (Piece::writer), so that nothing is built twice.
class Piece {
 public:
  Piece(const TokenStream& stream) : stream_(&stream), begin_(0), end_(stream.size()) {}  // NOLINT
  Piece(const Token& token) : token_(&token) {}                                           // NOLINT
  Piece(const TokenStream& stream, size_t begin, size_t end)
      : stream_(&stream), begin_(begin), end_(end) {}
  template <class S, class = decltype(std::declval<const S&>().buffer->size() + std::declval<const S&>().begin)>
  Piece(const S& slice)  // NOLINT
      : stream_(slice.buffer.get()), begin_(slice.begin), end_(slice.end) {}

  // A piece that calls `write(out)` to append its tokens; `write` must
  // outlive the expansion (a lambda written in the call does).
  template <class Write>
  static Piece writer(const Write& write) {
    Piece piece;
    piece.write_ = [](const void* context, TokenStream& out) { (*static_cast<const Write*>(context))(out); };
    piece.context_ = &write;
    return piece;
  }

  void append_to(TokenStream& out) const;

 private:
  Piece() = default;
  void (*write_)(const void*, TokenStream&) = nullptr;
  const void* context_ = nullptr;
  const TokenStream* stream_ = nullptr;
  const Token* token_ = nullptr;
  size_t begin_ = 0;
  size_t end_ = 0;
};

class Template {
 public:
  // Throws velmor::Fatal when the text does not lex (a bug in our own code).
  explicit Template(std::string_view text);

  // Appends the template with its holes filled to `out`. Throws
  // velmor::Fatal when a hole has no piece.
  void expand_into(TokenStream& out, std::initializer_list<Piece> pieces = {}) const;
  TokenStream expand(std::initializer_list<Piece> pieces = {}) const {
    TokenStream out;
    expand_into(out, pieces);
    return out;
  }

 private:
  // What expansion does, computed once: copy a run of fixed tokens (groups
  // inside it whole, their partners being relative), fill a hole, or open or
  // close a group that holds a hole (its partners depend on the pieces).
  struct Step {
    enum class Kind : uint8_t { Run, Hole, Open, Close };
    Kind kind;
    uint32_t begin;  // Run: first token; Hole: hole number; Open, Close: the token
    uint32_t end;    // Run: past the last token
  };
  TokenStream tokens_;
  Vec<Step> steps_;
};

}  // namespace velmor::quote
