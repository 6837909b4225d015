/*
 * Runs the Lexer with a FixedSpan, which it holds by reference until run() returns.
 */
#include "platform/tokens/lexer.hpp"

#include "platform/tokens/lexer_impl.hpp"

namespace velmor::tokens {

Result<TokenStream> lex(std::string_view text, Span span) {
  FixedSpan spans(span);
  return lexing::Lexer<FixedSpan>(text, spans).run();
}

}  // namespace velmor::tokens
