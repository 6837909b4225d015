// Helpers of the syntax nodes: literal expressions and string literals.
#include "platform/syntax/ast.hpp"

#include "platform/tokens/literal.hpp"

namespace velmor::syntax {

namespace {

// The one literal token of a literal expression (looking through invisible
// groups), or nullptr.
const Token* single_literal(const Expr& e) {
  if (e.kind != ExprKind::Lit || !e.tokens.buffer) return nullptr;
  const Token* found = nullptr;
  for (uint32_t i = e.tokens.begin; i < e.tokens.end; ++i) {
    const Token& t = (*e.tokens.buffer)[i];
    if ((t.kind == tokens::Kind::Open || t.kind == tokens::Kind::Close) && t.delimiter == tokens::Delimiter::None)
      continue;
    if (found || t.kind != tokens::Kind::Literal) return nullptr;
    found = &t;
  }
  return found;
}

}  // namespace

void LitStr::print(TokenStream& out) const { out.tokens.push_back(token); }

Opt<LitStr> Expr::lit_str() const {
  const Token* t = single_literal(*this);
  if (!t || tokens::literal_kind(t->text) != tokens::LiteralKind::Str) return none;
  auto read = tokens::read_str_literal(t->text);
  if (!read) return none;
  return LitStr{*t, std::move(read->value), std::move(read->suffix), read->raw};
}

ItemMod::~ItemMod() {
  Vec<Box<ItemMod>> pending;
  const auto take = [&](Vec<Item>& list) {
    for (Item& item : list)
      if (item.mod) pending.push_back(std::move(item.mod));
  };
  take(items);
  while (!pending.empty()) {
    Box<ItemMod> last = std::move(pending.back());
    pending.pop_back();
    take(last->items);
  }  // each module dies with no module left inside it
}

}  // namespace velmor::syntax
