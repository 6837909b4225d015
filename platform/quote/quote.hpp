// Quasi-quotation: token streams from readable templates.
//
// A template is fixed Rust text with named holes `#path`, `#handler`, ... (a
// `#` followed by an identifier, which Rust syntax never has, so `#[..]`
// and `#![..]` stay text). The text is lexed once, when the template is
// made, and every fixed token carries the call-site span. On expansion each
// hole is replaced by the tokens of the piece given under its name (the
// names in the order of their first appearance), which keep their own spans
// and origins; a name may stand in several places.
// Space between holes does not show in the output, and is needed between a
// name and the next `#` (`#guards #wrappers`: `guards#` would be a reserved
// prefix to the lexer).
//
//   static const quote::Template guard(".guard(::velmor_web::guard::#variant())");
//   guard.expand_into(out, {{"variant", variant_token}});
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/vec.hpp"
#include "platform/tokens/record.hpp"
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
  Piece(const TokenStream& stream, size_t begin, size_t end) : stream_(&stream), begin_(begin), end_(end) {}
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

// A piece for the hole `#name`: `{"name", piece}`.
struct Arg {
  Arg(std::string_view name, Piece piece) : name(name), piece(piece) {}
  std::string_view name;
  Piece piece;
};

class Template {
 public:
  // At most this many distinct hole names per template, and groups that
  // hold a hole nested in one another.
  static constexpr size_t kMaxHoles = 8;
  static constexpr size_t kMaxOpenHoleGroups = 8;

  // Throws velmor::Fatal when the text does not lex, has more than
  // kMaxHoles names or nests more than kMaxOpenHoleGroups groups that hold a
  // hole (a bug in our own code).
  explicit Template(std::string_view text);
  // The runs of fixed tokens point into the template itself.
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  // Appends the template with its holes filled to `out`. `args` gives one
  // piece per hole name, in the order the names first appear in the text.
  // Each run of fixed tokens goes in as one Run token (see token.hpp), so
  // the template must outlive `out`. Throws velmor::Fatal when the count
  // differs, and, where VELMOR_DCHECKS is on (the development builds, which
  // run every template), when a name differs.
  void expand_into(TokenStream& out, std::initializer_list<Arg> args = {}) const;
  // The same as a stream of its own, its runs expanded (it may outlive the
  // template).
  TokenStream expand(std::initializer_list<Arg> args = {}) const {
    TokenStream out;
    expand_into(out, args);
    out.expand_runs();
    return out;
  }

 private:
  // What expansion does, computed once: add a run of fixed tokens (groups
  // inside it whole, their partners being relative), fill a hole, or open or
  // close a group that holds a hole (its partners depend on the pieces).
  struct Step {
    enum class Kind : uint8_t { Run, Hole, Open, Close };
    Kind kind;
    uint32_t index;  // Run: index in runs_; Hole: index in names_; Open, Close: the token
  };
  TokenStream tokens_;
  Vec<Step> steps_;
  Vec<tokens::FixedRun> runs_;   // into tokens_, records_ and record_texts_
  Vec<tokens::Record> records_;  // of every fixed token, run after run
  std::string record_texts_;
  // The hole names, in the order of their first appearance.
  Vec<std::string> names_;
};

}  // namespace velmor::quote
