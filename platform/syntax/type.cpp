// Types and bounds.
#include <utility>

#include "platform/syntax/grammar.hpp"
#include "platform/syntax/grammar_parts.hpp"

namespace velmor::syntax::detail {

namespace {

Status parse_type_impl(Cursor& c, bool allow_plus);

// `+ Bound + ...` after a type that can head a trait object.
Status parse_plus_tail(Cursor& c, bool allow_plus) {
  if (allow_plus && c.peek_punct('+')) {
    c.next_token();
    return parse_bounds(c, true);
  }
  return ok_status();
}

// `fn(A, b: B, ...) -> R` with its qualifiers; `for<..>` already read.
Status parse_fn_pointer(Cursor& c) {
  eat_keyword(c, "unsafe");
  if (eat_keyword(c, "extern")) {
    if (c.peek_literal()) c.next_token();
  }
  VELMOR_TRY(expect_keyword(c, "fn"));
  Cursor params(c.buffer(), 0, 0, c.span());
  if (!c.group(Delimiter::Parenthesis, params)) return c.error("expected `(`");
  while (!params.at_end()) {
    VELMOR_TRY(parse_outer_attributes(params));
    if (peek_dot3(params)) {
      for (int i = 0; i < 3; ++i) params.next_token();
    } else {
      const Token* t = params.peek();
      // An optional name: `x: T` or `_: T`.
      if (t && t->kind == Kind::Ident && peek_colon(params, 1) &&
          (t->raw || t->text == "_" || !is_keyword(t->text))) {
        params.next_token();
        params.next_token();
      }
      VELMOR_TRY(parse_type(params));
    }
    if (!eat_punct(params, ',')) break;
  }
  if (!params.at_end()) return params.error("expected `,` or `)`");
  if (eat_arrow(c)) VELMOR_TRY(parse_type_no_bounds(c));
  return ok_status();
}

Status parse_path_type(Cursor& c, bool allow_plus) {
  VELMOR_TRY(parse_path(c, PathStyle::Type));
  if (c.peek_punct('!') && c.peek(1) && c.peek(1)->kind == Kind::Open) {
    c.next_token();
    c.next_tree();
    return ok_status();
  }
  return parse_plus_tail(c, allow_plus);
}

Status parse_type_impl(Cursor& c, bool allow_plus) {
  LevelGuard level(c);
  if (!level.ok()) return level.error;
  const Token* raw = c.peek_raw();
  if (raw && raw->is_open(Delimiter::None)) {
    // A type captured by a macro: one atom.
    Cursor inner(c.buffer(), 0, 0, c.span());
    c.group(Delimiter::None, inner);
    VELMOR_TRY(parse_type(inner));
    if (!inner.at_end()) return inner.error("unexpected token");
    return parse_plus_tail(c, allow_plus);
  }
  const Token* t = c.peek();
  if (!t) return c.error("expected type");
  switch (t->kind) {
    case Kind::Open: {
      Cursor inner(c.buffer(), 0, 0, c.span());
      if (t->delimiter == Delimiter::Parenthesis) {
        c.group(Delimiter::Parenthesis, inner);
        if (inner.at_end()) return ok_status();  // ()
        VELMOR_TRY(parse_type(inner));
        if (inner.at_end()) return parse_plus_tail(c, allow_plus);  // (T)
        bool tuple = false;
        while (eat_punct(inner, ',')) {
          tuple = true;
          if (inner.at_end()) break;
          VELMOR_TRY(parse_type(inner));
        }
        if (!inner.at_end()) return inner.error(tuple ? "expected `,` or `)`" : "expected `)`");
        return ok_status();
      }
      if (t->delimiter == Delimiter::Bracket) {
        c.group(Delimiter::Bracket, inner);
        VELMOR_TRY(parse_type(inner));
        if (eat_punct(inner, ';')) VELMOR_TRY(parse_expr_status(inner));
        if (!inner.at_end()) return inner.error("expected `;` or `]`");
        return ok_status();
      }
      return c.error("expected type");
    }
    case Kind::Punct: {
      const char p = t->punct();
      if (p == '!') {
        c.next_token();
        return ok_status();
      }
      if (p == '_') {
        c.next_token();
        return ok_status();
      }
      if (p == '&') {
        c.next_token();
        if (peek_lifetime(c)) VELMOR_TRY(parse_lifetime(c));
        eat_keyword(c, "mut");
        return parse_type_impl(c, false);
      }
      if (p == '*') {
        c.next_token();
        if (!eat_keyword(c, "const") && !eat_keyword(c, "mut")) return c.error("expected `mut` or `const`");
        return parse_type_impl(c, false);
      }
      if (p == '<' || p == ':') return parse_path_type(c, allow_plus);
      if (p == '?' && allow_plus) return parse_bounds(c, true);  // `?Sized + Trait` as a bare object
      return c.error("expected type");
    }
    case Kind::Ident: {
      if (t->raw) return parse_path_type(c, allow_plus);
      const std::string& w = t->text;
      if (w == "_") {
        c.next_token();
        return ok_status();
      }
      if (w == "fn" || w == "unsafe" || w == "extern") return parse_fn_pointer(c);
      if (w == "for") {
        VELMOR_TRY(parse_for_binder(c));
        if (c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern")) return parse_fn_pointer(c);
        VELMOR_TRY(parse_path(c, PathStyle::Type));
        return parse_plus_tail(c, allow_plus);
      }
      if (w == "impl" || w == "dyn") {
        // `dyn` alone followed by `::` or `<`... is a path in old code.
        if (w == "dyn" && (peek_path_sep(c, 1) || c.peek_punct('<', 1))) return parse_path_type(c, allow_plus);
        c.next_token();
        if (!peek_bound_start(c)) return c.error("expected trait bound");
        return parse_bounds(c, allow_plus);
      }
      if (is_path_segment_ident(*t)) return parse_path_type(c, allow_plus);
      return Error("expected type, found keyword `" + w + "`", t->span);
    }
    default:
      return c.error("expected type");
  }
}

// One bound: a lifetime, a trait path (with `?`, `for<..>`), `use<..>`, or
// one of those in parentheses.
Status parse_bound(Cursor& c) {
  if (peek_lifetime(c)) {
    VELMOR_TRY(parse_lifetime(c));
    return ok_status();
  }
  if (c.peek_open(Delimiter::Parenthesis)) {
    Cursor inner(c.buffer(), 0, 0, c.span());
    c.group(Delimiter::Parenthesis, inner);
    VELMOR_TRY(parse_bound(inner));
    if (!inner.at_end()) return inner.error("expected `)`");
    return ok_status();
  }
  if (c.peek_ident("use") && c.peek_punct('<', 1)) {
    // Precise capturing: `use<'a, T>`.
    c.next_token();
    c.next_token();
    while (!c.peek_punct('>')) {
      if (peek_lifetime(c)) {
        VELMOR_TRY(parse_lifetime(c));
      } else {
        const Token* t = c.peek();
        if (!t || t->kind != Kind::Ident) return c.error("expected lifetime or type parameter");
        c.next_token();
      }
      if (!eat_punct(c, ',')) break;
    }
    return expect_punct(c, '>');
  }
  eat_punct(c, '?');
  if (c.peek_punct('~') && c.peek_ident("const", 1)) {
    c.next_token();
    c.next_token();
  }
  if (c.peek_ident("async") && !peek_path_sep(c, 1)) c.next_token();
  if (c.peek_ident("for")) VELMOR_TRY(parse_for_binder(c));
  VELMOR_TRY(parse_path(c, PathStyle::Type));
  return ok_status();
}

}  // namespace

bool peek_bound_start(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (peek_lifetime(c) || peek_path_sep(c) || t->is_punct('?') || t->is_punct('<') || t->is_punct('~'))
    return true;
  if (t->is_open(Delimiter::Parenthesis)) return true;
  if (t->kind != Kind::Ident) return false;
  if (t->is_ident("for") || t->is_ident("async") || (t->is_ident("use") && c.peek_punct('<', 1))) return true;
  return is_path_segment_ident(*t);
}

Status parse_bounds(Cursor& c, bool allow_plus) {
  LevelGuard level(c);
  if (!level.ok()) return level.error;
  while (peek_bound_start(c)) {
    VELMOR_TRY(parse_bound(c));
    if (!allow_plus || !eat_punct(c, '+')) break;
  }
  return ok_status();
}

Result<Slice> parse_type(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(parse_type_impl(c, true));
  return c.slice_from(start);
}

Result<Slice> parse_type_no_bounds(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(parse_type_impl(c, false));
  return c.slice_from(start);
}

}  // namespace velmor::syntax::detail
