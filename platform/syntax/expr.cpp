// Expressions: binary operators by binding strength, prefix and postfix
// forms, and the atoms (literals, paths, struct literals, macro calls,
// parentheses, tuples, arrays, invisible groups).
//
// Left-associative chains are built in loops, so a chain as long as the
// input makes a tree as deep as the chain; Expr copies and tears such trees
// down without recursion. Everything that nests in the source (groups,
// prefix operators, right operands of `=`) goes through a nesting level.
//
// The parsers build each node in place (`Expr& out`) and keep rare paths
// out of line, so that the frames along a recursion stay small: the nesting
// limit must be reachable on a small stack.
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/concat.hpp"
#include "platform/base/opt.hpp"
#include "platform/syntax/grammar_internal.hpp"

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
  Vec<std::pair<const Expr*, Expr*>> work;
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
  bool grandchildren = false;
  for (const Expr& child : children) grandchildren = grandchildren || !child.children.empty();
  if (!grandchildren) return;  // leaves only: their teardown does not recurse
  Vec<Expr> pending = std::move(children);
  while (!pending.empty()) {
    Expr last = std::move(pending.back());
    pending.pop_back();
    for (Expr& child : last.children) pending.push_back(std::move(child));
    last.children.clear();  // moved-from children: nothing left below them
  }
}

namespace detail {

namespace {

struct BinOp {
  std::string_view text;
  Prec prec = Prec::Lowest;
  uint8_t length = 1;  // tokens
  ExprKind kind = ExprKind::Binary;
};

// The binary operator (or `as`) at the cursor, if any. Operators of several
// characters are joint punctuation: `&&` is `&` joint `&`.
Opt<BinOp> peek_binop(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return none;
  if (t->kind == Kind::Ident) {
    if (t->is_ident("as")) return BinOp{"as", Prec::Cast, 1, ExprKind::Cast};
    return none;
  }
  if (t->kind != Kind::Punct) return none;
  const bool joint = t->spacing == Spacing::Joint;
  auto second = [&](char ch) { return joint && c.peek_punct(ch, 1); };
  auto third = [&](char ch) {
    const Token* m = c.peek(1);
    return joint && m && m->kind == Kind::Punct && m->spacing == Spacing::Joint && c.peek_punct(ch, 2);
  };
  switch (t->punct()) {
    case '=':
      if (second('=')) return BinOp{"==", Prec::Compare, 2};
      if (second('>')) return none;  // `=>`
      return BinOp{"=", Prec::Assign, 1, ExprKind::Assign};
    case '!':
      if (second('=')) return BinOp{"!=", Prec::Compare, 2};
      return none;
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
      if (second('>')) return none;  // `->`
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
      return none;
    default:
      return none;
  }
}

bool is_comparison(std::string_view op) {
  return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

VELMOR_COLD Error dots3_error(const Cursor& c) {
  return Error("unexpected `...`; use `..` or `..=` for a range", c.span());
}
VELMOR_COLD Error keyword_error(const Cursor& c, std::string_view word) {
  return c.error(concat({"expected an expression, found keyword `", word, "`"}));
}

// The end of a range may start here (`..` itself does not start one: ranges
// do not chain).
bool can_begin_range_end(const Cursor& c, bool no_struct) {
  if (!is_invisible_open(c.peek_raw()) && peek_punct2(c, '.', '.')) return false;
  return can_begin_expr(c, no_struct);
}

// Keywords that can start an expression.
bool is_expr_keyword(std::string_view w) {
  static constexpr std::string_view words[] = {"true",   "false", "self",     "Self",  "super",  "crate", "if",
                                               "match",  "loop",  "while",    "for",   "unsafe", "async", "move",
                                               "return", "break", "continue", "const", "let",    "try"};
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

// Makes `e` the one child of a new node of `kind`.
VELMOR_OUT_OF_LINE void wrap(Expr& e, ExprKind kind, const Cursor& c, uint32_t start, std::string_view op = {}) {
  Expr node;
  node.children.push_back(std::move(e));
  node.op = op;
  finish(node, kind, c, start);
  e = std::move(node);
}

// Parses an expression into a new last element of `list`.
[[gnu::always_inline]] inline Status parse_expr_onto(Cursor& c, Prec min, ExprContext ctx, Vec<Expr>& list) {
  return parse_expr_into(c, min, ctx, list.emplace_back());
}

// Makes `e` the first child of a new node in its place, which the caller
// then completes: the frames of nested calls hold no node of their own.
VELMOR_OUT_OF_LINE void begin_node(Expr& e, size_t children) {
  Expr node;
  node.children.reserve(children);
  node.children.push_back(std::move(e));
  e = std::move(node);
}

Status parse_postfix(Cursor& c, ExprContext ctx, uint32_t start, Expr& out);

// The type after `as`. `x as usize < y` reads `usize<` as the start of
// generic arguments, as the compiler does; say so when that fails.
VELMOR_OUT_OF_LINE Status parse_cast_type(Cursor& c) {
  Cursor probe = c.fork();
  auto type = parse_type_no_bounds(c);
  if (type.ok()) return ok_status();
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
  if (last.empty() || !probe.peek_punct('<')) return std::move(type).error();
  const bool shift = peek_punct2(probe, '<', '<');
  return Error(concat({shift ? "`<<`" : "`<`", " is interpreted as a start of generic arguments for `", last,
                       "`, not a ", shift ? "shift" : "comparison"}),
               probe.span());
}

// A misuse of a non-associative operator or of `||` in a let chain, before
// the operator `op` at the cursor.
VELMOR_COLD Status check_operator_chain(const Cursor& c, const BinOp& op, const Expr& lhs, bool chain_has_let) {
  if (op.text == "...") return dots3_error(c);
  if (op.prec == Prec::Compare && lhs.kind == ExprKind::Binary && is_comparison(lhs.op))
    return error_at(c.span(), "comparison operators cannot be chained");
  if (op.prec == Prec::Range && lhs.kind == ExprKind::Range)
    return error_at(c.span(), "range operators cannot be chained");
  if (op.text == "||" && chain_has_let)
    return error_at(c.span(), "`||` operators are not supported in let chain conditions");
  return ok_status();
}

bool operator_chain_suspect(const BinOp& op, const Expr& lhs, bool chain_has_let) {
  return op.text == "..." || (op.prec == Prec::Compare && lhs.kind == ExprKind::Binary) ||
         (op.prec == Prec::Range && lhs.kind == ExprKind::Range) || (chain_has_let && op.prec == Prec::Or);
}

// The binary operator read by begin_binary, and how to read its right
// operand.
struct BinaryRhs {
  BinOp op;
  bool operand = false;  // a right operand to read (not after `as`, nor `a..`)
  Prec min = Prec::Lowest;
  ExprContext ctx;
};

// When a binary operator binding at least as strongly as `min` is next:
// reads it (and the type after `as`), makes `out` the left operand of a new
// node in its place, and says how to read the right one. False in `found`
// otherwise.
VELMOR_OUT_OF_LINE Status begin_binary(Cursor& c, Prec min, ExprContext ctx, Expr& out, bool chain_has_let,
                                       BinaryRhs& rhs, bool& found) {
  const auto op = peek_binop(c);
  found = op && op->prec >= min;
  if (!found) return ok_status();
  if (operator_chain_suspect(*op, out, chain_has_let)) VELMOR_TRY(check_operator_chain(c, *op, out, chain_has_let));
  const Span op_span = c.span();
  for (uint8_t i = 0; i < op->length; ++i) c.next_token();
  rhs.op = *op;
  rhs.ctx = ctx.inner();
  begin_node(out, 2);
  switch (op->kind) {
    case ExprKind::Cast:
      return parse_cast_type(c);
    case ExprKind::Assign:
      // Right-associative: the right side takes further assignments.
      rhs.operand = true;
      rhs.min = Prec::Assign;
      return ok_status();
    case ExprKind::Range:
      if (can_begin_range_end(c, ctx.no_struct)) {
        rhs.operand = true;
        rhs.min = Prec::Or;
      } else if (op->length == 3) {
        return error_at(op_span, "inclusive range with no end");
      }
      return ok_status();
    default:
      // In a condition, `let` may stand on either side of `&&`.
      if (op->prec == Prec::And && ctx.allow_let) rhs.ctx.allow_let = true;
      rhs.operand = true;
      rhs.min = static_cast<Prec>(static_cast<uint8_t>(op->prec) + 1);
      return ok_status();
  }
}

// Completes the node begin_binary made.
VELMOR_OUT_OF_LINE void finish_binary(Cursor& c, uint32_t start, const BinaryRhs& rhs, Expr& out, bool& chain_has_let) {
  if (rhs.operand && out.children.back().kind == ExprKind::Let) chain_has_let = true;
  finish(out, rhs.op.kind, c, start);
  out.op = rhs.op.text;
}

// The operators after the left operand `out`, as long as they bind at least
// as strongly as `min`.
VELMOR_OUT_OF_LINE Status parse_binary_rest(Cursor& c, Prec min, ExprContext ctx, uint32_t start, Expr& out) {
  bool chain_has_let = out.kind == ExprKind::Let;
  while (true) {
    BinaryRhs rhs;
    bool found = false;
    VELMOR_TRY(begin_binary(c, min, ctx, out, chain_has_let, rhs, found));
    if (!found) return ok_status();
    if (rhs.operand) VELMOR_TRY(parse_expr_onto(c, rhs.min, rhs.ctx, out.children));
    finish_binary(c, start, rhs, out, chain_has_let);
  }
}

// `a, b, c` with an optional trailing comma, up to the end of `inner`.
Status parse_expr_list(Cursor& inner, Vec<Expr>& out, const char* expected) {
  while (!inner.at_end()) {
    VELMOR_TRY(parse_expr_onto(inner, Prec::Lowest, ExprContext{}, out));
    if (eat_punct(inner, ',')) continue;
    if (!inner.at_end()) return error_at(inner, expected);
  }
  return ok_status();
}

// A tuple index after the dot: `0`, or `0.1` for `.0.1`, which the lexer
// reads as one float literal; it stands for two fields.
VELMOR_OUT_OF_LINE Status parse_tuple_index(Cursor& c, uint32_t start, Expr& out) {
  const Token& t = *c.peek();
  const std::string text = t.text.str();
  const size_t first = count_digits(text, 0);
  if (first == 0) return error_at(t.span, "expected identifier or integer");
  if (first < text.size() && text[first] == '.') {
    const size_t second = count_digits(text, first + 1);
    if (second == 0 || first + 1 + second != text.size())
      return error_at(t.span, concat({"invalid tuple index `", text, "`"}));
    c.next_token();
    wrap(out, ExprKind::Field, c, start, std::string_view(text).substr(0, first));
    wrap(out, ExprKind::Field, c, start, std::string_view(text).substr(first + 1));
    return ok_status();
  }
  // An integer suffix (`.0usize`) is tolerated, as the compiler does.
  const std::string_view suffix = std::string_view(text).substr(first);
  if (!suffix.empty() && !is_int_suffix(suffix)) return error_at(t.span, concat({"invalid tuple index `", text, "`"}));
  c.next_token();
  wrap(out, ExprKind::Field, c, start, std::string_view(text).substr(0, first));
  return ok_status();
}

// `.name`, `.0`, `.await`, or the head of `.method::<T>(..)`; the cursor is
// at the dot. For a method call, `out` becomes the receiver of a MethodCall
// node named after the method, whose arguments the caller reads (`call`).
VELMOR_OUT_OF_LINE Status parse_dot(Cursor& c, uint32_t start, Expr& out, bool& call) {
  call = false;
  c.next_token();  // '.'
  const Token* t = c.peek();
  if (!t) return error_at(c, "expected identifier or integer");
  if (t->kind == Kind::Literal) return parse_tuple_index(c, start, out);
  if (t->kind != Kind::Ident) return error_at(t->span, "expected identifier or integer");
  if (t->is_ident("await")) {
    c.next_token();
    wrap(out, ExprKind::Await, c, start);
    return ok_status();
  }
  if (!t->raw && is_keyword(t->text)) return found_keyword("identifier", *t);
  const std::string name = tokens::token_text(*t);
  c.next_token();
  bool turbofish = false;
  if (peek_path_sep(c) && c.peek_punct('<', 2)) {
    VELMOR_TRY(parse_generic_args(c));
    turbofish = true;
  }
  if (c.peek_open(Delimiter::Parenthesis)) {
    begin_node(out, 2);
    out.op = name;
    call = true;
    return ok_status();
  }
  if (turbofish) return error_at(c.span(), "field expressions cannot have generic arguments");
  wrap(out, ExprKind::Field, c, start, name);
  return ok_status();
}

// What the head of a field of a struct literal leaves to read.
enum class FieldHead : uint8_t {
  Value,      // after `name:` or `0:`
  Shorthand,  // nothing: `name` alone (its node is added)
  Base,       // after `..`: the base struct
  Rest,       // nothing: `..` alone, at the end (destructuring assignment)
};

// The head of the next field: outer attributes, then `name:`, `0:`, `name`
// or `..`.
VELMOR_OUT_OF_LINE Status parse_field_head(Cursor& inner, Expr& out, FieldHead& head) {
  if (inner.peek_punct('#')) VELMOR_TRY(drop_outer_attributes(inner));
  if (peek_punct2(inner, '.', '.') && !peek_dot3(inner)) {
    inner.next_token();
    inner.next_token();
    if (inner.peek_punct('=')) return error_at(inner, "expected an expression");
    head = inner.at_end() ? FieldHead::Rest : FieldHead::Base;
    return ok_status();
  }
  const Token* t = inner.peek();
  const uint32_t field_start = inner.position();
  if (t && t->kind == Kind::Ident) {
    if (!t->raw && is_keyword(t->text)) return found_keyword("identifier", *t);
    inner.next_token();
    if (peek_colon(inner)) {
      inner.next_token();
      head = FieldHead::Value;
    } else {
      head = FieldHead::Shorthand;
      out.children.emplace_back();
      finish(out.children.back(), ExprKind::Path, inner, field_start);
    }
    return ok_status();
  }
  if (t && t->kind == Kind::Literal) {
    inner.next_token();
    head = FieldHead::Value;
    return expect_punct(inner, ':');
  }
  return error_at(inner, "expected identifier");
}

// After a field: `,`, or the end of the literal (which nothing may follow
// after a base).
VELMOR_OUT_OF_LINE Status parse_field_end(Cursor& inner, FieldHead head) {
  if (head == FieldHead::Base || head == FieldHead::Rest) {
    if (inner.peek_punct(',')) return error_at(inner, "cannot use a comma after the base struct");
    if (!inner.at_end()) return error_at(inner, "expected `}`");
    return ok_status();
  }
  if (eat_punct(inner, ',') || inner.at_end()) return ok_status();
  return error_at(inner, "expected `,` or `}`");
}

// `Path { field: value, shorthand, 0: x, ..base }`; the cursor is at the
// brace.
VELMOR_OUT_OF_LINE Status parse_struct_literal(Cursor& c, uint32_t start, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  Cursor inner;
  if (!c.group(Delimiter::Brace, inner)) return error_at(c, "expected `{`");
  out.children.clear();
  while (!inner.at_end()) {
    FieldHead head = FieldHead::Value;
    VELMOR_TRY(parse_field_head(inner, out, head));
    if (head == FieldHead::Value || head == FieldHead::Base)
      VELMOR_TRY(parse_expr_onto(inner, Prec::Lowest, ExprContext{}, out.children));
    VELMOR_TRY(parse_field_end(inner, head));
    if (head == FieldHead::Base || head == FieldHead::Rest) break;
  }
  finish(out, ExprKind::Struct, c, start);
  return ok_status();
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

bool peek_struct_brace(const Cursor& c, ExprContext ctx) {
  return !ctx.no_struct && c.peek_open(Delimiter::Brace) && !is_invisible_open(c.peek_raw());
}

// A path, a struct literal or a macro call.
VELMOR_OUT_OF_LINE Status parse_path_start(Cursor& c, ExprContext ctx, uint32_t start, Expr& out) {
  if (peek_macro_path(c)) {
    VELMOR_TRY(parse_macro_call(c));
    finish(out, ExprKind::Macro, c, start);
    return ok_status();
  }
  VELMOR_TRY(parse_path(c, PathStyle::Expr));
  if (peek_struct_brace(c, ctx)) return parse_struct_literal(c, start, out);
  finish(out, ExprKind::Path, c, start);
  return ok_status();
}

// `( )`, `(e)`, `(e,)`, `(a, b)`: a level of its own, as its frames are
// bulky.
Status parse_paren(Cursor& c, uint32_t start, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  Cursor inner;
  c.group(Delimiter::Parenthesis, inner);
  if (!inner.at_end()) {
    VELMOR_TRY(parse_expr_onto(inner, Prec::Lowest, ExprContext{}, out.children));
    if (inner.at_end()) {
      finish(out, ExprKind::Paren, c, start);
      return ok_status();
    }
    if (!eat_punct(inner, ',')) return error_at(inner, "expected `,` or `)`");
    VELMOR_TRY(parse_expr_list(inner, out.children, "expected `,` or `)`"));
  }
  finish(out, ExprKind::Tuple, c, start);
  return ok_status();
}

// `[]`, `[a, b]`, `[value; count]`: a level of its own, as for parentheses.
Status parse_array(Cursor& c, uint32_t start, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  Cursor inner;
  c.group(Delimiter::Bracket, inner);
  ExprKind kind = ExprKind::Array;
  if (!inner.at_end()) {
    VELMOR_TRY(parse_expr_onto(inner, Prec::Lowest, ExprContext{}, out.children));
    if (eat_punct(inner, ';')) {
      kind = ExprKind::Repeat;
      VELMOR_TRY(parse_expr_onto(inner, Prec::Lowest, ExprContext{}, out.children));
      if (!inner.at_end()) return error_at(inner, "expected `]`");
    } else if (!inner.at_end()) {
      if (!eat_punct(inner, ',')) return error_at(inner, "expected `,` or `]`");
      VELMOR_TRY(parse_expr_list(inner, out.children, "expected `,` or `]`"));
    }
  }
  finish(out, kind, c, start);
  return ok_status();
}

// An invisible group (a fragment captured by a declarative macro) is one
// operand: its contents parse as a whole expression.
VELMOR_OUT_OF_LINE Status parse_invisible_group(Cursor& c, ExprContext ctx, uint32_t start, Expr& out) {
  Cursor inner;
  enter_invisible(c, inner);
  VELMOR_TRY(parse_expr_onto(inner, Prec::Lowest, ExprContext{}, out.children));
  if (!inner.at_end()) return error_at(inner, "unexpected token");
  const bool path = out.children.back().kind == ExprKind::Path;
  if (path && peek_struct_brace(c, ctx)) return parse_struct_literal(c, start, out);  // `$path { .. }`
  finish(out, ExprKind::Group, c, start);
  return ok_status();
}

// `return`, `break` and `continue`, with their labels and values.
VELMOR_OUT_OF_LINE Status parse_jump(Cursor& c, ExprContext ctx, uint32_t start, Expr& out, ExprKind kind) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  c.next_token();
  if (kind != ExprKind::Return && peek_lifetime(c)) VELMOR_TRY(parse_lifetime(c));
  if (kind != ExprKind::Continue && can_begin_expr(c, ctx.no_struct))
    VELMOR_TRY(parse_expr_onto(c, Prec::Lowest, ExprContext{ctx.no_struct, false, false}, out.children));
  finish(out, kind, c, start);
  return ok_status();
}

// `unsafe {}`, `const {}`, `async {}`, `async move {}`, `try {}`.
VELMOR_OUT_OF_LINE Status parse_keyword_block(Cursor& c, uint32_t start, Expr& out, ExprKind kind) {
  c.next_token();
  eat_keyword(c, "move");
  VELMOR_TRY(parse_block(c));
  finish(out, kind, c, start);
  return ok_status();
}

// What the expression at the position starts with.
enum class Primary : uint8_t {
  Group,     // an invisible group
  Literal,   // a literal, `true`, `false`
  Infer,     // `_`
  OldMacro,  // `try!(..)` and friends of 2015-edition crates
  Path,      // a path, a struct literal or a macro call
  Paren,
  Array,
  Block,
  Closure,
  Loop,  // `loop`, `while`, `for`, a labeled loop or block
  If,
  Match,
  Return,
  Break,
  Continue,
  UnsafeBlock,
  ConstBlock,
  AsyncBlock,
  TryBlock,
  Let,
  Error,
};

VELMOR_OUT_OF_LINE Primary primary_at(const Cursor& c, ExprContext ctx) {
  if (is_invisible_open(c.peek_raw())) return Primary::Group;
  const Token* t = c.peek();
  if (!t) return Primary::Error;
  switch (t->kind) {
    case Kind::Literal:
      return Primary::Literal;
    case Kind::Ident: {
      if (t->raw) return Primary::Path;
      const tokens::Text& w = t->text;
      if (w == "_") return Primary::Infer;
      if (is_edition2015_macro(c)) return Primary::OldMacro;
      if (w == "self" || w == "Self" || w == "super" || w == "crate" || !is_keyword(w)) return Primary::Path;
      if (w == "true" || w == "false") return Primary::Literal;
      if (w == "if") return Primary::If;
      if (w == "match") return Primary::Match;
      if (w == "loop" || w == "while" || w == "for") return Primary::Loop;
      if (w == "return") return Primary::Return;
      if (w == "break") return Primary::Break;
      if (w == "continue") return Primary::Continue;
      if (w == "unsafe" || w == "const") {
        if (!c.peek_open(Delimiter::Brace, 1)) return Primary::Error;
        return w == "unsafe" ? Primary::UnsafeBlock : Primary::ConstBlock;
      }
      if (w == "async" || w == "move") {
        if (peek_closure(c)) return Primary::Closure;
        if (w == "async" &&
            (c.peek_open(Delimiter::Brace, 1) || (c.peek_ident("move", 1) && c.peek_open(Delimiter::Brace, 2))))
          return Primary::AsyncBlock;
        return Primary::Error;
      }
      if (w == "try" && c.peek_open(Delimiter::Brace, 1)) return Primary::TryBlock;
      if (w == "let" && ctx.allow_let) return Primary::Let;
      return Primary::Error;
    }
    case Kind::Open:
      if (t->delimiter == Delimiter::Parenthesis) return Primary::Paren;
      if (t->delimiter == Delimiter::Bracket) return Primary::Array;
      return Primary::Block;
    case Kind::Punct:
      switch (t->punct()) {
        case '|':
          return Primary::Closure;
        case '\'':
          return Primary::Loop;
        case '<':
          return Primary::Path;
        case ':':
          return peek_path_sep(c) ? Primary::Path : Primary::Error;
        default:
          return Primary::Error;
      }
    default:
      return Primary::Error;
  }
}

// The error of an expression that cannot start here.
VELMOR_COLD Status primary_error(const Cursor& c) {
  const Token* t = c.peek();
  if (t && t->kind == Kind::Ident && !t->raw) {
    if (t->text == "let") return error_at(c, "expected an expression, found `let` statement");
    return keyword_error(c, t->text);
  }
  if (peek_dot3(c)) return dots3_error(c);
  return error_at(c, "expected an expression");
}

// An expression of one token, or an old macro call.
VELMOR_OUT_OF_LINE Status parse_token_atom(Cursor& c, uint32_t start, Expr& out, Primary what) {
  if (what == Primary::OldMacro) {
    c.next_token();
    c.next_token();
    c.next_tree();
    finish(out, ExprKind::Macro, c, start);
    return ok_status();
  }
  c.next_token();
  finish(out, what == Primary::Infer ? ExprKind::Infer : ExprKind::Lit, c, start);
  return ok_status();
}

// The operand of the postfix operators. (Only a dispatch: every
// expression nests through here.)
Status parse_primary(Cursor& c, ExprContext ctx, uint32_t start, Expr& out) {
  const Primary what = primary_at(c, ctx);
  switch (what) {
    case Primary::Group:
      return parse_invisible_group(c, ctx, start, out);
    case Primary::Literal:
    case Primary::Infer:
    case Primary::OldMacro:
      return parse_token_atom(c, start, out, what);
    case Primary::Path:
      return parse_path_start(c, ctx, start, out);
    case Primary::Paren:
      return parse_paren(c, start, out);
    case Primary::Array:
      return parse_array(c, start, out);
    case Primary::Block:
      return parse_block_expr(c, start, out);
    case Primary::Closure:
      return parse_closure(c, ctx, start, out);
    case Primary::Loop:
      return parse_labeled_or_loop(c, start, out);
    case Primary::If:
      return parse_if(c, start, out);
    case Primary::Match:
      return parse_match(c, start, out);
    case Primary::Return:
      return parse_jump(c, ctx, start, out, ExprKind::Return);
    case Primary::Break:
      return parse_jump(c, ctx, start, out, ExprKind::Break);
    case Primary::Continue:
      return parse_jump(c, ctx, start, out, ExprKind::Continue);
    case Primary::UnsafeBlock:
      return parse_keyword_block(c, start, out, ExprKind::Unsafe);
    case Primary::ConstBlock:
      return parse_keyword_block(c, start, out, ExprKind::Const);
    case Primary::AsyncBlock:
      return parse_keyword_block(c, start, out, ExprKind::Async);
    case Primary::TryBlock:
      return parse_keyword_block(c, start, out, ExprKind::TryBlock);
    case Primary::Let:
      return parse_let_expr(c, ctx, start, out);
    case Primary::Error:
      break;
  }
  return primary_error(c);
}

// The postfix operator next after `out`, if any.
enum class Postfix : uint8_t { None, Try, Dot, Call, Index };

VELMOR_OUT_OF_LINE Postfix postfix_at(const Cursor& c, ExprContext ctx, const Expr& out) {
  const Token* t = c.peek();
  if (!t) return Postfix::None;
  if (t->is_punct('?')) return Postfix::Try;
  if (t->is_punct('.') && !peek_punct2(c, '.', '.')) return Postfix::Dot;
  // At the start of a statement, `{ .. } (x)` and `if c {} [x]` are two
  // statements: only `.` and `?` continue a block-like expression.
  if (ctx.stmt && is_block_like(out)) return Postfix::None;
  if (t->is_open(Delimiter::Parenthesis)) return Postfix::Call;
  if (t->is_open(Delimiter::Bracket)) return Postfix::Index;
  return Postfix::None;
}

// `?`, `.field`, `.await` after `out`, which becomes their operand; or the
// head of a call, a method call or an index (`call`), whose arguments the
// caller reads.
VELMOR_OUT_OF_LINE Status parse_postfix_head(Cursor& c, uint32_t start, Expr& out, Postfix op, bool& call) {
  call = false;
  switch (op) {
    case Postfix::Try:
      c.next_token();
      wrap(out, ExprKind::Try, c, start);
      return ok_status();
    case Postfix::Dot:
      return parse_dot(c, start, out, call);
    case Postfix::Call:
    case Postfix::Index:
      begin_node(out, 2);
      call = true;
      return ok_status();
    case Postfix::None:
      break;
  }
  return ok_status();
}

// An atom and the postfix operators after it: `?`, `.field`, `.method()`,
// `.await`, calls and indexing. The arguments of calls and the index are
// read here, so that a nest of calls takes two frames a level.
Status parse_postfix(Cursor& c, ExprContext ctx, uint32_t start, Expr& out) {
  VELMOR_TRY(parse_primary(c, ctx, start, out));
  for (Postfix op = postfix_at(c, ctx, out); op != Postfix::None; op = postfix_at(c, ctx, out)) {
    bool call = false;
    VELMOR_TRY(parse_postfix_head(c, start, out, op, call));
    if (!call) continue;
    const bool index = op == Postfix::Index;
    Cursor args;
    c.group(index ? Delimiter::Bracket : Delimiter::Parenthesis, args);
    while (!args.at_end()) {
      VELMOR_TRY(parse_expr_onto(args, Prec::Lowest, ExprContext{}, out.children));
      if (index ? !args.at_end() : !eat_punct(args, ',') && !args.at_end())
        return error_at(args, index ? "expected `]`" : "expected `,` or `)`");
    }
    if (index && out.children.size() < 2) return error_at(args, "expected an expression");
    finish(out, index ? ExprKind::Index : op == Postfix::Dot ? ExprKind::MethodCall : ExprKind::Call, c, start);
  }
  return ok_status();
}

bool is_prefix_operator(const Token* t) {
  if (!t || t->kind != Kind::Punct) return false;
  const char p = t->punct();
  return p == '-' || p == '!' || p == '*' || p == '&';
}

// A prefix operator read, to be applied once its operand is.
struct Prefix {
  ExprKind kind;
  std::string_view op;
  uint32_t start;
};

// The prefix operators at the position (`- - x`, `&&x`, `&mut x`) and the
// outer attributes of their operands, up to the operand, which starts at
// `operand`.
VELMOR_OUT_OF_LINE Status read_prefixes(Cursor& c, uint32_t start, Vec<Prefix>& prefixes, uint32_t& operand) {
  uint32_t at = start;
  while (true) {
    const char p = c.next_token().punct();  // of `&&` only the first `&`: the second is the operand's
    Prefix prefix{ExprKind::Unary, p == '-' ? "-" : p == '!' ? "!" : p == '*' ? "*" : "&", at};
    if (p == '&') {
      prefix.kind = ExprKind::Reference;
      if (c.peek_ident("raw") && (c.peek_ident("const", 1) || c.peek_ident("mut", 1))) {
        prefix.kind = ExprKind::RawRef;
        c.next_token();
        prefix.op = c.next_token().text == "const" ? "&raw const" : "&raw mut";
      } else if (eat_keyword(c, "mut")) {
        prefix.op = "&mut";
      }
    }
    prefixes.push_back(prefix);
    // The operand: outer attributes, then maybe another prefix operator.
    at = c.position();
    if (is_invisible_open(c.peek_raw())) break;
    if (c.peek_punct('#')) {
      VELMOR_TRY(drop_outer_attributes(c));
      if (is_invisible_open(c.peek_raw())) break;
    }
    if (!is_prefix_operator(c.peek())) break;
  }
  operand = at;
  return ok_status();
}

// Makes the prefix operators read the nodes around their operand `out`,
// from the inside out.
VELMOR_OUT_OF_LINE void apply_prefixes(const Cursor& c, const Vec<Prefix>& prefixes, Expr& out) {
  for (size_t i = prefixes.size(); i-- > 0;) wrap(out, prefixes[i].kind, c, prefixes[i].start, prefixes[i].op);
}

// Prefix operators and their operand. A chain of them (`- - x`, `&&&x`) is
// read in a loop and the nodes made from the inside out; it takes a level
// of its own, as its frames are bulky.
VELMOR_OUT_OF_LINE Status parse_unary(Cursor& c, ExprContext ctx, uint32_t start, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  Vec<Prefix> prefixes;
  uint32_t operand = start;
  VELMOR_TRY(read_prefixes(c, start, prefixes, operand));
  VELMOR_TRY(parse_postfix(c, ctx.inner(), operand, out));
  apply_prefixes(c, prefixes, out);
  return ok_status();
}

// How an operand starts.
enum class Operand : uint8_t { Postfix, Unary, Range };

// Whether a range without a start (`..end`) comes next, or prefix operators
// or a postfix expression after outer attributes (dropped).
VELMOR_OUT_OF_LINE Status parse_operand_head(Cursor& c, Operand& operand) {
  operand = Operand::Postfix;
  if (is_invisible_open(c.peek_raw())) return ok_status();
  if (c.peek_punct('.')) {
    const auto op = peek_binop(c);
    if (op && op->kind == ExprKind::Range) operand = Operand::Range;
    return ok_status();
  }
  if (c.peek_punct('#')) {
    VELMOR_TRY(drop_outer_attributes(c));
    if (is_invisible_open(c.peek_raw())) return ok_status();
  }
  if (is_prefix_operator(c.peek())) operand = Operand::Unary;
  return ok_status();
}

// A range without a start: `..`, `..end`, `..=end`.
VELMOR_OUT_OF_LINE Status parse_prefix_range(Cursor& c, ExprContext ctx, Expr& out) {
  const BinOp op = *peek_binop(c);
  if (op.text == "...") return dots3_error(c);
  const uint32_t start = c.position();
  const Span op_span = c.span();
  for (uint8_t i = 0; i < op.length; ++i) c.next_token();
  if (can_begin_range_end(c, ctx.no_struct)) {
    VELMOR_TRY(parse_expr_onto(c, Prec::Or, ctx.inner(), out.children));
  } else if (op.length == 3) {
    return error_at(op_span, "inclusive range with no end");
  }
  finish(out, ExprKind::Range, c, start);
  out.op = op.text;
  const auto next = peek_binop(c);
  if (next && next->kind == ExprKind::Range) return error_at(c.span(), "range operators cannot be chained");
  return ok_status();
}

}  // namespace

VELMOR_OUT_OF_LINE bool peek_binary_operator(const Cursor& c) { return peek_binop(c).has_value(); }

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
        case '-':
        case '!':
        case '*':
        case '&':
        case '|':
        case '<':
        case '#':
        case '\'':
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

bool is_block_like(const Expr& expr) {
  // Groups in groups: what they hold counts.
  const Expr* inner = &expr;
  while (inner->kind == ExprKind::Group) {
    if (inner->children.empty()) return false;
    inner = &inner->children.front();
  }
  const Expr& e = *inner;
  switch (e.kind) {
    case ExprKind::Block:
    case ExprKind::Unsafe:
    case ExprKind::Const:
    case ExprKind::Async:
    case ExprKind::If:
    case ExprKind::Match:
    case ExprKind::Loop:
    case ExprKind::While:
    case ExprKind::ForLoop:
    case ExprKind::TryBlock:
      return true;
    case ExprKind::Macro:
      return !e.tokens.empty() && e.tokens.last().kind == Kind::Close && e.tokens.last().delimiter == Delimiter::Brace;
    default:
      return false;
  }
}

Status parse_expr_into(Cursor& c, Prec min, ExprContext ctx, Expr& out) {
  LevelGuard level(c, Nest::Expressions);
  if (!level.ok()) return level.error();
  // Outer attributes, then prefix operators, then a postfix expression; or
  // a range without a start.
  const uint32_t start = c.position();
  Operand operand = Operand::Postfix;
  VELMOR_TRY(parse_operand_head(c, operand));
  if (operand == Operand::Range) return parse_prefix_range(c, ctx, out);
  VELMOR_TRY(operand == Operand::Unary ? parse_unary(c, ctx, start, out) : parse_postfix(c, ctx, start, out));
  if (ctx.stmt && is_block_like(out)) return ok_status();
  if (!peek_binary_operator(c)) return ok_status();
  return parse_binary_rest(c, min, ctx, start, out);
}

Result<Expr> parse_expr_ctx(Cursor& c, ExprContext ctx) {
  Expr e;
  VELMOR_TRY(parse_expr_into(c, Prec::Lowest, ctx, e));
  return e;
}

Result<Expr> parse_expr_no_struct(Cursor& c) { return parse_expr_ctx(c, ExprContext{true, false, false}); }

}  // namespace detail

Result<Expr> parse_expr(Cursor& c) { return detail::parse_expr_ctx(c, detail::ExprContext{}); }

}  // namespace velmor::syntax
