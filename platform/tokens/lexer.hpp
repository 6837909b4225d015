// The Rust lexer: source text to a token stream with spans.
#pragma once

#include <string_view>

#include "platform/tokens/error.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::tokens {

// Lexes `text` the way the compiler's `str::parse::<TokenStream>` does:
// whitespace and comments dropped, doc comments turned into `#[doc = "..."]`
// / `#![doc = "..."]` attributes, delimiters balanced into groups, each token
// given the span `spans` makes for its byte range.
//
// As the compiler does: a leading byte order mark is dropped, and so is a
// first line starting with `#!` that does not begin an inner attribute
// (`#![...]`); CR LF inside a literal or doc comment reads as LF;
// identifiers come out in Unicode NFC; a doc comment's text becomes a plain
// string literal escaped like Rust's debug formatting of chars.
//
// Any text that does not lex (unbalanced or mismatched delimiters, an
// unterminated literal or block comment, an unknown character, a bad escape
// or suffix, a reserved prefix such as `x"..."`, text that is not UTF-8, ...)
// fails with the single message "cannot parse string into token stream"; the
// message's span is the one made for the offending byte range. Never throws
// beyond std::bad_alloc. (Defined with the source maps, source_map.cpp: the
// macro library has neither.)
Result<TokenStream> lex(std::string_view text, SpanMaker& spans);

// Lexes with every token at one span.
Result<TokenStream> lex(std::string_view text, Span span);

}  // namespace velmor::tokens
