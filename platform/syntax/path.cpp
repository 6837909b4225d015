// Identifiers, lifetimes, string literals and paths in their three styles.
#include <string>
#include <utility>

#include "platform/syntax/grammar_internal.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::syntax {

using namespace detail;

namespace detail {

// Raw identifiers pass before any spelling is compared, so one spelled like a keyword still names
// a segment. The five listed words would fail the keyword test and are let through first.
bool is_path_segment_ident(const Token& t) {
  if (t.kind != Kind::Ident) return false;
  if (t.raw) return true;
  if (t.text == "self" || t.text == "Self" || t.text == "super" || t.text == "crate" || t.text == "$crate") return true;
  return t.text != "_" && !is_keyword(t.text);
}

// Stricter than is_path_segment_ident: `self`, `super` and `crate` are refused here unless raw. On
// failure the cursor has not moved.
Result<Token> parse_ident(Cursor& c) {
  const Token* t = c.peek();
  if (!t || t->kind != Kind::Ident) return c.error("expected identifier");
  if (!t->raw) {
    if (t->text == "_") return Error("expected identifier, found `_`", t->span);
    if (is_keyword(t->text)) return found_keyword("identifier", *t);
  }
  return c.next_token();
}

Result<Slice> parse_lifetime(Cursor& c) {
  if (!peek_lifetime(c)) return c.error("expected lifetime");
  const uint32_t start = c.position();
  // The quote and the name are two tokens, hence two steps.
  c.next_token();
  c.next_token();
  return c.slice_from(start);
}

// A bare name such as `N` in `Foo<N>` is not recognised here: it cannot be told from a type, so it
// is read as one.
bool peek_const_arg_start(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (t->kind == Kind::Literal || t->is_punct('-') || t->is_open(Delimiter::Brace)) return true;
  return t->is_ident("true") || t->is_ident("false");
}

Status parse_const_arg(Cursor& c) {
  const Token* t = c.peek();
  if (!t) return c.error("expected a const argument");
  if (t->is_open(Delimiter::Brace)) {
    VELMOR_TRY(parse_block(c));
    return ok_status();
  }
  if (t->is_punct('-')) {
    c.next_token();
    if (!c.peek_literal()) return c.error("expected literal");
    c.next_token();
    return ok_status();
  }
  // Takes whatever token stands here. Callers test peek_const_arg_start first, which leaves only a
  // literal, `true` or `false` for this point.
  c.next_token();
  return ok_status();
}

namespace {
// `= T`, `= 3` or `: Bounds` after the name of an associated type.
VELMOR_OUT_OF_LINE Status parse_assoc_constraint(Cursor& c) {
  if (eat_punct(c, '=')) {
    if (peek_const_arg_start(c)) return parse_const_arg(c);
    return parse_type_status(c);
  }
  // Not checked: the caller has already seen `=` or `:`, and `=` was handled above.
  c.next_token();  // ':'
  return parse_bounds(c, true);
}
}  // namespace

Status parse_expr_status(Cursor& c) {
  VELMOR_TRY(parse_expr(c));
  return ok_status();
}

// `<...>` of a path segment (also `::<...>`). The arguments are read in
// one frame: `Vec<Vec<..>>` nests through here.
Status parse_generic_args_status(Cursor& c) {
  // The separator is optional, so `Vec<T>` and `Vec::<T>` both come through here.
  eat_path_sep(c);
  if (!eat_punct(c, '<')) return c.error("expected `<`");
  // Testing for `>` before each argument admits an empty `<>` and a trailing comma, as in `<A,
  // B,>`.
  while (!c.peek_punct('>')) {
    if (c.at_end()) return c.error("expected `>`");
    if (peek_lifetime(c)) {
      VELMOR_TRY(parse_lifetime(c));
    } else if (peek_const_arg_start(c)) {
      VELMOR_TRY(parse_const_arg(c));
    } else {
      const Token* t = c.peek();
      // Worked out before the type is parsed, because the cursor then stands past the name.
      const bool named = t && t->kind == Kind::Ident && (t->raw || !is_keyword(t->text));
      // Parsed once as a type; `Item = T`, `Item: Bound` and `Item<'a> = T`
      // show themselves by the `=` or `:` after it.
      VELMOR_TRY(parse_type_status(c));
      if (named && (peek_eq(c) || peek_colon(c))) VELMOR_TRY(parse_assoc_constraint(c));
    }
    if (!eat_punct(c, ',')) break;
  }
  // Takes a single `>`: in `Vec<Vec<T>>` the inner list takes the first and the outer list the
  // second.
  if (!eat_punct(c, '>')) return c.error("expected `,` or `>`");
  return ok_status();
}

Result<Slice> parse_generic_args(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(parse_generic_args_status(c));
  return c.slice_from(start);
}

}  // namespace detail

Result<LitStr> parse_lit_str(Cursor& c) {
  const Token* t = c.peek();
  if (t && t->kind == Kind::Literal && tokens::is_plain_string(t->text)) {
    LitStr lit;
    lit.token = c.next_token();
    // Drops the two quotes: a five-character token `"abc"` gives substr(1, 3), which is `abc`.
    lit.value.assign(lit.token.text.substr(1, lit.token.text.size() - 2));
    return lit;
  }
  if (!t || t->kind != Kind::Literal || tokens::literal_kind(t->text) != tokens::LiteralKind::Str)
    return c.error("expected string literal");
  // Decoded before the token is consumed, so a failure leaves the cursor at the literal.
  auto read = tokens::read_str_literal(t->text);
  if (!read) return Error("expected string literal", t->span);
  LitStr lit;
  lit.token = c.next_token();
  lit.value = std::move(read->value);
  lit.suffix = std::move(read->suffix);
  lit.raw = read->raw;
  return lit;
}

namespace {

// `(A, B) -> C` after a segment in type style.
Status parse_fn_sugar(Cursor& c) {
  Cursor inner;
  if (!c.group(Delimiter::Parenthesis, inner)) return c.error("expected `(`");
  while (!inner.at_end()) {
    VELMOR_TRY(parse_type_status(inner));
    if (!eat_punct(inner, ',')) break;
  }
  // The loop stops at a type with no comma after it; anything left, as in `(A B)`, is an error.
  if (!inner.at_end()) return inner.error("expected `,` or `)`");
  // Without bounds, so that in `Fn(A) -> B + Send` the `+ Send` is left to whoever reads the
  // enclosing bounds.
  if (eat_arrow(c)) VELMOR_TRY(parse_type_no_bounds(c));
  return ok_status();
}

// `<T>::` or `<T as Trait>::` of a qualified path (no level of its own: the
// type inside enters one).
VELMOR_OUT_OF_LINE Status parse_qualified_self(Cursor& c) {
  c.next_token();
  VELMOR_TRY(parse_type_status(c));
  // The null output means the trait's segments are checked but not recorded.
  if (eat_keyword(c, "as")) VELMOR_TRY(read_path(c, PathStyle::Type, nullptr));
  VELMOR_TRY(expect_punct(c, '>'));
  if (!eat_path_sep(c)) return c.error("expected `::`");
  return ok_status();
}

VELMOR_OUT_OF_LINE void record_segment(Path& path, const Token& ident) {
  path.segments.push_back(PathSegment{ident, false});
}

VELMOR_COLD Error segment_error(const Cursor& c, bool after_sep) {
  const Token* t = c.peek();
  if (!t || t->kind != Kind::Ident)
    return c.error(after_sep ? "expected path segment after `::`" : "expected identifier");
  if (t->text == "_") return Error("expected identifier, found `_`", t->span);
  // The caller has already refused this token as a segment, so an identifier other than `_` can
  // only be a keyword here.
  return found_keyword("identifier", *t);
}

}  // namespace

namespace detail {

// With a null `out` the path is only checked and consumed. On an error, `out` may already hold the
// segments read so far.
Status read_path(Cursor& c, PathStyle style, Path* out) {
  // No level of its own: what nests in a path goes through parse_type_status,
  // parse_bounds or a block, which enter one.
  bool after_sep = false;
  if (style != PathStyle::Mod && c.peek_punct('<')) {
    VELMOR_TRY(parse_qualified_self(c));
    after_sep = true;
  } else if (eat_path_sep(c)) {
    if (out) out->leading_colon = true;
    after_sep = true;
  }
  while (true) {
    const Token* t = c.peek();
    if (!t || !is_path_segment_ident(*t)) return segment_error(c, after_sep);
    if (out) record_segment(*out, *t);
    c.next_token();
    bool arguments = false;
    if (style == PathStyle::Type) {
      // `<=` after a type compares (`x as u32 <= y`): no generic arguments.
      if ((c.peek_punct('<') && !peek_punct2(c, '<', '=')) || (peek_path_sep(c) && c.peek_punct('<', 2))) {
        VELMOR_TRY(parse_generic_args_status(c));
        arguments = true;
      } else if (c.peek_open(Delimiter::Parenthesis)) {
        VELMOR_TRY(parse_fn_sugar(c));
        arguments = true;
      }
    } else if (style == PathStyle::Expr && peek_path_sep(c) && c.peek_punct('<', 2)) {
      // In expressions only `::<` opens arguments; a bare `<` is left unread, since `a < b` is a
      // comparison.
      VELMOR_TRY(parse_generic_args_status(c));
      arguments = true;
    }
    // back() is the segment recorded in this same round, so the list is not empty.
    if (out && arguments) out->segments.back().has_arguments = true;
    if (!peek_path_sep(c)) break;
    // `a::{...}` and `a::*` belong to use trees, not to paths.
    const Token* after = c.peek(2);
    // Stops with the `::` unread: for `a::b::*` the path is `a::b` and the cursor stands at the
    // second `::`.
    if (after && (after->is_open(Delimiter::Brace) || after->is_punct('*'))) break;
    // From here a segment must follow. In Mod style `a::<T>` therefore fails at the `<`, with the
    // message for a missing segment after `::`.
    eat_path_sep(c);
    after_sep = true;
  }
  return ok_status();
}

}  // namespace detail

Result<Path> parse_path(Cursor& c, PathStyle style) {
  Path path;
  const uint32_t start = c.position();
  VELMOR_TRY(read_path(c, style, &path));
  path.tokens = c.slice_from(start);
  return path;
}

// For the name `a`, none of `::a`, `a::b`, `a<T>` or a raw `a` matches.
bool Path::is_ident(std::string_view name) const {
  return !leading_colon && segments.size() == 1 && !segments[0].has_arguments && !segments[0].ident.raw &&
         segments[0].ident.text == name;
}

// Generic arguments are left out: `::a::b<T>` gives `::a::b`.
std::string Path::display() const {
  std::string out;
  if (leading_colon) out += "::";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += "::";
    out += tokens::token_text(segments[i].ident);
  }
  return out;
}

}  // namespace velmor::syntax
