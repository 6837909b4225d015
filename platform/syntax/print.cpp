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
bool same_attr_run(const Vec<Attribute>& attrs, size_t from, size_t to, const Buffer& buffer, uint32_t begin,
                   uint32_t end) {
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
  if (body_wrap != body_open) out.relink_groups(printed_from);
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

// The modules of a module tree in pre-order, each with the size of its
// subtree and whether it prints as parsed; worked out in one pass each way
// (not once per level), with no recursion.
struct ModuleTree {
  Vec<const ItemMod*> mods;
  Vec<uint32_t> subtree;  // modules in the subtree, itself included
  Vec<bool> unchanged;
};

// The module's own parts as parsed: its attributes, inner attributes, and
// items where they stood (functions unchanged; modules are judged apart).
bool own_parts_unchanged(const ItemMod& m) {
  if (!same_attr_run(m.attrs, 0, m.attrs.size(), m.tokens.buffer, m.tokens.begin, m.head_begin)) return false;
  if (!m.has_body) return true;
  // The body's contents may stand in a buffer of their own (fetched from
  // the host).
  const Buffer& buffer = m.body.buffer;
  if (!same_attr_run(m.inner_attrs, 0, m.inner_attrs.size(), buffer, m.body.begin, m.body_inner_end)) return false;
  uint32_t pos = m.body_inner_end;
  for (const Item& item : m.items) {
    if (item.tokens.buffer != buffer || item.tokens.begin != pos || (item.fn && !item.fn->unchanged())) return false;
    pos = item.tokens.end;
  }
  return pos == m.body.end;
}

ModuleTree survey(const ItemMod& root) {
  ModuleTree tree;
  Vec<std::pair<const ItemMod*, uint32_t>> todo;  // module, index of its parent (or none)
  Vec<uint32_t> parent;
  todo.emplace_back(&root, UINT32_MAX);
  while (!todo.empty()) {
    const auto [m, up] = todo.back();
    todo.pop_back();
    tree.mods.push_back(m);
    parent.push_back(up);
    const auto index = static_cast<uint32_t>(tree.mods.size() - 1);
    for (size_t i = m->items.size(); i-- > 0;)
      if (m->items[i].mod) todo.emplace_back(m->items[i].mod.get(), index);
  }
  const size_t n = tree.mods.size();
  tree.subtree.resize(n, 1);
  tree.unchanged.resize(n, true);
  // Children come after their parent: backwards, each is complete when its
  // parent takes it in.
  for (size_t i = n; i-- > 0;) {
    if (!own_parts_unchanged(*tree.mods[i])) tree.unchanged[i] = false;
    if (parent[i] != UINT32_MAX) {
      tree.subtree[parent[i]] += tree.subtree[i];
      if (!tree.unchanged[i]) tree.unchanged[parent[i]] = false;
    }
  }
  return tree;
}

}  // namespace

bool ItemMod::unchanged() const { return survey(*this).unchanged[0]; }

void ItemMod::print(TokenStream& out) const {
  if (!tokens.buffer) return;
  const ModuleTree tree = survey(*this);
  if (tree.unchanged[0]) {
    tokens.print(out);
    return;
  }
  // A changed module: its outer attributes and head, then its body rebuilt
  // (or as parsed when nothing in it changed), then what follows the body.
  // Bodies being rebuilt stay open on `open`, with the next item to print.
  struct Open {
    uint32_t index;     // in tree.mods
    size_t next_item;   // of its items
    uint32_t next_mod;  // index in tree.mods of the next module among them
    size_t group_at;    // where its Open stands in `out`
  };
  Vec<Open> open;
  // Starts the module at tree index `i`; true when its body stays open.
  const auto begin = [&](uint32_t i) {
    const ItemMod& m = *tree.mods[i];
    const TokenStream& buf = *m.tokens.buffer;
    for (const Attribute& a : m.attrs) a.print(out);
    out.append(buf, m.head_begin, m.head_end);
    if (!m.has_body) {
      out.append(buf, m.head_end, m.tokens.end);
      return false;
    }
    // The body's contents may stand in a buffer of their own (fetched from
    // the host).
    bool body_unchanged =
        same_attr_run(m.inner_attrs, 0, m.inner_attrs.size(), m.body.buffer, m.body.begin, m.body_inner_end);
    if (body_unchanged) {
      uint32_t pos = m.body_inner_end;
      for (const Item& item : m.items) {
        if (item.tokens.buffer != m.body.buffer || item.tokens.begin != pos) body_unchanged = false;
        pos = item.tokens.end;
      }
      body_unchanged = body_unchanged && pos == m.body.end;
      // The items themselves: functions, and the modules of the subtree.
      for (const Item& item : m.items)
        if (item.fn && !item.fn->unchanged()) body_unchanged = false;
      for (uint32_t j = i + 1; body_unchanged && j < i + tree.subtree[i]; j += tree.subtree[j])
        body_unchanged = tree.unchanged[j];
    }
    if (body_unchanged) {
      out.append(buf, m.body_open, m.tokens.end);
      return false;
    }
    Token o = buf[m.body_open];
    o.origin = tokens::no_origin;
    o.lazy = false;  // its contents follow
    const size_t at = out.size();
    out.tokens.push_back(std::move(o));
    for (const Attribute& a : m.inner_attrs) a.print(out);
    open.push_back(Open{i, 0, i + 1, at});
    return true;
  };
  begin(0);
  while (!open.empty()) {
    Open& top = open.back();
    const ItemMod& m = *tree.mods[top.index];
    if (top.next_item < m.items.size()) {
      const Item& item = m.items[top.next_item++];
      if (!item.mod) {
        item.print(out);
        continue;
      }
      const uint32_t j = top.next_mod;
      top.next_mod += tree.subtree[j];
      if (tree.unchanged[j]) {
        item.tokens.print(out);
      } else {
        begin(j);  // may push: `top` is not used after this
      }
      continue;
    }
    // The body is complete: its Close, linked to its Open, and the tokens
    // after the body (none for a module, but kept as parsed).
    const TokenStream& buf = *m.tokens.buffer;
    const uint32_t close = m.body_open + buf[m.body_open].partner;
    Token c = buf[close];
    const auto offset = static_cast<uint32_t>(out.size() - top.group_at);
    c.partner = offset;
    out.tokens.push_back(std::move(c));
    out[top.group_at].partner = offset;
    out.append(buf, close + 1, m.tokens.end);
    open.pop_back();
  }
}

}  // namespace velmor::syntax
