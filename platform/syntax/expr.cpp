// Expressions: binary operators by binding strength, prefix and postfix
// forms, and the atoms (literals, paths, struct literals, macro calls,
// parentheses, tuples, arrays, invisible groups).
//
// Left-associative chains are built in loops, so a chain as long as the
// input makes a tree as deep as the chain; Expr copies and tears such trees
// down without recursion. Everything that nests in the source (groups,
// prefix operators, right operands of `=`) goes through a nesting level.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/syntax/expr_internal.hpp"
#include "platform/syntax/grammar.hpp"

namespace velmor::syntax {

// ----- Expr: copies and teardown with an explicit stack -----

namespace {
Expr shallow_copy(const Expr& e) {
  Expr out;
  out.kind = e.kind;
  out.tokens = e.tokens;
  out.op = e.op;
  return out;
}
}  // namespace

Expr::Expr(const Expr& other) : kind(other.kind), tokens(other.tokens), op(other.op) {
  std::vector<std::pair<const Expr*, Expr*>> work;
  work.emplace_back(&other, this);
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    to->children.reserve(from->children.size());
    for (const Expr& child : from->children) to->children.push_back(shallow_copy(child));
    // `to->children` is not touched again, so these pointers stay valid.
    for (size_t i = 0; i < from->children.size(); ++i) work.emplace_back(&from->children[i], &to->children[i]);
  }
}

Expr& Expr::operator=(const Expr& other) {
  if (this != &other) {
    Expr copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Expr::~Expr() {
  if (children.empty()) return;
  std::vector<Expr> pending = std::move(children);
  while (!pending.empty()) {
    Expr last = std::move(pending.back());
    pending.pop_back();
    for (Expr& child : last.children) pending.push_back(std::move(child));
    last.children.clear();  // moved-from children: nothing left below them
  }
}

namespace detail {

namespace {

bool is_invisible_open(const Token* t) { return t && t->kind == Kind::Open && t->delimiter == Delimiter::None; }

struct BinOp {
  std::string_view text;
  Prec prec = Prec::Lowest;
  uint8_t length = 1;  // tokens
  ExprKind kind = ExprKind::Binary;
};

// The binary operator (or `as`) at the cursor, if any. Operators of several
// characters are joint punctuation: `&&` is `&` joint `&`.
std::optional<BinOp> peek_binop(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return std::nullopt;
  if (t->kind == Kind::Ident) {
    if (t->is_ident("as")) return BinOp{"as", Prec::Cast, 1, ExprKind::Cast};
    return std::nullopt;
  }
  if (t->kind != Kind::Punct) return std::nullopt;
  const bool joint = t->spacing == Spacing::Joint;
  auto second = [&](char ch) { return joint && c.peek_punct(ch, 1); };
  auto third = [&](char ch) {
    const Token* m = c.peek(1);
    return joint && m && m->kind == Kind::Punct && m->spacing == Spacing::Joint && c.peek_punct(ch, 2);
  };
  switch (t->punct()) {
    case '=':
      if (second('=')) return BinOp{"==", Prec::Compare, 2};
      if (second('>')) return std::nullopt;  // `=>`
      return BinOp{"=", Prec::Assign, 1, ExprKind::Assign};
    case '!':
      if (second('=')) return BinOp{"!=", Prec::Compare, 2};
      return std::nullopt;
    case '<':
      if (second('<')) {
        if (third('=')) return BinOp{"<<=", Prec::Assign, 3, ExprKind::Assign};
        return BinOp{"<<", Prec::Shift, 2};
      }
      if (second('=')) return BinOp{"<=", Prec::Compare, 2};
      return BinOp{"<", Prec::Compare, 1};
    case '>':
      if (second('>')) {
        if (third('=')) return BinOp{">>=", Prec::Assign, 3, ExprKind::Assign};
        return BinOp{">>", Prec::Shift, 2};
      }
      if (second('=')) return BinOp{">=", Prec::Compare, 2};
      return BinOp{">", Prec::Compare, 1};
    case '&':
      if (second('&')) return BinOp{"&&", Prec::And, 2};
      if (second('=')) return BinOp{"&=", Prec::Assign, 2, ExprKind::Assign};
      return BinOp{"&", Prec::BitAnd, 1};
    case '|':
      if (second('|')) return BinOp{"||", Prec::Or, 2};
      if (second('=')) return BinOp{"|=", Prec::Assign, 2, ExprKind::Assign};
      return BinOp{"|", Prec::BitOr, 1};
    case '^':
      if (second('=')) return BinOp{"^=", Prec::Assign, 2, ExprKind::Assign};
      return BinOp{"^", Prec::BitXor, 1};
    case '+':
      if (second('=')) return BinOp{"+=", Prec::Assign, 2, ExprKind::Assign};
      return BinOp{"+", Prec::Sum, 1};
    case '-':
      if (second('=')) return BinOp{"-=", Prec::Assign, 2, ExprKind::Assign};
      if (second('>')) return std::nullopt;  // `->`
      return BinOp{"-", Prec::Sum, 1};
    case '*':
      if (second('=')) return BinOp{"*=", Prec::Assign, 2, ExprKind::Assign};
      return BinOp{"*", Prec::Product, 1};
    case '/':
      if (second('=')) return BinOp{"/=", Prec::Assign, 2, ExprKind::Assign};
      return BinOp{"/", Prec::Product, 1};
    case '%':
      if (second('=')) return BinOp{"%=", Prec::Assign, 2, ExprKind::Assign};
      return BinOp{"%", Prec::Product, 1};
    case '.':
      if (second('.')) {
        if (third('=')) return BinOp{"..=", Prec::Range, 3, ExprKind::Range};
        if (third('.')) return BinOp{"...", Prec::Range, 3, ExprKind::Range};
        return BinOp{"..", Prec::Range, 2, ExprKind::Range};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

bool is_comparison(std::string_view op) {
  return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

Error dots3_error(const Cursor& c) {
  return Error("unexpected `...`; use `..` or `..=` for a range", c.span());
}

// The end of a range may start here (`..` itself does not start one: ranges
// do not chain).
bool can_begin_range_end(const Cursor& c, bool no_struct) {
  if (!is_invisible_open(c.peek_raw()) && peek_punct2(c, '.', '.')) return false;
  return can_begin_expr(c, no_struct);
}

// Keywords that can start an expression.
bool is_expr_keyword(std::string_view w) {
  static constexpr std::string_view words[] = {
      "true", "false", "self", "Self", "super", "crate", "if", "match", "loop", "while", "for",
      "unsafe", "async", "move", "return", "break", "continue", "const", "let"};
  for (auto k : words)
    if (w == k) return true;
  return false;
}

size_t count_digits(const std::string& text, size_t from) {
  size_t n = 0;
  while (from + n < text.size() && text[from + n] >= '0' && text[from + n] <= '9') ++n;
  return n;
}

bool is_int_suffix(std::string_view s) {
  static constexpr std::string_view suffixes[] = {"u8", "u16", "u32", "u64", "u128", "usize",
                                                  "i8", "i16", "i32", "i64", "i128", "isize"};
  for (auto k : suffixes)
    if (s == k) return true;
  return false;
}

Expr wrap(ExprKind kind, const Cursor& c, uint32_t start, Expr child, std::string op = {}) {
  Expr e = make_expr(kind, c, start);
  e.children.push_back(std::move(child));
  e.op = std::move(op);
  return e;
}

Result<Expr> parse_prefix(Cursor& c, ExprContext ctx);
Result<Expr> parse_postfix(Cursor& c, ExprContext ctx, uint32_t start);

// The type after `as`. `x as usize <= y` compares: a path type ends before
// `<=`. `x as usize < y` reads `usize<` as the start of generic arguments,
// as the compiler does; say so when that fails.
Result<Slice> parse_cast_type(Cursor& c) {
  Cursor probe = c.fork();
  eat_path_sep(probe);
  std::string last;
  while (true) {
    const Token* t = probe.peek();
    if (!t || t->kind != Kind::Ident) break;
    last = tokens::token_text(*t);
    probe.next_token();
    if (!peek_path_sep(probe) || probe.peek_punct('<', 2)) break;
    eat_path_sep(probe);
  }
  const bool path_then_lt = !last.empty() && probe.peek_punct('<');
  if (path_then_lt && peek_punct2(probe, '<', '=')) {
    Cursor bounded(c.buffer(), c.position(), probe.position(), probe.span(), c.depth());
    auto type = parse_type_no_bounds(bounded);
    if (!type.ok()) return type;
    if (!bounded.at_end()) return bounded.error("unexpected token");
    c.advance_to(bounded);
    return type;
  }
  auto type = parse_type_no_bounds(c);
  if (type.ok() || !path_then_lt) return type;
  const bool shift = peek_punct2(probe, '<', '<');
  return Error(std::string(shift ? "`<<`" : "`<`") + " is interpreted as a start of generic arguments for `" + last +
                   "`, not a " + (shift ? "shift" : "comparison"),
               probe.span());
}

// The operators after a left operand, as long as they bind at least as
// strongly as `min`.
Result<Expr> parse_binary_rest(Cursor& c, Prec min, ExprContext ctx, uint32_t start, Expr lhs) {
  bool chain_has_let = lhs.kind == ExprKind::Let;
  while (true) {
    auto op = peek_binop(c);
    if (!op || op->prec < min) break;
    if (op->text == "...") return dots3_error(c);
    if (op->prec == Prec::Compare && lhs.kind == ExprKind::Binary && is_comparison(lhs.op))
      return Error("comparison operators cannot be chained", c.span());
    if (op->prec == Prec::Range && lhs.kind == ExprKind::Range)
      return Error("range operators cannot be chained", c.span());
    if (op->text == "||" && chain_has_let)
      return Error("`||` operators are not supported in let chain conditions", c.span());
    const Span op_span = c.span();
    for (uint8_t i = 0; i < op->length; ++i) c.next_token();

    Expr node;
    switch (op->kind) {
      case ExprKind::Cast: {
        VELMOR_TRY(parse_cast_type(c));
        node = make_expr(ExprKind::Cast, c, start);
        node.children.push_back(std::move(lhs));
        break;
      }
      case ExprKind::Assign: {
        // Right-associative: the right side takes further assignments.
        auto rhs = parse_expr_prec(c, Prec::Assign, ctx.inner());
        if (!rhs.ok()) return std::move(rhs).error();
        node = make_expr(ExprKind::Assign, c, start);
        node.children.push_back(std::move(lhs));
        node.children.push_back(std::move(rhs).value());
        break;
      }
      case ExprKind::Range: {
        std::optional<Expr> end;
        if (can_begin_range_end(c, ctx.no_struct)) {
          auto rhs = parse_expr_prec(c, Prec::Or, ctx.inner());
          if (!rhs.ok()) return std::move(rhs).error();
          end = std::move(rhs).value();
        } else if (op->text == "..=") {
          return Error("inclusive range with no end", op_span);
        }
        node = make_expr(ExprKind::Range, c, start);
        node.children.push_back(std::move(lhs));
        if (end) node.children.push_back(std::move(*end));
        break;
      }
      default: {
        ExprContext rc = ctx.inner();
        // In a condition, `let` may stand on either side of `&&`.
        if (op->text == "&&" && ctx.allow_let) rc.allow_let = true;
        auto rhs = parse_expr_prec(c, static_cast<Prec>(static_cast<uint8_t>(op->prec) + 1), rc);
        if (!rhs.ok()) return std::move(rhs).error();
        if (rhs->kind == ExprKind::Let) chain_has_let = true;
        node = make_expr(ExprKind::Binary, c, start);
        node.children.push_back(std::move(lhs));
        node.children.push_back(std::move(rhs).value());
        break;
      }
    }
    node.op = std::string(op->text);
    lhs = std::move(node);
  }
  return lhs;
}

// `a, b, c` with an optional trailing comma, up to the end of `inner`.
Status parse_expr_list(Cursor& inner, std::vector<Expr>& out, std::string_view closing) {
  while (!inner.at_end()) {
    auto e = parse_expr_ctx(inner, ExprContext{});
    if (!e.ok()) return std::move(e).error();
    out.push_back(std::move(e).value());
    if (eat_punct(inner, ',')) continue;
    if (!inner.at_end()) return inner.error("expected `,` or `" + std::string(closing) + "`");
  }
  return ok_status();
}

// `.name`, `.0`, `.method::<T>(..)`, `.await`; the cursor is at the dot.
Result<Expr> parse_dot(Cursor& c, uint32_t start, Expr base) {
  c.next_token();  // '.'
  const Token* t = c.peek();
  if (!t) return c.error("expected identifier or integer");
  if (t->kind == Kind::Ident && t->is_ident("await")) {
    c.next_token();
    return wrap(ExprKind::Await, c, start, std::move(base));
  }
  if (t->kind == Kind::Ident) {
    if (!t->raw && is_keyword(t->text)) return Error("expected identifier, found keyword `" + t->text + "`", t->span);
    std::string name = tokens::token_text(*t);
    c.next_token();
    bool turbofish = false;
    if (peek_path_sep(c) && c.peek_punct('<', 2)) {
      VELMOR_TRY(parse_generic_args(c));
      turbofish = true;
    }
    if (c.peek_open(Delimiter::Parenthesis)) {
      Cursor args(c.buffer(), 0, 0, c.span());
      c.group(Delimiter::Parenthesis, args);
      std::vector<Expr> list;
      VELMOR_TRY(parse_expr_list(args, list, ")"));
      Expr call = make_expr(ExprKind::MethodCall, c, start);
      call.op = std::move(name);
      call.children.reserve(list.size() + 1);
      call.children.push_back(std::move(base));
      for (Expr& a : list) call.children.push_back(std::move(a));
      return call;
    }
    if (turbofish) return Error("field expressions cannot have generic arguments", c.span());
    return wrap(ExprKind::Field, c, start, std::move(base), std::move(name));
  }
  if (t->kind == Kind::Literal) {
    // A tuple index: `0`, or `0.1` for `.0.1`, which the lexer reads as
    // one float literal; it stands for two fields.
    const std::string text = t->text;
    const size_t first = count_digits(text, 0);
    if (first == 0) return Error("expected identifier or integer", t->span);
    if (first < text.size() && text[first] == '.') {
      const size_t second = count_digits(text, first + 1);
      if (second == 0 || first + 1 + second != text.size())
        return Error("invalid tuple index `" + text + "`", t->span);
      c.next_token();
      Expr inner = wrap(ExprKind::Field, c, start, std::move(base), text.substr(0, first));
      return wrap(ExprKind::Field, c, start, std::move(inner), text.substr(first + 1));
    }
    // An integer suffix (`.0usize`) is tolerated, as the compiler does.
    const std::string_view suffix = std::string_view(text).substr(first);
    if (!suffix.empty() && !is_int_suffix(suffix)) return Error("invalid tuple index `" + text + "`", t->span);
    c.next_token();
    return wrap(ExprKind::Field, c, start, std::move(base), text.substr(0, first));
  }
  return Error("expected identifier or integer", t->span);
}

Result<Expr> parse_postfix(Cursor& c, ExprContext ctx, uint32_t start);

// `Path { field: value, shorthand, 0: x, ..base }`; the cursor is at the
// brace.
Result<Expr> parse_struct_literal(Cursor& c, uint32_t start) {
  Cursor inner(c.buffer(), 0, 0, c.span());
  if (!c.group(Delimiter::Brace, inner)) return c.error("expected `{`");
  std::vector<Expr> values;
  while (!inner.at_end()) {
    if (inner.peek_punct('#')) VELMOR_TRY(parse_outer_attributes(inner));
    if (peek_punct2(inner, '.', '.') && !peek_dot3(inner)) {
      inner.next_token();
      inner.next_token();
      if (inner.peek_punct('=')) return inner.error("expected an expression");
      // `..` alone (destructuring assignment) or `..base`.
      if (!inner.at_end()) {
        auto base = parse_expr_ctx(inner, ExprContext{});
        if (!base.ok()) return std::move(base).error();
        values.push_back(std::move(base).value());
      }
      if (inner.peek_punct(',')) return inner.error("cannot use a comma after the base struct");
      if (!inner.at_end()) return inner.error("expected `}`");
      break;
    }
    const Token* t = inner.peek();
    const uint32_t field_start = inner.position();
    if (t && t->kind == Kind::Ident) {
      if (!t->raw && is_keyword(t->text)) return Error("expected identifier, found keyword `" + t->text + "`", t->span);
      inner.next_token();
      if (peek_colon(inner)) {
        inner.next_token();
        auto value = parse_expr_ctx(inner, ExprContext{});
        if (!value.ok()) return std::move(value).error();
        values.push_back(std::move(value).value());
      } else {
        values.push_back(make_expr(ExprKind::Path, inner, field_start));  // shorthand `a`
      }
    } else if (t && t->kind == Kind::Literal) {
      inner.next_token();
      VELMOR_TRY(expect_punct(inner, ':'));
      auto value = parse_expr_ctx(inner, ExprContext{});
      if (!value.ok()) return std::move(value).error();
      values.push_back(std::move(value).value());
    } else {
      return inner.error("expected identifier");
    }
    if (eat_punct(inner, ',')) continue;
    if (!inner.at_end()) return inner.error("expected `,` or `}`");
  }
  Expr e = make_expr(ExprKind::Struct, c, start);
  e.children = std::move(values);
  return e;
}

// `path ! (..)` ahead (with `[..]` or `{..}` as well)?
bool peek_macro_call(const Cursor& c) {
  Cursor f = c.fork();
  eat_path_sep(f);
  while (true) {
    const Token* t = f.peek();
    if (!t || t->kind != Kind::Ident) return false;
    f.next_token();
    if (!peek_path_sep(f)) break;
    const Token* after = f.peek(2);
    if (!after || after->kind != Kind::Ident) return false;
    eat_path_sep(f);
  }
  if (!f.peek_punct('!')) return false;
  const Token* g = f.peek(1);
  return g && g->kind == Kind::Open && g->delimiter != Delimiter::None;
}

// `try!(..)`: words that became keywords in the 2018 edition still name
// macros in 2015-edition code.
bool is_edition2015_macro(const Cursor& c) {
  const Token* t = c.peek();
  if (!t || t->kind != Kind::Ident || t->raw) return false;
  if (t->text != "try" && t->text != "async" && t->text != "await" && t->text != "dyn") return false;
  const Token* g = c.peek(2);
  return c.peek_punct('!', 1) && g && g->kind == Kind::Open && g->delimiter != Delimiter::None;
}

// A path, a struct literal or a macro call.
Result<Expr> parse_path_start(Cursor& c, ExprContext ctx, uint32_t start) {
  if (peek_macro_call(c)) {
    VELMOR_TRY(parse_macro_call(c));
    return make_expr(ExprKind::Macro, c, start);
  }
  VELMOR_TRY(parse_path(c, PathStyle::Expr));
  if (!ctx.no_struct && c.peek_open(Delimiter::Brace) && !is_invisible_open(c.peek_raw()))
    return parse_struct_literal(c, start);
  return make_expr(ExprKind::Path, c, start);
}

// `( )`, `(e)`, `(e,)`, `(a, b)`.
Result<Expr> parse_paren(Cursor& c, uint32_t start) {
  Cursor inner(c.buffer(), 0, 0, c.span());
  c.group(Delimiter::Parenthesis, inner);
  if (inner.at_end()) return make_expr(ExprKind::Tuple, c, start);
  auto first = parse_expr_ctx(inner, ExprContext{});
  if (!first.ok()) return std::move(first).error();
  if (inner.at_end()) return wrap(ExprKind::Paren, c, start, std::move(first).value());
  if (!eat_punct(inner, ',')) return inner.error("expected `,` or `)`");
  std::vector<Expr> items;
  items.push_back(std::move(first).value());
  VELMOR_TRY(parse_expr_list(inner, items, ")"));
  Expr e = make_expr(ExprKind::Tuple, c, start);
  e.children = std::move(items);
  return e;
}

// `[]`, `[a, b]`, `[value; count]`.
Result<Expr> parse_array(Cursor& c, uint32_t start) {
  Cursor inner(c.buffer(), 0, 0, c.span());
  c.group(Delimiter::Bracket, inner);
  if (inner.at_end()) return make_expr(ExprKind::Array, c, start);
  auto first = parse_expr_ctx(inner, ExprContext{});
  if (!first.ok()) return std::move(first).error();
  std::vector<Expr> items;
  items.push_back(std::move(first).value());
  if (eat_punct(inner, ';')) {
    auto count = parse_expr_ctx(inner, ExprContext{});
    if (!count.ok()) return std::move(count).error();
    if (!inner.at_end()) return inner.error("expected `]`");
    items.push_back(std::move(count).value());
    Expr e = make_expr(ExprKind::Repeat, c, start);
    e.children = std::move(items);
    return e;
  }
  if (!inner.at_end()) {
    if (!eat_punct(inner, ',')) return inner.error("expected `,` or `]`");
    VELMOR_TRY(parse_expr_list(inner, items, "]"));
  }
  Expr e = make_expr(ExprKind::Array, c, start);
  e.children = std::move(items);
  return e;
}

// An invisible group (a fragment captured by a declarative macro) is one
// operand: its contents parse as a whole expression.
Result<Expr> parse_invisible_group(Cursor& c, ExprContext ctx, uint32_t start) {
  Cursor inner(c.buffer(), 0, 0, c.span());
  c.group(Delimiter::None, inner);
  auto e = parse_expr_ctx(inner, ExprContext{});
  if (!e.ok()) return std::move(e).error();
  if (!inner.at_end()) return inner.error("unexpected token");
  const bool path = e->kind == ExprKind::Path;
  Expr group = wrap(ExprKind::Group, c, start, std::move(e).value());
  if (path && !ctx.no_struct && c.peek_open(Delimiter::Brace) && !is_invisible_open(c.peek_raw()))
    return parse_struct_literal(c, start);
  return group;
}

Result<Expr> parse_keyword_expr(Cursor& c, ExprContext ctx, uint32_t start, const Token& t) {
  const std::string& w = t.text;
  const ExprContext value_ctx{ctx.no_struct, false, false};
  if (w == "true" || w == "false") {
    c.next_token();
    return make_expr(ExprKind::Lit, c, start);
  }
  if (w == "if") return parse_if(c, start);
  if (w == "match") return parse_match(c, start);
  if (w == "loop" || w == "while" || w == "for") return parse_labeled_or_loop(c, start);
  if (w == "unsafe" || w == "const") {
    if (!c.peek_open(Delimiter::Brace, 1)) return c.error("expected an expression, found keyword `" + w + "`");
    c.next_token();
    VELMOR_TRY(parse_block(c));
    return make_expr(w == "unsafe" ? ExprKind::Unsafe : ExprKind::Const, c, start);
  }
  if (w == "async" || w == "move") {
    if (peek_closure(c)) return parse_closure(c, ctx, start);
    if (w == "async" &&
        (c.peek_open(Delimiter::Brace, 1) || (c.peek_ident("move", 1) && c.peek_open(Delimiter::Brace, 2)))) {
      c.next_token();
      eat_keyword(c, "move");
      VELMOR_TRY(parse_block(c));
      return make_expr(ExprKind::Async, c, start);
    }
    return c.error("expected an expression, found keyword `" + w + "`");
  }
  if (w == "return") {
    c.next_token();
    if (can_begin_expr(c, ctx.no_struct)) {
      auto value = parse_expr_ctx(c, value_ctx);
      if (!value.ok()) return std::move(value).error();
      return wrap(ExprKind::Return, c, start, std::move(value).value());
    }
    return make_expr(ExprKind::Return, c, start);
  }
  if (w == "break") {
    c.next_token();
    if (peek_lifetime(c)) VELMOR_TRY(parse_lifetime(c));
    if (can_begin_expr(c, ctx.no_struct)) {
      auto value = parse_expr_ctx(c, value_ctx);
      if (!value.ok()) return std::move(value).error();
      return wrap(ExprKind::Break, c, start, std::move(value).value());
    }
    return make_expr(ExprKind::Break, c, start);
  }
  if (w == "continue") {
    c.next_token();
    if (peek_lifetime(c)) VELMOR_TRY(parse_lifetime(c));
    return make_expr(ExprKind::Continue, c, start);
  }
  if (w == "let") {
    if (ctx.allow_let) return parse_let_expr(c, ctx, start);
    return c.error("expected an expression, found `let` statement");
  }
  return c.error("expected an expression, found keyword `" + w + "`");
}

Result<Expr> parse_primary(Cursor& c, ExprContext ctx, uint32_t start) {
  if (is_invisible_open(c.peek_raw())) return parse_invisible_group(c, ctx, start);
  const Token* t = c.peek();
  if (!t) return c.error("expected an expression");
  switch (t->kind) {
    case Kind::Literal:
      c.next_token();
      return make_expr(ExprKind::Lit, c, start);
    case Kind::Ident:
      if (!t->raw) {
        if (t->text == "_") {
          c.next_token();
          return make_expr(ExprKind::Infer, c, start);
        }
        const std::string& w = t->text;
        if (is_edition2015_macro(c)) {
          // `try!(..)` and friends of 2015-edition crates.
          c.next_token();
          c.next_token();
          c.next_tree();
          return make_expr(ExprKind::Macro, c, start);
        }
        if (w != "self" && w != "Self" && w != "super" && w != "crate" && is_keyword(w))
          return parse_keyword_expr(c, ctx, start, *t);
      }
      return parse_path_start(c, ctx, start);
    case Kind::Open:
      if (t->delimiter == Delimiter::Parenthesis) return parse_paren(c, start);
      if (t->delimiter == Delimiter::Bracket) return parse_array(c, start);
      return parse_block_expr(c, start);
    case Kind::Punct:
      switch (t->punct()) {
        case '|':
          return parse_closure(c, ctx, start);
        case '\'':
          return parse_labeled_or_loop(c, start);
        case '<':
          return parse_path_start(c, ctx, start);
        case ':':
          if (peek_path_sep(c)) return parse_path_start(c, ctx, start);
          break;
        case '.':
          if (peek_dot3(c)) return dots3_error(c);
          break;
        default:
          break;
      }
      return c.error("expected an expression");
    default:
      return c.error("expected an expression");
  }
}

// An atom and the postfix operators after it: `?`, `.field`, `.method()`,
// `.await`, calls and indexing.
Result<Expr> parse_postfix(Cursor& c, ExprContext ctx, uint32_t start) {
  auto primary = parse_primary(c, ctx, start);
  if (!primary.ok()) return primary;
  Expr e = std::move(primary).value();
  while (true) {
    const Token* t = c.peek();
    if (!t) break;
    if (t->is_punct('?')) {
      c.next_token();
      e = wrap(ExprKind::Try, c, start, std::move(e));
      continue;
    }
    if (t->is_punct('.') && !peek_punct2(c, '.', '.')) {
      auto dotted = parse_dot(c, start, std::move(e));
      if (!dotted.ok()) return dotted;
      e = std::move(dotted).value();
      continue;
    }
    // At the start of a statement, `{ .. } (x)` and `if c {} [x]` are two
    // statements: only `.` and `?` continue a block-like expression.
    if (ctx.stmt && is_block_like(e)) break;
    if (t->is_open(Delimiter::Parenthesis)) {
      Cursor args(c.buffer(), 0, 0, c.span());
      c.group(Delimiter::Parenthesis, args);
      std::vector<Expr> list;
      VELMOR_TRY(parse_expr_list(args, list, ")"));
      Expr call = make_expr(ExprKind::Call, c, start);
      call.children.reserve(list.size() + 1);
      call.children.push_back(std::move(e));
      for (Expr& a : list) call.children.push_back(std::move(a));
      e = std::move(call);
      continue;
    }
    if (t->is_open(Delimiter::Bracket)) {
      Cursor inner(c.buffer(), 0, 0, c.span());
      c.group(Delimiter::Bracket, inner);
      auto index = parse_expr_ctx(inner, ExprContext{});
      if (!index.ok()) return index;
      if (!inner.at_end()) return inner.error("expected `]`");
      Expr node = make_expr(ExprKind::Index, c, start);
      node.children.push_back(std::move(e));
      node.children.push_back(std::move(index).value());
      e = std::move(node);
      continue;
    }
    break;
  }
  return e;
}

// Outer attributes, then unary operators, then a postfix expression.
Result<Expr> parse_prefix(Cursor& c, ExprContext ctx) {
  const uint32_t start = c.position();
  if (!is_invisible_open(c.peek_raw()) && c.peek_punct('#')) VELMOR_TRY(parse_outer_attributes(c));
  if (is_invisible_open(c.peek_raw())) return parse_postfix(c, ctx, start);
  const Token* t = c.peek();
  if (t && t->kind == Kind::Punct) {
    const char p = t->punct();
    if (p == '-' || p == '!' || p == '*' || p == '&') {
      LevelGuard level(c);
      if (!level.ok()) return level.error;
      c.next_token();  // of `&&` only the first `&`: the second is the operand's
      ExprKind kind = ExprKind::Unary;
      std::string op(1, p);
      if (p == '&') {
        kind = ExprKind::Reference;
        if (c.peek_ident("raw") && (c.peek_ident("const", 1) || c.peek_ident("mut", 1))) {
          kind = ExprKind::RawRef;
          c.next_token();
          op = "&raw " + c.next_token().text;
        } else if (eat_keyword(c, "mut")) {
          op = "&mut";
        }
      }
      auto operand = parse_prefix(c, ctx.inner());
      if (!operand.ok()) return operand;
      return wrap(kind, c, start, std::move(operand).value(), std::move(op));
    }
  }
  return parse_postfix(c, ctx, start);
}

}  // namespace

Expr make_expr(ExprKind kind, const Cursor& c, uint32_t start) {
  Expr e;
  e.kind = kind;
  e.tokens = c.slice_from(start);
  return e;
}

bool can_begin_expr(const Cursor& c, bool no_struct) {
  if (is_invisible_open(c.peek_raw())) return true;
  const Token* t = c.peek();
  if (!t) return false;
  switch (t->kind) {
    case Kind::Literal:
      return true;
    case Kind::Ident:
      return t->raw || !is_keyword(t->text) || is_expr_keyword(t->text);
    case Kind::Open:
      return t->delimiter != Delimiter::Brace || !no_struct;
    case Kind::Punct:
      switch (t->punct()) {
        case '-': case '!': case '*': case '&': case '|': case '<': case '#': case '\'':
          return true;
        case '.':
          return peek_punct2(c, '.', '.');
        case ':':
          return peek_path_sep(c);
        default:
          return false;
      }
    default:
      return false;
  }
}

bool is_block_like(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Block: case ExprKind::Unsafe: case ExprKind::Const: case ExprKind::Async:
    case ExprKind::If: case ExprKind::Match: case ExprKind::Loop: case ExprKind::While:
    case ExprKind::ForLoop: case ExprKind::TryBlock:
      return true;
    case ExprKind::Macro:
      return !e.tokens.empty() && e.tokens.last().kind == Kind::Close && e.tokens.last().delimiter == Delimiter::Brace;
    case ExprKind::Group:
      return !e.children.empty() && is_block_like(e.children.front());
    default:
      return false;
  }
}

Result<Expr> parse_expr_prec(Cursor& c, Prec min, ExprContext ctx) {
  LevelGuard level(c);
  if (!level.ok()) return level.error;
  const uint32_t start = c.position();
  if (!is_invisible_open(c.peek_raw())) {
    auto op = peek_binop(c);
    if (op && op->kind == ExprKind::Range) {
      // A range without a start: `..`, `..end`, `..=end`.
      if (op->text == "...") return dots3_error(c);
      const Span op_span = c.span();
      for (uint8_t i = 0; i < op->length; ++i) c.next_token();
      Expr range = make_expr(ExprKind::Range, c, start);
      if (can_begin_range_end(c, ctx.no_struct)) {
        auto end = parse_expr_prec(c, Prec::Or, ctx.inner());
        if (!end.ok()) return end;
        range = wrap(ExprKind::Range, c, start, std::move(end).value());
      } else if (op->text == "..=") {
        return Error("inclusive range with no end", op_span);
      }
      range.op = std::string(op->text);
      auto next = peek_binop(c);
      if (next && next->kind == ExprKind::Range) return Error("range operators cannot be chained", c.span());
      return range;
    }
  }
  auto lhs = parse_prefix(c, ctx);
  if (!lhs.ok()) return lhs;
  if (ctx.stmt && is_block_like(*lhs)) return lhs;
  return parse_binary_rest(c, min, ctx, start, std::move(lhs).value());
}

Result<Expr> parse_expr_no_struct(Cursor& c) { return parse_expr_ctx(c, ExprContext{true, false, false}); }

}  // namespace detail

Result<Expr> parse_expr(Cursor& c) { return detail::parse_expr_ctx(c, detail::ExprContext{}); }

}  // namespace velmor::syntax
