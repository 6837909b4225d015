// Generic parameters, where clauses and `for<..>` binders. No level of their
// own: what nests in them is a type, a bound or a block, which enter one.
#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax::detail {

namespace {

// `'a: 'b + 'c` bounds of a lifetime.
Status parse_lifetime_bounds(Cursor& c) {
  // Checking before each lifetime lets the list be empty and lets a trailing `+` pass: `'a:` and
  // `'a: 'b +` both succeed.
  while (peek_lifetime(c)) {
    VELMOR_TRY(parse_lifetime(c));
    if (!eat_punct(c, '+')) break;
  }
  return ok_status();
}

Status parse_generic_param(Cursor& c) {
  VELMOR_TRY(drop_outer_attributes(c));
  if (peek_lifetime(c)) {
    VELMOR_TRY(parse_lifetime(c));
    if (eat_punct(c, ':')) VELMOR_TRY(parse_lifetime_bounds(c));
    return ok_status();
  }
  if (eat_keyword(c, "const")) {
    VELMOR_TRY(parse_ident(c));
    VELMOR_TRY(expect_punct(c, ':'));
    VELMOR_TRY(parse_type(c));
    if (eat_punct(c, '=')) {
      // A literal, `-` literal, block or `true`/`false` is not a type, so it must be picked out
      // before the fallback to parse_type.
      if (peek_const_arg_start(c)) return parse_const_arg(c);
      VELMOR_TRY(parse_type(c));  // a path naming a constant
    }
    return ok_status();
  }
  VELMOR_TRY(parse_ident(c));
  if (peek_colon(c)) {
    c.next_token();
    VELMOR_TRY(parse_bounds(c, true));
  }
  if (eat_punct(c, '=')) VELMOR_TRY(parse_type(c));
  return ok_status();
}

}  // namespace

Result<Slice> parse_generics(Cursor& c) {
  const uint32_t start = c.position();
  // Generics are optional: without `<` this succeeds with an empty slice and the cursor unmoved.
  if (!c.peek_punct('<')) return c.slice_from(start);
  c.next_token();
  while (!c.peek_punct('>')) {
    if (c.at_end()) return c.error("expected `>`");
    VELMOR_TRY(parse_generic_param(c));
    // After a comma the loop tests for `>` again, so `<T,>` is accepted, as is `<>`. In `<T U>`
    // the missing comma ends the loop and the check below fails at `U`.
    if (!eat_punct(c, ',')) break;
  }
  if (!eat_punct(c, '>')) return c.error("expected `,` or `>`");
  return c.slice_from(start);
}

Status parse_for_binder(Cursor& c) {
  VELMOR_TRY(expect_keyword(c, "for"));
  // parse_generics accepts a missing `<`, so a binder has to insist on it here.
  if (!c.peek_punct('<')) return c.error("expected `<`");
  VELMOR_TRY(parse_generics(c));
  return ok_status();
}

Result<Slice> parse_where_clause(Cursor& c) {
  const uint32_t start = c.position();
  if (!eat_keyword(c, "where")) return c.slice_from(start);
  while (true) {
    const Token* t = c.peek();
    // What ends the clause is left for the caller to read. Testing before each predicate allows a
    // bare `where` and a trailing comma, as in `where T: A, {`.
    if (!t || t->is_open(Delimiter::Brace) || t->is_punct(';') || peek_eq(c)) break;
    if (peek_lifetime(c)) {
      VELMOR_TRY(parse_lifetime(c));
      VELMOR_TRY(expect_punct(c, ':'));
      VELMOR_TRY(parse_lifetime_bounds(c));
    } else {
      if (c.peek_ident("for")) VELMOR_TRY(parse_for_binder(c));
      VELMOR_TRY(parse_type(c));
      if (!peek_colon(c)) return c.error("expected `:`");
      c.next_token();
      VELMOR_TRY(parse_bounds(c, true));
    }
    if (!eat_punct(c, ',')) break;
  }
  return c.slice_from(start);
}

}  // namespace velmor::syntax::detail
