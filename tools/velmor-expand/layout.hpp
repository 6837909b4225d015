// A readable layout of an expansion for when rustfmt is not at hand.
//
// One item, statement, field, variant or match arm per line, indented four
// spaces for each brace group around it; attributes on lines of their own,
// and a `#[doc = "..."]` that a `///` (or `//!`) comment would lex back to
// written as that comment. Between the tokens of a line go the spaces
// rustfmt would put where they are easy to tell (none before `,` `;` `.`
// `?` `)`, after `(` or around `::`; `a: T`, `f(x)`, `Vec<u8>`, `&mut x`,
// `|x| x + 1`, spaces around binary operators).
//
// Only the white space is chosen: the text lexes to the very tokens that
// tokens::to_string's text lexes to. Made in one pass, in time and space
// linear in the stream (the indentation stops growing past a depth).
#pragma once

#include <string>

#include "platform/tokens/token.hpp"

namespace velmor::expand_tool {

// The stream laid out as source text, every line ending with a line break
// (empty for an empty stream).
std::string layout(const tokens::TokenStream& stream);

}  // namespace velmor::expand_tool
