// Patterns: literals and ranges, bindings (`ref`, `mut`, `@`), wildcards and
// rests, tuples, slices, tuple structs, structs, paths, references,
// alternatives, macro calls and invisible groups.
#include <string>
#include <utility>

#include "platform/base/concat.hpp"
#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax::detail {

// Patterns with and without top-level alternatives, as statuses (the
// recursion; the Slice-returning forms are the public ones).
Status pat_no_top_alt(Cursor& c);
Status pat_top_alt(Cursor& c);

namespace {

// A `|` between alternatives (not `||`, not `|=`).
bool peek_alt_bar(const Cursor& c) {
  const Token* t = c.peek();
  if (!t || !t->is_punct('|')) return false;
  if (t->spacing == Spacing::Joint && (c.peek_punct('|', 1) || c.peek_punct('=', 1))) return false;
  return true;
}

// `..=` / `..` / `...` after a range start.
enum class RangeOp { None, Exclusive, Inclusive, Obsolete };
RangeOp peek_range_op(const Cursor& c) {
  if (!peek_punct2(c, '.', '.')) return RangeOp::None;
  const Token* second = c.peek(1);
  if (second && second->spacing == Spacing::Joint) {
    if (c.peek_punct('=', 2)) return RangeOp::Inclusive;
    if (c.peek_punct('.', 2)) return RangeOp::Obsolete;
  }
  return RangeOp::Exclusive;
}

// An identifier that can start a path: not a keyword, except `self`,
// `Self`, `super`, `crate` and `$crate`.
bool is_path_ident(const Token& t) {
  if (t.kind != Kind::Ident) return false;
  if (t.raw) return true;
  if (t.text == "self" || t.text == "Self" || t.text == "super" || t.text == "crate" || t.text == "$crate") return true;
  return t.text != "_" && !is_keyword(t.text);
}

bool peek_path_start(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (t->kind == Kind::Ident) return is_path_ident(*t);
  return t->is_punct('<') || peek_path_sep(c);
}

// Whether the end of a range pattern starts here.
bool peek_range_end(const Cursor& c) {
  if (is_invisible_open(c.peek_raw())) return true;
  const Token* t = c.peek();
  if (!t) return false;
  if (t->kind == Kind::Literal) return true;
  if (t->is_punct('-')) return c.peek_literal(1);
  return peek_path_start(c);
}

// A literal, `-literal`, a path or an invisible group: the end of a range.
Status parse_range_end(Cursor& c) {
  if (is_invisible_open(c.peek_raw())) {
    c.next_tree();
    return ok_status();
  }
  const Token* t = c.peek();
  if (t && t->is_punct('-')) {
    c.next_token();
    if (!c.peek_literal()) return c.error("expected a literal");
    c.next_token();
    return ok_status();
  }
  if (t && t->kind == Kind::Literal) {
    c.next_token();
    return ok_status();
  }
  if (peek_path_start(c)) {
    VELMOR_TRY(parse_path(c, PathStyle::Expr));
    return ok_status();
  }
  return c.error("expected a range end");
}

// After a possible range start (literal, path, group), or with none:
// `..=end`, `..end`, `..`.
Status parse_range_rest(Cursor& c) {
  switch (peek_range_op(c)) {
    case RangeOp::None:
      return ok_status();
    case RangeOp::Obsolete:
      return error_at(c.span(), "`...` range patterns are deprecated; use `..=` for an inclusive range");
    case RangeOp::Inclusive: {
      const Span op_span = c.span();
      for (int i = 0; i < 3; ++i) c.next_token();
      if (!peek_range_end(c)) return error_at(op_span, "inclusive range with no end");
      return parse_range_end(c);
    }
    case RangeOp::Exclusive:
      c.next_token();
      c.next_token();
      if (peek_range_end(c)) return parse_range_end(c);
      return ok_status();
  }
  return ok_status();
}

// Patterns separated by commas, with alternatives, to the end of `inner`.
Status parse_pat_list(Cursor& inner, std::string_view closing) {
  while (!inner.at_end()) {
    VELMOR_TRY(pat_top_alt(inner));
    if (eat_punct(inner, ',')) continue;
    if (!inner.at_end()) return inner.error(concat({"expected `,` or `", closing, "`"}));
  }
  return ok_status();
}

// `{ a, b: p, ref mut c, 0: x, .. }` of a struct pattern.
Status parse_struct_pat_fields(Cursor& c) {
  Cursor inner;
  c.group(Delimiter::Brace, inner);
  while (!inner.at_end()) {
    if (inner.peek_punct('#')) VELMOR_TRY(drop_outer_attributes(inner));
    if (peek_range_op(inner) == RangeOp::Exclusive) {
      inner.next_token();
      inner.next_token();
      if (!inner.at_end()) return inner.error("expected `}`");
      break;
    }
    const Token* t = inner.peek();
    if (t && t->kind == Kind::Literal) {
      inner.next_token();
      VELMOR_TRY(expect_punct(inner, ':'));
      VELMOR_TRY(pat_top_alt(inner));
    } else {
      const bool by_ref = eat_keyword(inner, "ref");
      const bool by_mut = eat_keyword(inner, "mut");
      VELMOR_TRY(parse_ident(inner));
      if (!by_ref && !by_mut && peek_colon(inner)) {
        inner.next_token();
        VELMOR_TRY(pat_top_alt(inner));
      }
    }
    if (eat_punct(inner, ',')) continue;
    if (!inner.at_end()) return inner.error("expected `,` or `}`");
  }
  return ok_status();
}

// A path pattern and what may follow it: `(..)`, `{..}`, a range.
Status parse_path_pat(Cursor& c) {
  VELMOR_TRY(parse_path(c, PathStyle::Expr));
  if (c.peek_open(Delimiter::Parenthesis) && !is_invisible_open(c.peek_raw())) {
    Cursor inner;
    c.group(Delimiter::Parenthesis, inner);
    return parse_pat_list(inner, ")");
  }
  if (c.peek_open(Delimiter::Brace) && !is_invisible_open(c.peek_raw())) return parse_struct_pat_fields(c);
  return parse_range_rest(c);
}

// A captured fragment (`$p:pat`, `$l:literal`, `$path`) is one atom.
VELMOR_OUT_OF_LINE Status parse_fragment_pat(Cursor& c) {
  Cursor inner;
  enter_invisible(c, inner);
  VELMOR_TRY(pat_top_alt(inner));
  if (!inner.at_end()) return error_at(inner, "unexpected token");
  if (c.peek_open(Delimiter::Parenthesis) && !is_invisible_open(c.peek_raw())) {
    Cursor args;
    c.group(Delimiter::Parenthesis, args);
    return parse_pat_list(args, ")");
  }
  if (c.peek_open(Delimiter::Brace) && !is_invisible_open(c.peek_raw())) return parse_struct_pat_fields(c);
  return parse_range_rest(c);
}

// `( .. )` and `[ .. ]`.
Status parse_group_pat(Cursor& c) {
  Cursor inner;
  if (c.group(Delimiter::Parenthesis, inner)) return parse_pat_list(inner, ")");
  if (c.group(Delimiter::Bracket, inner)) return parse_pat_list(inner, "]");
  return error_at(c, "expected pattern");
}

// `..` (the rest of a tuple or slice), `..end`, `..=end` (and the obsolete
// `...`): a range with no start.
VELMOR_OUT_OF_LINE Status parse_dots_pat(Cursor& c) {
  if (peek_range_op(c) == RangeOp::None) return error_at(c, "expected pattern");
  return parse_range_rest(c);
}

// Bindings, paths, macro calls: the cursor is at an identifier.
VELMOR_OUT_OF_LINE Status parse_ident_pat(Cursor& c, const Token& t) {
  if (is_underscore(&t)) {
    c.next_token();
    return ok_status();
  }
  if (!t.raw && (t.text == "true" || t.text == "false")) {
    c.next_token();
    return ok_status();
  }
  if (!t.raw && (t.text == "ref" || t.text == "mut")) {
    eat_keyword(c, "ref");
    eat_keyword(c, "mut");
    VELMOR_TRY(parse_ident(c));
    if (eat_punct(c, '@')) return pat_no_top_alt(c);
    return ok_status();
  }
  if (!is_path_ident(t)) return found_keyword("pattern", t);
  if (peek_macro_path(c)) {
    VELMOR_TRY(parse_macro_call(c));
    return ok_status();
  }
  // `name @ subpattern`
  if (c.peek_punct('@', 1)) {
    VELMOR_TRY(parse_ident(c));
    c.next_token();
    return pat_no_top_alt(c);
  }
  return parse_path_pat(c);
}

Status parse_pat_atom(Cursor& c) {
  if (is_invisible_open(c.peek_raw())) return parse_fragment_pat(c);
  const Token* t = c.peek();
  if (!t) return error_at(c, "expected pattern");
  switch (t->kind) {
    case Kind::Literal:
      c.next_token();
      return parse_range_rest(c);
    case Kind::Open:
      return parse_group_pat(c);
    case Kind::Ident:
      return parse_ident_pat(c, *t);
    case Kind::Punct:
      switch (t->punct()) {
        case '-':
          c.next_token();
          if (!c.peek_literal()) return error_at(c, "expected a literal");
          c.next_token();
          return parse_range_rest(c);
        case '.':
          return parse_dots_pat(c);
        case '<':
          return parse_path_pat(c);
        case ':':
          if (!peek_path_sep(c)) break;
          if (peek_macro_path(c)) {
            VELMOR_TRY(parse_macro_call(c));
            return ok_status();
          }
          return parse_path_pat(c);
        default:
          break;
      }
      return error_at(c, "expected pattern");
    default:
      return error_at(c, "expected pattern");
  }
}

}  // namespace

Status pat_no_top_alt(Cursor& c) {
  LevelGuard level(c, Nest::Patterns);
  if (!level.ok()) return level.error();
  // Reference patterns, in a loop: `&&p` is two of them (the second `&` is
  // the inner one), `&mut p` one.
  while (!is_invisible_open(c.peek_raw()) && c.peek_punct('&')) {
    c.next_token();
    eat_keyword(c, "mut");
  }
  return parse_pat_atom(c);
}

Status pat_top_alt(Cursor& c) {
  if (peek_alt_bar(c)) c.next_token();  // a leading `|`
  VELMOR_TRY(pat_no_top_alt(c));
  while (peek_alt_bar(c)) {
    c.next_token();
    VELMOR_TRY(pat_no_top_alt(c));
  }
  return ok_status();
}

Result<Slice> parse_pat_no_top_alt(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(pat_no_top_alt(c));
  return c.slice_from(start);
}

Result<Slice> parse_pat(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(pat_top_alt(c));
  return c.slice_from(start);
}

}  // namespace velmor::syntax::detail
