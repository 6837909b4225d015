// Attributes (outer and inner, with their meta) and `name = value` options.
#include <string>
#include <utility>

#include "platform/base/concat.hpp"
#include "platform/base/vec.hpp"
#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax {

using namespace detail;

namespace {

// The meta inside the brackets: a path, `path = value`, or `path(..)`.
Status parse_meta_inside(Cursor& m, Attribute& attr);

Status parse_meta(Cursor& m, Attribute& attr) {
  // `#[$meta]` from a macro (the meta sits in one invisible group) and
  // `#[unsafe(no_mangle)]` are stepped into in a loop; what follows an
  // `unsafe(..)` is checked once the meta inside is read.
  Cursor at = m;
  // Cursors standing just behind each `unsafe(..)` stepped into, outermost first; they are looked
  // at only once the meta inside has been read.
  Vec<Cursor> after_unsafe;
  while (true) {
    const Token* raw = at.peek_raw();
    Cursor inner;
    // `partner` is the distance from an Open to its Close, so this accepts only an invisible group
    // that fills the rest of the cursor: Open at 4 with partner 3 closes at 7, and the limit must
    // be 8. A group around the path alone, with `= value` behind it, is left to the path parser.
    if (raw && raw->is_open(Delimiter::None) && at.position() + raw->partner + 1 == at.limit()) {
      enter_invisible(at, inner);
    } else if (at.peek_ident("unsafe") && at.peek_open(Delimiter::Parenthesis, 1)) {
      at.next_token();
      at.group(Delimiter::Parenthesis, inner);
      after_unsafe.push_back(at);
    } else {
      break;
    }
    at = std::move(inner);
  }
  VELMOR_TRY(parse_meta_inside(at, attr));
  // Innermost first, so errors come out from the inside: `unsafe(unsafe(a) b) c` reports `b`, not
  // `c`.
  for (size_t i = after_unsafe.size(); i-- > 0;)
    if (!after_unsafe[i].at_end()) return after_unsafe[i].error("expected `]`");
  return ok_status();
}

// A path, `path = value` or `path(..)`, and nothing after it.
Status parse_meta_inside(Cursor& m, Attribute& attr) {
  // The path must come first; what follows it picks the form, and anything that is neither `=` nor
  // a visible group falls through to the "expected `]`" below.
  VELMOR_ASSIGN_OR_RETURN(attr.path, parse_path(m, PathStyle::Mod));
  if (m.at_end()) {
    attr.meta = MetaKind::Path;
    return ok_status();
  }
  if (peek_eq(m)) {
    attr.meta = MetaKind::NameValue;
    attr.eq_span = m.next_token().span;
    if (m.peek_punct('#')) return Error("unexpected attribute inside of attribute", m.span());
    // The value is only checked here. No expression node is kept in the attribute; the value stays
    // available as tokens of `contents`.
    const Token* value = m.peek_raw();
    if (value && value->kind == Kind::Literal && m.position() + 1 == m.limit())
      m.next_token();  // a literal and nothing after it (every doc comment): the whole expression
    else
      VELMOR_TRY(parse_expr_status(m));
  } else {
    const Token* t = m.peek_raw();
    if (t && t->kind == Kind::Open && t->delimiter != Delimiter::None) {
      attr.meta = MetaKind::List;
      attr.list_delimiter = t->delimiter;
      attr.list_open = m.position();
      // The list is skipped as one tree and its contents are not checked; args() opens it later
      // from `list_open`.
      m.next_tree();
    }
  }
  if (!m.at_end()) return m.error("expected `]`");
  return ok_status();
}

// Reads one attribute at `c`. On failure `c` may already stand behind the `#`, so a caller that
// wants to try something else has to look ahead first, as the two peek functions below do.
Result<Attribute> parse_attribute(Cursor& c, AttrStyle style) {
  const uint32_t start = c.position();
  if (!c.peek_punct('#')) return c.error("expected `#`");
  c.next_token();
  if (style == AttrStyle::Inner) VELMOR_TRY(expect_punct(c, '!'));
  Cursor m;
  if (!c.group(Delimiter::Bracket, m)) return c.error("expected `[`");
  Attribute attr;
  attr.style = style;
  // Taken before the meta is read, so that the slice covers all that the brackets hold, any
  // `unsafe(..)` wrapper included.
  attr.contents = Slice{m.buffer(), m.position(), m.limit()};
  VELMOR_TRY(parse_meta(m, attr));
  // `c` is already behind the closing bracket, so the slice runs from `#` through `]`; with_args()
  // relies on `]` being its last token.
  attr.tokens = c.slice_from(start);
  return attr;
}

// Neither test consumes anything. `#![..]` fails the outer one because its second token is `!`, so
// a run of outer attributes ends at an inner one.
bool peek_outer_attribute(const Cursor& c) { return c.peek_punct('#') && c.peek_open(Delimiter::Bracket, 1); }
bool peek_inner_attribute(const Cursor& c) {
  return c.peek_punct('#') && c.peek_punct('!', 1) && c.peek_open(Delimiter::Bracket, 2);
}

}  // namespace

Result<Attribute> parse_outer_attribute(Cursor& c) { return parse_attribute(c, AttrStyle::Outer); }
Result<Attribute> parse_inner_attribute(Cursor& c) { return parse_attribute(c, AttrStyle::Inner); }

// Empty when no attribute is next. The first malformed attribute fails the whole run, and those
// read before it are dropped.
Result<Vec<Attribute>> parse_outer_attributes(Cursor& c) {
  Vec<Attribute> attrs;
  while (peek_outer_attribute(c)) {
    VELMOR_ASSIGN_OR_RETURN(auto&& attr, parse_outer_attribute(c));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

Result<Vec<Attribute>> parse_inner_attributes(Cursor& c) {
  Vec<Attribute> attrs;
  while (peek_inner_attribute(c)) {
    VELMOR_ASSIGN_OR_RETURN(auto&& attr, parse_inner_attribute(c));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

// The attributes are still parsed in full, so a malformed one is an error here too; just the nodes
// are thrown away.
VELMOR_OUT_OF_LINE Result<tokens::Unit> detail::drop_outer_attributes(Cursor& c) {
  VELMOR_TRY(parse_outer_attributes(c));
  return tokens::Unit{};
}

// Stops after the value without asking for the end of the input: a separator or further options
// are left in `c` for the caller.
Result<MetaNameValue> parse_meta_name_value(Cursor& c) {
  const uint32_t start = c.position();
  MetaNameValue nv;
  VELMOR_ASSIGN_OR_RETURN(nv.path, parse_path(c, PathStyle::Mod));
  if (!peek_eq(c)) return c.error("expected `=`");
  nv.eq_span = c.next_token().span;
  // Narrower than the test in parse_meta_inside(): only `#[` and `#!` are refused here, and any
  // other `#` goes on to the expression parser.
  if (c.peek_punct('#') && (c.peek_open(Delimiter::Bracket, 1) || c.peek_punct('!', 1)))
    return Error("unexpected attribute inside of attribute", c.span());
  VELMOR_ASSIGN_OR_RETURN(nv.value, parse_expr(c));
  nv.tokens = c.slice_from(start);
  return nv;
}

Result<Cursor> Attribute::args() const {
  const std::string opener = style == AttrStyle::Inner ? "#![" : "#[";
  if (meta == MetaKind::List && contents.buffer && list_open < contents.end) {
    Cursor list(contents.buffer, list_open, contents.end, Span());
    Cursor inner(contents.buffer, 0, 0, Span());
    if (list.group(list_delimiter, inner))
      return Cursor(inner.buffer(), inner.position(), inner.limit(), inner.end_span());
  }
  if (meta == MetaKind::NameValue)
    return Error(concat({"expected parentheses: ", opener, path.display(), "(...)]"}), eq_span);
  // The error spans the path from first to last segment, or the whole attribute when the path has
  // no segments.
  const Span first = path.segments.empty() ? tokens.first_span() : path.segments.front().ident.span;
  const Span last = path.segments.empty() ? tokens.last_span() : path.segments.back().ident.span;
  return Error(concat({"expected attribute arguments in parentheses: ", opener, path.display(), "(...)]"}), first,
               last);
}

void Attribute::print_as_outer(TokenStream& out) const {
  if (style == AttrStyle::Outer || !tokens.buffer || tokens.end - tokens.begin < 3) return print(out);
  // `#`, `!`, `[..]`: the `!` goes, the `#` keeps its span (no longer
  // joint to a `!`, it is a changed token), the bracket group is kept whole.
  const TokenStream& src = *tokens.buffer;
  // `#![doc = "x"]` is seven tokens; the new `#` plus everything from index 2 on gives the six of
  // `#[doc = "x"]`.
  out.push_punct('#', tokens::Spacing::Alone, src[tokens.begin].span);
  out.append(src, tokens.begin + 2, tokens.end);
}

Attribute Attribute::with_args(const TokenStream& new_contents) const {
  if (!tokens.buffer || tokens.empty() || !contents.buffer) return *this;
  const TokenStream& outer = *tokens.buffer;
  const TokenStream& inner = *contents.buffer;
  const uint32_t bracket_close = tokens.end - 1;
  // `partner` on a Close counts back to its Open. In `#[a(b)]` the `]` is token 6 with partner 5,
  // so `[` is token 1; for an inner attribute it lies one further on.
  const uint32_t bracket_open = bracket_close - outer[bracket_close].partner;
  // The run [cut_begin, cut_end) of the contents is replaced by a group
  // holding `new_contents`; the brackets and every group around the cut
  // lose their origin.
  uint32_t cut_begin = 0;
  uint32_t cut_end = 0;
  Token open;
  Token close;
  if (meta == MetaKind::List && list_open < contents.end && inner[list_open].kind == Kind::Open) {
    cut_begin = list_open;
    // One past the list's Close, so both old delimiters fall into the cut and are put back from
    // the copies taken here, with their spans.
    cut_end = list_open + inner[list_open].partner + 1;
    open = inner[list_open];
    close = inner[cut_end - 1];
  } else {
    // `#[path]` or `#[path = value]` becomes `#[path(contents)]`.
    cut_begin = path.tokens.end;
    // An old value goes with the cut: `doc = "x"` keeps `doc` and loses `= "x"`.
    cut_end = contents.end;
    const Span span = outer[bracket_close].span;
    open.kind = Kind::Open;
    open.delimiter = Delimiter::Parenthesis;
    open.span = open.group_span = span;
    close.kind = Kind::Close;
    close.delimiter = Delimiter::Parenthesis;
    close.span = span;
  }
  open.origin = tokens::no_origin;
  // The group's tokens now follow inline in the new buffer, so neither this Open nor the bracket
  // below may still be marked lazy.
  open.lazy = false;
  Token bracket = outer[bracket_open];
  bracket.origin = tokens::no_origin;
  bracket.lazy = false;
  TokenStream out;
  out.source = inner.source;
  // An upper bound, as the cut is not subtracted; the 4 are the two brackets and the two list
  // delimiters.
  out.tokens.reserve((bracket_open - tokens.begin) + (contents.end - contents.begin) + new_contents.size() + 4);
  out.append(outer, tokens.begin, bracket_open);
  out.tokens.push_back(std::move(bracket));
  const size_t contents_at = out.size();
  out.append(inner, contents.begin, cut_begin);
  out.tokens.push_back(open);
  out.append(new_contents);
  out.tokens.push_back(close);
  out.append(inner, cut_end, contents.end);
  out.tokens.push_back(outer[bracket_close]);
  // Only a group that opens before the cut and closes at or after its end surrounds it. In
  // `unsafe(a(b))` the cut is [3, 6), and the Open at 1 with partner 5 closes at 6, so it is
  // changed too.
  for (uint32_t i = contents.begin; i < cut_begin; ++i) {
    const Token& t = inner[i];
    if (t.kind == Kind::Open && i + t.partner >= cut_end)
      out[contents_at + (i - contents.begin)].origin = tokens::no_origin;
  }
  // Copied partner distances no longer fit once the list changes length: `(b)` has 2, `(b, c)` has
  // 4. This has to come before the re-read, which finds its way through groups by them.
  out.relink_groups();

  // Re-read the copy so that its path and list refer to the new buffer.
  auto buffer = velmor::share<const TokenStream>(std::move(out));
  Cursor c(buffer);
  auto parsed = parse_attribute(c, style);
  if (parsed.ok()) return std::move(parsed).value();
  // When the new tokens do not read as an attribute, the copy prints them, while its path, meta
  // and contents remain those of the old one.
  Attribute copy = *this;
  copy.tokens = Slice{buffer, 0, static_cast<uint32_t>(buffer->size())};
  return copy;
}

}  // namespace velmor::syntax
