// Types and bounds.
//
// Types that nest by prefixes and groups (`&`, `*const`, `(..)`, tuples,
// `[..]`, captured `$t`) are read in one loop with the open groups on a heap
// stack: the compiler accepts them about 10,500 deep, and that costs no
// frames here. Paths, function pointers and bounds recurse.
#include <utility>

#include "platform/base/vec.hpp"
#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax::detail {

namespace {

// `+ Bound + ...` after a type that can head a trait object.
Status parse_plus_tail(Cursor& c, bool allow_plus) {
  if (allow_plus && c.peek_punct('+')) {
    c.next_token();
    return parse_bounds(c, true);
  }
  return ok_status();
}

// `fn(A, b: B, ...) -> R` with its qualifiers; `for<..>` already read.
VELMOR_OUT_OF_LINE Status parse_fn_pointer(Cursor& c) {
  eat_keyword(c, "unsafe");
  if (eat_keyword(c, "extern")) {
    if (c.peek_literal()) c.next_token();
  }
  VELMOR_TRY(expect_keyword(c, "fn"));
  Cursor params;
  if (!c.group(Delimiter::Parenthesis, params)) return c.error("expected `(`");
  while (!params.at_end()) {
    VELMOR_TRY(drop_outer_attributes(params));
    if (peek_dot3(params)) {
      for (int i = 0; i < 3; ++i) params.next_token();
    } else {
      const Token* t = params.peek();
      // An optional name: `x: T` or `_: T`.
      if (t && t->kind == Kind::Ident && peek_colon(params, 1) && (t->raw || t->text == "_" || !is_keyword(t->text))) {
        params.next_token();
        params.next_token();
      }
      VELMOR_TRY(parse_type_status(params));
    }
    if (!eat_punct(params, ',')) break;
  }
  if (!params.at_end()) return params.error("expected `,` or `)`");
  if (eat_arrow(c)) VELMOR_TRY(parse_type_no_bounds(c));
  return ok_status();
}

// A path type, or a macro call in type position: `path!(..)`.
VELMOR_OUT_OF_LINE Status parse_path_type(Cursor& c, bool allow_plus) {
  VELMOR_TRY(read_path(c, PathStyle::Type));
  if (c.peek_punct('!') && c.peek(1) && c.peek(1)->kind == Kind::Open) {
    c.next_token();
    c.next_tree();
    return ok_status();
  }
  return parse_plus_tail(c, allow_plus);
}

// `for<'a> fn(..)` or `for<'a> Trait<..>`.
VELMOR_OUT_OF_LINE Status parse_for_type(Cursor& c, bool allow_plus) {
  VELMOR_TRY(parse_for_binder(c));
  if (c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern")) return parse_fn_pointer(c);
  VELMOR_TRY(read_path(c, PathStyle::Type));
  return parse_plus_tail(c, allow_plus);
}

// `impl Bounds` or `dyn Bounds`.
VELMOR_OUT_OF_LINE Status parse_impl_or_dyn(Cursor& c, bool allow_plus) {
  c.next_token();
  if (!peek_bound_start(c)) return c.error("expected trait bound");
  return parse_bounds(c, allow_plus);
}

// What a type that neither opens a group nor starts with a prefix is.
enum class Atom : uint8_t { Token, Path, FnPointer, For, ImplOrDyn, BareBounds, Error };

VELMOR_OUT_OF_LINE Atom atom_at(const Cursor& c, bool allow_plus) {
  const Token* t = c.peek();
  if (!t) return Atom::Error;
  if (t->kind == Kind::Punct) {
    const char p = t->punct();
    if (p == '!' || p == '_') return Atom::Token;
    if (p == '<' || p == ':') return Atom::Path;
    if (p == '?' && allow_plus) return Atom::BareBounds;  // `?Sized + Trait` as a bare object
    return Atom::Error;
  }
  if (t->kind != Kind::Ident) return Atom::Error;
  if (t->raw) return Atom::Path;
  const tokens::Text& w = t->text;
  if (w == "_") return Atom::Token;
  if (w == "fn" || w == "unsafe" || w == "extern") return Atom::FnPointer;
  if (w == "for") return Atom::For;
  if (w == "impl") return Atom::ImplOrDyn;
  // `dyn` alone followed by `::` or `<`... is a path in old code.
  if (w == "dyn") return peek_path_sep(c, 1) || c.peek_punct('<', 1) ? Atom::Path : Atom::ImplOrDyn;
  return is_path_segment_ident(*t) ? Atom::Path : Atom::Error;
}

VELMOR_COLD Status atom_error(const Cursor& c) {
  const Token* t = c.peek();
  if (t && t->kind == Kind::Ident) return found_keyword("type", *t);
  return c.error("expected type");
}

// A type that neither opens a group nor starts with a prefix: paths, `!`,
// `_`, function pointers, `impl`/`dyn` bounds, bare trait objects. (Only a
// dispatch: every type nests through here.)
Status parse_type_atom(Cursor& c, bool allow_plus) {
  switch (atom_at(c, allow_plus)) {
    case Atom::Token:
      c.next_token();
      return ok_status();
    case Atom::Path:
      return parse_path_type(c, allow_plus);
    case Atom::FnPointer:
      return parse_fn_pointer(c);
    case Atom::For:
      return parse_for_type(c, allow_plus);
    case Atom::ImplOrDyn:
      return parse_impl_or_dyn(c, allow_plus);
    case Atom::BareBounds:
      return parse_bounds(c, true);
    case Atom::Error:
      break;
  }
  return atom_error(c);
}

// A group type being read: its contents, and what the type it makes
// allows after it.
struct OpenGroup {
  Cursor inner;
  Delimiter delimiter;  // Parenthesis, Bracket, or None (a captured type)
  bool allow_plus;      // of the group as a type: `(dyn A) + Send`
  bool tuple;           // a `,` was read
};

// After a type inside the innermost open group: closes the groups that
// end there. False when another tuple element follows (the loop reads it).
Status close_groups(Cursor& c, Vec<OpenGroup>& open, bool& more) {
  more = false;
  while (!open.empty()) {
    OpenGroup& g = open.back();
    Cursor& in = g.inner;
    if (g.delimiter == Delimiter::Bracket) {
      if (eat_punct(in, ';')) VELMOR_TRY(parse_expr_status(in));
      if (!in.at_end()) return in.error("expected `;` or `]`");
      open.pop_back();
      continue;
    }
    if (g.delimiter == Delimiter::None) {
      if (!in.at_end()) return in.error("unexpected token");
      const bool allow_plus = g.allow_plus;
      open.pop_back();
      VELMOR_TRY(parse_plus_tail(open.empty() ? c : open.back().inner, allow_plus));
      continue;
    }
    if (in.at_end()) {
      const bool allow_plus = g.allow_plus && !g.tuple;  // `(T) + Send`, not after a tuple
      open.pop_back();
      VELMOR_TRY(parse_plus_tail(open.empty() ? c : open.back().inner, allow_plus));
      continue;
    }
    if (!eat_punct(in, ',')) return in.error(g.tuple ? "expected `,` or `)`" : "expected `)`");
    g.tuple = true;
    if (in.at_end()) {
      open.pop_back();
      continue;
    }
    more = true;
    return ok_status();
  }
  return ok_status();
}

// Opens the group type at `k` (a `(..)` but `()`, a `[..]`, a captured
// type), which the loop then reads inside. False for `()`, a whole type.
// Opens the group type at `k` (a `(..)` but `()`, a `[..]`, a captured
// type), which the loop then reads inside. False for `()`, a whole type.
bool open_group(Cursor& k, Delimiter d, bool allow_plus, Vec<OpenGroup>& open) {
  OpenGroup g{Cursor(), d, allow_plus, false};
  k.group(d, g.inner);
  if (d == Delimiter::Parenthesis && g.inner.at_end()) return false;
  open.push_back(std::move(g));
  return true;
}

// `&'a mut` or `*const`: the prefix of a type that takes no bounds.
Status parse_type_prefix(Cursor& k) {
  if (k.next_token().is_punct('&')) {
    if (peek_lifetime(k)) VELMOR_TRY(parse_lifetime(k));
    eat_keyword(k, "mut");
    return ok_status();
  }
  if (!eat_keyword(k, "const") && !eat_keyword(k, "mut")) return k.error("expected `mut` or `const`");
  return ok_status();
}

// Opens the groups and reads the prefixes that stand next (inside the
// innermost open group, or in `c`), up to an atom (`atom` true) or a whole
// `()` (false).
VELMOR_OUT_OF_LINE Status open_groups(Cursor& c, Vec<OpenGroup>& open, bool& allow_plus, bool& atom) {
  while (true) {
    Cursor& k = open.empty() ? c : open.back().inner;
    const Token* raw = k.peek_raw();
    const Token* t = k.peek();
    if (raw && raw->is_open(Delimiter::None)) {
      // A type captured by a macro: one atom.
      open_group(k, Delimiter::None, allow_plus, open);
    } else if (t && (t->is_open(Delimiter::Parenthesis) || t->is_open(Delimiter::Bracket))) {
      if (!open_group(k, t->delimiter, allow_plus, open)) {
        atom = false;
        return ok_status();
      }
    } else if (t && (t->is_punct('&') || t->is_punct('*'))) {
      VELMOR_TRY(parse_type_prefix(k));
      allow_plus = false;
      continue;
    } else {
      atom = true;
      return ok_status();
    }
    allow_plus = true;
  }
}

}  // namespace

Status parse_type_status(Cursor& c, bool allow_plus) {
  LevelGuard level(c, Nest::Types);
  if (!level.ok()) return level.error();
  Vec<OpenGroup> open;
  bool atom_or_more = false;  // an atom next; then, another tuple element next
  while (true) {
    VELMOR_TRY(open_groups(c, open, allow_plus, atom_or_more));
    if (atom_or_more) VELMOR_TRY(parse_type_atom(open.empty() ? c : open.back().inner, allow_plus));
    VELMOR_TRY(close_groups(c, open, atom_or_more));
    if (!atom_or_more) return ok_status();
    allow_plus = true;
  }
}

namespace {

Status parse_bare_bound(Cursor& c);

// A bound in parentheses (stepped into, then out of, in a loop).
VELMOR_OUT_OF_LINE Status parse_bound(Cursor& c) {
  Vec<Cursor> groups;
  Cursor inner;
  c.group(Delimiter::Parenthesis, inner);
  while (inner.peek_open(Delimiter::Parenthesis)) {
    Cursor deeper;
    inner.group(Delimiter::Parenthesis, deeper);
    groups.push_back(std::move(inner));
    inner = std::move(deeper);
  }
  VELMOR_TRY(parse_bare_bound(inner));
  while (true) {
    if (!inner.at_end()) return inner.error("expected `)`");
    if (groups.empty()) break;
    inner = std::move(groups.back());
    groups.pop_back();
  }
  return ok_status();
}

// A bound not in parentheses: a lifetime, a trait path (with `?`,
// `for<..>`), `use<..>`.
Status parse_bare_bound(Cursor& c) {
  if (peek_lifetime(c)) {
    VELMOR_TRY(parse_lifetime(c));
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
  return read_path(c, PathStyle::Type);
}

}  // namespace

bool peek_bound_start(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (peek_lifetime(c) || peek_path_sep(c) || t->is_punct('?') || t->is_punct('<') || t->is_punct('~')) return true;
  if (t->is_open(Delimiter::Parenthesis)) return true;
  if (t->kind != Kind::Ident) return false;
  if (t->is_ident("for") || t->is_ident("async") || (t->is_ident("use") && c.peek_punct('<', 1))) return true;
  return is_path_segment_ident(*t);
}

Status parse_bounds(Cursor& c, bool allow_plus) {
  LevelGuard level(c, Nest::Types);
  if (!level.ok()) return level.error();
  while (peek_bound_start(c)) {
    VELMOR_TRY(c.peek_open(Delimiter::Parenthesis) ? parse_bound(c) : parse_bare_bound(c));
    if (!allow_plus || !eat_punct(c, '+')) break;
  }
  return ok_status();
}

Result<Slice> parse_type(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(parse_type_status(c, true));
  return c.slice_from(start);
}

Result<Slice> parse_type_no_bounds(Cursor& c) {
  const uint32_t start = c.position();
  VELMOR_TRY(parse_type_status(c, false));
  return c.slice_from(start);
}

}  // namespace velmor::syntax::detail
