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

bool Expr::is_lit_str() const {
  const Token* t = single_literal(*this);
  return t && tokens::literal_kind(t->text) == tokens::LiteralKind::Str && tokens::read_str_literal(t->text);
}

LitStr Expr::lit_str() const {
  LitStr lit;
  const Token* t = single_literal(*this);
  if (!t) return lit;
  lit.token = *t;
  if (auto read = tokens::read_str_literal(t->text)) {
    lit.value = std::move(read->value);
    lit.suffix = std::move(read->suffix);
    lit.raw = read->raw;
  }
  return lit;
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
