#include "platform/quote/quote.hpp"

#include <string>

#include "platform/base/fatal.hpp"
#include "platform/tokens/lexer.hpp"

namespace velmor::quote {

using tokens::Kind;

void Piece::append_to(TokenStream& out) const {
  if (write_) {
    write_(context_, out);
    return;
  }
  if (token_) {
    out.tokens.push_back(*token_);
    return;
  }
  if (stream_) out.append(*stream_, begin_, end_);
}

Template::Template(std::string_view text) {
  auto lexed = tokens::lex(text, tokens::Span::call_site());
  if (!lexed.ok()) fatal("internal error: template does not lex: " + std::string(text));
  tokens_ = std::move(lexed).value();
  hole_.assign(tokens_.size(), -1);
  for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
    const Token& next = tokens_[i + 1];
    if (!tokens_[i].is_punct('#') || next.kind != Kind::Literal) continue;
    if (next.text.empty() || next.text[0] < '0' || next.text[0] > '9') continue;
    hole_[i] = -2;
    hole_[i + 1] = std::stoi(next.text);
    // The hole marker is no real punctuation: what stands before it is
    // written as if followed by an identifier.
    if (i > 0 && tokens_[i - 1].kind == Kind::Punct) tokens_[i - 1].spacing = tokens::Spacing::Alone;
    ++i;
  }
}

void Template::expand_into(TokenStream& out, std::initializer_list<Piece> pieces) const {
  Vec<size_t> open;  // Open indices in `out`, innermost last
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    const int32_t hole = hole_[i];
    if (hole == -2) continue;
    if (hole >= 0) {
      if (static_cast<size_t>(hole) >= pieces.size())
        fatal("internal error: template hole #" + std::to_string(hole) + " has no value");
      pieces.begin()[hole].append_to(out);
      continue;
    }
    if (t.kind == Kind::Open) {
      open.push_back(out.open_group(t.delimiter, t.span));
    } else if (t.kind == Kind::Close) {
      out.close_group(open.back(), t.span);
      open.pop_back();
    } else {
      out.tokens.push_back(t);
    }
  }
}

}  // namespace velmor::quote
