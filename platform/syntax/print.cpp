// Printing items back to tokens. An unchanged node appends exactly the
// tokens it was parsed from; a changed one rebuilds only the groups around
// the change, which keep their spans and lose their origin.
#include "platform/base/vec.hpp"

#include "platform/syntax/ast.hpp"

namespace velmor::syntax {

using tokens::Kind;

namespace {

// Whether `attrs[from, to)` are exactly the attributes parsed at
// [begin, end) of `buffer`, in order.
bool same_attr_run(const Vec<Attribute>& attrs, size_t from, size_t to, const Buffer& buffer,
                   uint32_t begin, uint32_t end) {
  uint32_t pos = begin;
  for (size_t i = from; i < to; ++i) {
    const Slice& s = attrs[i].tokens;
    if (s.buffer != buffer || s.begin != pos) return false;
    pos = s.end;
  }
  return pos == end;
}

// Appends the group whose Open is at `open` of `buffer` with new contents:
// the Open and Close keep their spans, the Open loses its origin (and, for a
// lazy group, is one no more: its contents follow).
template <class Fill>
void rebuild_group(TokenStream& out, const TokenStream& buffer, uint32_t open, Fill&& fill) {
  const size_t at = out.size();
  Token o = buffer[open];
  o.origin = tokens::no_origin;
  o.lazy = false;
  out.tokens.push_back(std::move(o));
  fill(out);
  Token c = buffer[open + buffer[open].partner];
  const auto offset = static_cast<uint32_t>(out.size() - at);
  c.partner = offset;
  out.tokens.push_back(std::move(c));
  out[at].partner = offset;
}

// Recomputes the partner offsets of the groups in out[from, size), a run of
// whole trees (after copies whose contents changed length).
void relink_groups(TokenStream& out, size_t from) {
  Vec<size_t> open;
  for (size_t i = from; i < out.size(); ++i) {
    Token& t = out[i];
    if (t.kind == Kind::Open) {
      open.push_back(i);
    } else if (t.kind == Kind::Close && !open.empty()) {
      const size_t o = open.back();
      open.pop_back();
      const auto offset = static_cast<uint32_t>(i - o);
      out[o].partner = offset;
      t.partner = offset;
    }
  }
}

void print_style(const Vec<Attribute>& attrs, AttrStyle style, TokenStream& out) {
  for (const Attribute& a : attrs)
    if (a.style == style) a.print(out);
}

}  // namespace

bool ItemFn::unchanged() const {
  if (attrs.size() != outer_attr_count + inner_attr_count) return false;
  if (!same_attr_run(attrs, 0, outer_attr_count, tokens.buffer, tokens.begin, head_begin)) return false;
  if (!has_body) return inner_attr_count == 0;
  return same_attr_run(attrs, outer_attr_count, attrs.size(), body.buffer, body.begin, body_inner_end);
}

void ItemFn::print(TokenStream& out) const {
  if (unchanged() || !tokens.buffer) {
    tokens.print(out);
    return;
  }
  const TokenStream& buf = *tokens.buffer;
  print_style(attrs, AttrStyle::Outer, out);
  out.append(buf, head_begin, head_end);
  if (!has_body) return;
  Vec<Attribute> inner;
  for (const Attribute& a : attrs)
    if (a.style == AttrStyle::Inner) inner.push_back(a);
  const uint32_t close = body_open + buf[body_open].partner;
  const size_t printed_from = out.size();
  if (same_attr_run(inner, 0, inner.size(), body.buffer, body.begin, body_inner_end)) {
    out.append(buf, body_wrap, close + 1);
  } else {
    // Invisible groups around the body change with it.
    for (uint32_t i = body_wrap; i < body_open; ++i) {
      out.tokens.push_back(buf[i]);
      out.tokens.back().origin = tokens::no_origin;
    }
    rebuild_group(out, buf, body_open, [&](TokenStream& o) {
      print_style(inner, AttrStyle::Inner, o);
      o.append(*body.buffer, body_inner_end, body.end);
    });
  }
  out.append(buf, close + 1, tokens.end);
  if (body_wrap != body_open) relink_groups(out, printed_from);
}

bool Item::unchanged() const {
  if (fn) return fn->unchanged();
  if (mod) return mod->unchanged();
  return true;
}

void Item::print(TokenStream& out) const {
  if (fn && !fn->unchanged()) return fn->print(out);
  if (mod && !mod->unchanged()) return mod->print(out);
  tokens.print(out);
}

namespace {
bool mod_body_unchanged(const ItemMod& m) {
  const Buffer& buffer = m.body.buffer;
  const Vec<Attribute>& inner_attrs = m.inner_attrs;
  const uint32_t body_inner_end = m.body_inner_end;
  if (!m.has_body) return true;
  if (!same_attr_run(inner_attrs, 0, inner_attrs.size(), buffer, m.body.begin, body_inner_end)) return false;
  uint32_t pos = body_inner_end;
  for (const Item& item : m.items) {
    if (item.tokens.buffer != buffer || item.tokens.begin != pos || !item.unchanged()) return false;
    pos = item.tokens.end;
  }
  return pos == m.body.end;
}
}  // namespace

bool ItemMod::unchanged() const {
  return same_attr_run(attrs, 0, attrs.size(), tokens.buffer, tokens.begin, head_begin) && mod_body_unchanged(*this);
}

void ItemMod::print(TokenStream& out) const {
  if (!tokens.buffer) return;
  if (unchanged()) {
    tokens.print(out);
    return;
  }
  const TokenStream& buf = *tokens.buffer;
  for (const Attribute& a : attrs) a.print(out);
  out.append(buf, head_begin, head_end);
  if (!has_body) {
    out.append(buf, head_end, tokens.end);
    return;
  }
  const uint32_t close = body_open + buf[body_open].partner;
  if (mod_body_unchanged(*this)) {
    out.append(buf, body_open, close + 1);
  } else {
    rebuild_group(out, buf, body_open, [&](TokenStream& o) {
      for (const Attribute& a : inner_attrs) a.print(o);
      for (const Item& item : items) item.print(o);
    });
  }
  out.append(buf, close + 1, tokens.end);
}

}  // namespace velmor::syntax
