// The deep check of an item: the item parse delimits function bodies; here
// every body is parsed statement by statement, in free functions, in the
// functions of impls and traits, in nested modules, and (through the
// statement grammar) in items inside blocks.
//
// Const and static initializers and enum discriminants are read with the
// expression grammar by the item parse itself, so an item that parsed has
// had them checked already.
#include <utility>

#include "platform/syntax/grammar_internal.hpp"

namespace velmor::syntax {

namespace detail {

namespace {

// The brace group at `open` inside `tokens`, as a cursor over its contents
// that continues the parse of `outer`; false when `open` is no such group.
// The group is entered as the grammar enters one, so that the contents of a
// lazy group are fetched, all of them: the item parse read only the head
// of a function body, and none of its buffer holds the rest.
bool brace_contents(const Slice& tokens, uint32_t open, const Cursor& outer, Cursor& out) {
  if (!tokens.buffer || open < tokens.begin || open >= tokens.end) return false;
  const TokenStream& buffer = *tokens.buffer;
  const Token& t = buffer[open];
  if (t.kind != Kind::Open || t.delimiter != Delimiter::Brace) return false;
  const uint32_t close = open + t.partner;
  if (close >= tokens.end) return false;
  Cursor at(tokens.buffer, open, close + 1, buffer[close].span);
  at.continue_from(outer);
  return at.group(Delimiter::Brace, out);
}

// The brace group that ends the item (the body of an impl or trait).
bool trailing_brace_contents(const Slice& tokens, const Cursor& outer, Cursor& out) {
  if (tokens.empty()) return false;
  const Token& last = tokens.last();
  if (last.kind != Kind::Close || last.delimiter != Delimiter::Brace || last.partner > tokens.end - 1) return false;
  return brace_contents(tokens, tokens.end - 1 - last.partner, outer, out);
}

Status check_fn(const ItemFn& fn, const Cursor& outer) {
  if (!fn.has_body) return ok_status();
  Cursor body;
  if (!brace_contents(fn.tokens, fn.body_open, outer, body)) return ok_status();
  return parse_statements(body, true);
}

// The associated items of an impl or trait body.
Status check_assoc_items(Cursor& body) {
  VELMOR_TRY(parse_inner_attributes(body));
  while (!body.at_end()) {
    VELMOR_ASSIGN_OR_RETURN(auto&& item, parse_item(body));
    VELMOR_TRY(check_item_at(item, body));
  }
  return ok_status();
}

Status check_item_in(const Item& item, Cursor& at) {
  LevelGuard level(at, Nest::Items);
  if (!level.ok()) return level.error();
  switch (item.kind) {
    case ItemKind::Fn:
      return item.fn ? check_fn(*item.fn, at) : ok_status();
    case ItemKind::Mod:
      if (item.mod) {
        for (const Item& inner : item.mod->items) VELMOR_TRY(check_item_at(inner, at));
      }
      return ok_status();
    case ItemKind::Impl:
    case ItemKind::Trait: {
      Cursor body;
      if (!trailing_brace_contents(item.tokens, at, body)) return ok_status();
      return check_assoc_items(body);
    }
    default:
      return ok_status();
  }
}

Cursor item_cursor(const Item& item) {
  return Cursor(item.tokens.buffer, item.tokens.begin, item.tokens.end, item.tokens.last_span());
}

}  // namespace

Result<tokens::Unit> check_item_at(const Item& item, const Cursor& outer) {
  if (!item.tokens.buffer || item.tokens.empty()) return Unit{};
  Cursor at = item_cursor(item);
  at.continue_from(outer);
  return check_item_in(item, at);
}

}  // namespace detail

Result<tokens::Unit> check_item_deep(const Item& item) {
  if (!item.tokens.buffer || item.tokens.empty()) return tokens::Unit{};
  Cursor at = detail::item_cursor(item);
  return detail::check_item_in(item, at);
}

}  // namespace velmor::syntax
