#include "tools/velmor-expand/layout.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::expand_tool {
namespace {

using tokens::Delimiter;
using tokens::Kind;
using tokens::Spacing;
using tokens::Token;

// The lines of one stream, made by one walk over its visible tokens (the
// invisible delimiters and the Run tokens flattened away). Each token is
// printed after a separator: nothing (the previous token is joint
// punctuation, which lexes back joint only if nothing comes between), a
// line break, a space, or no space where one is not needed and the two
// tokens cannot run together (`a.b`, but `x.0 .1`, `r #x` and `= -` keep
// theirs).
class LineLayout {
 public:
  explicit LineLayout(const tokens::TokenStream& stream) {
    for (const Token& t : stream.tokens) {
      if (t.kind != Kind::Run) {
        add(t);
        continue;
      }
      for (const Token& r : *t.run) add(r);
    }
    // A group left open (no stream the tool makes has one) reaches the end.
    for (uint32_t open : open_) partner_[open] = static_cast<uint32_t>(tokens_.size());
  }

  std::string text();

 private:
  // Lines are indented for at most this many levels of braces, so that the
  // text stays linear in the stream however deep the groups nest.
  static constexpr size_t max_indent_levels = 32;
  // rustfmt's width of a line.
  static constexpr size_t max_width = 100;

  // What a punctuation character does where it stands, as far as spacing
  // goes.
  enum class Role : uint8_t {
    Plain,         // an operator or a separator
    Unary,         // `&x`, `*x`, `-x`, `!x`, and each character of `&&x`
    Bang,          // `name!`, `#!`
    GenericOpen,   // `Vec<`, `impl<`, `::<`, `<T as X>`
    GenericClose,  //
    Arrow,         // the `>` of `->` and `=>`
    PipeOpen,      // the `|` before a closure's parameters
    PipeEmpty,     // the first `|` of a closure's `||`
    PipeClose,     //
    PathSepStart,  // the first `:` of `::`
    PathSepEnd,    //
  };

  // A group being laid out (the file is the outermost).
  struct Frame {
    uint32_t close;               // index of the group's Close
    bool lines = false;           // one item, statement, field or arm per line
    bool inline_only = false;     // an attribute's brackets: every group inside stays on the line
    bool attribute_line = false;  // an attribute on a line of its own: a line break after it
    uint32_t angles = 0;          // generic `<` not yet closed at this level
    bool closure_params = false;  // between a closure's `|`s
    bool where_clause = false;    // in a `where` clause at this level
    // The method chain of the statement at this level: whether its width
    // has been looked at, and whether it was too wide for a line (then it
    // takes a line per call, one level further in).
    bool chain_checked = false;
    bool chain_broken = false;
    bool spaced = false;  // a block or a struct literal kept on the line: `{ a }`
    // Lines: whether the next token starts a statement, and whether the
    // statement is a block-like expression (`if`, `match`, `loop`, a block,
    // ...), which ends with its block: `if a {} *b = 1;` is two statements.
    bool statement_start = true;
    bool block_statement = false;
  };

  enum class Sep : uint8_t { None, Glue, Space, Line };

  const Token& at(size_t i) const { return *tokens_[i]; }
  const Token* next(size_t i) const { return i + 1 < tokens_.size() ? tokens_[i + 1] : nullptr; }

  void add(const Token& t) {
    if (t.kind == Kind::Rest) return;  // the host's trees: never in a stream the tool prints
    const bool delimiter = t.kind == Kind::Open || t.kind == Kind::Close;
    if (delimiter && t.delimiter == Delimiter::None) return;
    const auto index = static_cast<uint32_t>(tokens_.size());
    tokens_.push_back(&t);
    partner_.push_back(index);
    if (t.kind == Kind::Open) {
      open_.push_back(index);
    } else if (t.kind == Kind::Close && !open_.empty()) {
      partner_[index] = open_.back();
      partner_[open_.back()] = index;
      open_.pop_back();
    }
  }

  static bool is_ident(const Token& t, std::string_view name) {
    return t.kind == Kind::Ident && !t.raw && t.text == name;
  }
  static bool is_keyword(const Token& t) { return t.kind == Kind::Ident && !t.raw && syntax::is_keyword(t.text); }
  // A keyword that stands for a path segment or a value, not before an
  // operand.
  static bool is_word_keyword(const Token& t) {
    return is_ident(t, "self") || is_ident(t, "Self") || is_ident(t, "super") || is_ident(t, "crate") ||
           is_ident(t, "true") || is_ident(t, "false");
  }
  // A name a path, a call or an index can follow directly.
  static bool is_path_word(const Token& t) { return t.kind == Kind::Ident && (!is_keyword(t) || is_word_keyword(t)); }
  static bool is_camel_case(const Token& t) {
    if (t.kind != Kind::Ident || t.text.empty() || t.text[0] < 'A' || t.text[0] > 'Z') return false;
    return std::any_of(t.text.begin(), t.text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  }

  // Whether the token at `i` stands where an operand starts (so that `&`,
  // `*`, `-`, `!` are prefix operators there, and `|` opens a closure).
  bool operand_starts(size_t i, bool line_start, Role previous) const {
    if (i == 0 || line_start) return true;
    const Token& a = at(i - 1);
    switch (a.kind) {
      case Kind::Open:
        return true;
      case Kind::Punct:
        return previous != Role::GenericClose && !a.is_punct('?');
      case Kind::Ident:
        return is_keyword(a) && !is_word_keyword(a);
      default:
        return false;
    }
  }

  // Whether the `<` at `i` opens generic arguments or parameters rather
  // than comparing.
  bool opens_generics(size_t i, bool line_start, Role previous) const {
    if (previous == Role::PathSepEnd) return true;
    const Token* c = next(i);
    if (c && c->is_punct('\'')) return true;                   // a lifetime
    if (operand_starts(i, line_start, previous)) return true;  // `<T as Trait>::f`
    const Token& a = at(i - 1);
    if (a.kind != Kind::Ident) return false;
    if (is_ident(a, "impl") || is_ident(a, "Self") || is_camel_case(a)) return true;
    if (i < 2) return false;
    const Token& before = at(i - 2);
    return is_ident(before, "fn") || is_ident(before, "struct") || is_ident(before, "enum") ||
           is_ident(before, "trait") || is_ident(before, "type") || is_ident(before, "union");
  }

  // The role of the punctuation at `i`; counts the generics and closures
  // of `frame`.
  Role classify(size_t i, bool line_start, Role previous, Frame& frame) const {
    const Token& b = at(i);
    const Token* a = i > 0 ? &at(i - 1) : nullptr;
    const Token* c = next(i);
    const bool after_joint = a && a->kind == Kind::Punct && a->spacing == Spacing::Joint;
    // `&=`, `*=`, `-=`, `!=`, `|=`, `<=`, `->`: one operator, with `=` or `>`.
    const bool compound = b.spacing == Spacing::Joint && c &&
                          (c->is_punct('=') || (b.is_punct('-') && c->is_punct('>')));
    switch (b.punct()) {
      case ':':
        if (after_joint && previous == Role::PathSepStart) return Role::PathSepEnd;
        if (b.spacing == Spacing::Joint && c && c->is_punct(':')) return Role::PathSepStart;
        return Role::Plain;
      case '>':
        if (after_joint && (a->is_punct('-') || a->is_punct('='))) return Role::Arrow;
        if (frame.angles > 0) {
          --frame.angles;
          return Role::GenericClose;
        }
        return Role::Plain;
      case '<':
        if (compound || (b.spacing == Spacing::Joint && c && c->is_punct('<'))) return Role::Plain;  // `<=`, `<<`
        if (after_joint && previous != Role::PathSepEnd) return Role::Plain;
        if (!opens_generics(i, line_start, previous)) return Role::Plain;
        ++frame.angles;
        return Role::GenericOpen;
      case '|':
        if (after_joint && a->is_punct('|')) return previous == Role::PipeEmpty ? Role::PipeClose : Role::Plain;
        if (frame.closure_params) {
          frame.closure_params = false;
          return Role::PipeClose;
        }
        if (compound || !operand_starts(i, line_start, previous)) return Role::Plain;
        if (b.spacing == Spacing::Joint && c && c->is_punct('|')) return Role::PipeEmpty;
        frame.closure_params = true;
        return Role::PipeOpen;
      case '!':
        if (compound) return Role::Plain;
        if (!line_start && a && (a->is_punct('#') || is_path_word(*a))) return Role::Bang;
        [[fallthrough]];
      case '&':
      case '*':
      case '-':
      case '@':  // `(@inner $x:tt)` in a macro's rules
        if (compound) return Role::Plain;
        // Each character of `&&x` is a prefix; the second `&` of `a && b` is not.
        if (after_joint && a->punct() == b.punct()) return previous == Role::Unary ? Role::Unary : Role::Plain;
        return operand_starts(i, line_start, previous) ? Role::Unary : Role::Plain;
      default:
        return Role::Plain;
    }
  }

  // Whether a token at `i`, after a block laid out on lines, starts the
  // next statement or item (rather than going on with an expression:
  // `} else`, `}.await`, `} + 1`).
  bool starts_line_after_block(size_t i) const {
    const Token& b = at(i);
    switch (b.kind) {
      case Kind::Ident:
        return !is_ident(b, "else") && !is_ident(b, "as") && !is_ident(b, "in");  // `for S { a } in v`
      case Kind::Literal:
      case Kind::Open:
        return true;
      case Kind::Punct: {
        const Token* c = next(i);
        return b.is_punct('#') || b.is_punct('\'') || b.is_punct('$') ||
               (b.is_punct(':') && b.spacing == Spacing::Joint && c && c->is_punct(':'));
      }
      default:
        return false;
    }
  }

  // A prefix operator, a closure or a qualified path may start an operand.
  static bool starts_an_operand(const Token& b) {
    return b.is_punct('*') || b.is_punct('-') || b.is_punct('!') || b.is_punct('&') || b.is_punct('|') ||
           b.is_punct('<');
  }

  // The space rustfmt puts between the tokens at `i - 1` and `i` on a line.
  Sep spacing(size_t i, Role ra, Role rb) const {
    const Token& a = at(i - 1);
    const Token& b = at(i);
    if (b.kind == Kind::Close || b.is_punct(',') || b.is_punct(';')) return Sep::Glue;
    if (a.kind == Kind::Open || a.is_punct('$')) return Sep::Glue;
    // In a macro's rules: `$x:expr`, `$(..)*`, `$(..)+`.
    if (i >= 3 && at(i - 2).kind == Kind::Ident && at(i - 3).is_punct('$') && a.is_punct(':')) return Sep::Glue;
    if ((b.is_punct('*') || b.is_punct('+')) && a.kind == Kind::Close && a.delimiter == Delimiter::Parenthesis &&
        partner_[i - 1] > 0 && at(partner_[i - 1] - 1).is_punct('$'))
      return Sep::Glue;
    // `a..=b`
    if (i >= 2 && a.is_punct('=') && at(i - 2).is_punct('.') && at(i - 2).spacing == Spacing::Joint) return Sep::Glue;
    if (ra == Role::Unary || ra == Role::GenericOpen || ra == Role::PipeOpen || ra == Role::PathSepEnd)
      return Sep::Glue;
    if (b.is_open(Delimiter::Brace)) return Sep::Space;
    if (a.is_punct('.') || b.is_punct('.')) return Sep::Glue;
    if (rb == Role::PathSepStart) return is_path_word(a) || ra == Role::GenericClose ? Sep::Glue : Sep::Space;
    if (b.is_punct(':')) return Sep::Glue;
    const bool after_operand = a.kind == Kind::Ident || a.kind == Kind::Literal || a.kind == Kind::Close;
    if (b.is_punct('?')) return after_operand || ra == Role::GenericClose ? Sep::Glue : Sep::Space;
    if (b.is_open(Delimiter::Parenthesis)) {
      const bool call = is_path_word(a) || is_ident(a, "fn") || is_ident(a, "pub") || a.kind == Kind::Close;
      return call || ra == Role::GenericClose || ra == Role::Bang ? Sep::Glue : Sep::Space;
    }
    if (b.is_open(Delimiter::Bracket)) {
      const bool index = is_path_word(a) || a.kind == Kind::Close || a.is_punct('#');
      return index || ra == Role::Bang ? Sep::Glue : Sep::Space;
    }
    if (rb == Role::Bang || rb == Role::GenericClose || rb == Role::PipeClose) return Sep::Glue;
    if (rb == Role::GenericOpen) return a.kind == Kind::Ident ? Sep::Glue : Sep::Space;
    return Sep::Space;
  }

  // Whether the tokens at `i - 1` and `i` lex back as they are with
  // nothing between them (the first is not joint punctuation).
  bool can_touch(size_t i) const {
    const Token& a = at(i - 1);
    const Token& b = at(i);
    // A literal may be a negative number made by a macro: `-1`.
    const bool b_operator = b.kind == Kind::Punct || (b.kind == Kind::Literal && b.text[0] == '-');
    switch (a.kind) {
      case Kind::Punct:
        // Alone before an operator character it would be joint; before a
        // quote it stays alone. After a quote anything may make a
        // character literal; `#"` is reserved.
        if (a.is_punct('\'')) return false;
        if (b_operator) return b.is_punct('\'');
        return !(a.is_punct('#') && b.kind == Kind::Literal);
      case Kind::Ident:
      case Kind::Literal:
        // `r"x"`, `b'x'`, `r#x`, `k#x` are other tokens, and so is a literal
        // with the next word as its suffix.
        if (b.kind == Kind::Ident || b.kind == Kind::Literal || b.is_punct('\'') || b.is_punct('#')) return false;
        if (a.kind == Kind::Literal && b.is_punct('.')) {
          // `1.` and `x.0.1` would be floats; `1.max()` and `0..n` are not.
          const char first = a.text[0] == '-' && a.text.size() > 1 ? a.text[1] : a.text[0];
          if (first < '0' || first > '9') return true;
          if (a.text.back() == '.') return false;
          const Token* c = next(i);
          return c && (c->kind == Kind::Ident || c->is_punct('.'));
        }
        return true;
      default:
        return true;
    }
  }

  // The `///` or `//!` comment that lexes to the doc attribute at `i`
  // (`#[doc = "..."]`, `#![doc = "..."]`), and the index of its `]`.
  bool doc_comment(size_t i, std::string& comment, size_t& close) const {
    size_t j = i + 1;
    if (j >= tokens_.size() || !at(i).is_punct('#')) return false;
    const bool inner = at(j).is_punct('!');
    if (inner) ++j;
    if (j + 4 >= tokens_.size() || !at(j).is_open(Delimiter::Bracket) || partner_[j] != j + 4) return false;
    if (!is_ident(at(j + 1), "doc") || !at(j + 2).is_punct('=') || at(j + 3).kind != Kind::Literal) return false;
    auto value = tokens::read_str_literal(at(j + 3).text);
    if (!value || !value->suffix.empty() || !fits_a_line_comment(value->value)) return false;
    comment = std::string(inner ? "//!" : "///") + value->value;
    // The comment must lex to what the attribute's own text lexes to.
    tokens::TokenStream attribute;
    for (size_t k = i; k < j; ++k) attribute.tokens.push_back(at(k));
    const size_t group = attribute.open_group(Delimiter::Bracket, tokens::Span::call_site());
    for (size_t k = j + 1; k < j + 4; ++k) attribute.tokens.push_back(at(k));
    attribute.close_group(group);
    auto as_attribute = tokens::lex(tokens::to_string(attribute), tokens::Span::call_site());
    auto as_comment = tokens::lex(comment, tokens::Span::call_site());
    if (!as_attribute.ok() || !as_comment.ok() || !tokens::same_tokens(*as_attribute, *as_comment)) return false;
    close = j + 4;
    return true;
  }

  // Text the compiler takes in a line comment as it is: no line break, no
  // control character but the tab, and none of the characters that change
  // the direction of text (which the compiler refuses in comments).
  static bool fits_a_line_comment(std::string_view text) {
    for (size_t k = 0; k < text.size(); ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
      if (c == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) <= 0x9F) return false;  // C1
      if (c == 0xE2 && k + 2 < text.size()) {
        const auto c1 = static_cast<unsigned char>(text[k + 1]);
        const auto c2 = static_cast<unsigned char>(text[k + 2]);
        if ((c1 == 0x80 && c2 >= 0xAA && c2 <= 0xAE) || (c1 == 0x81 && c2 >= 0xA6 && c2 <= 0xA9)) return false;
      }
    }
    return true;
  }

  void separate(Sep sep, size_t indent) {
    if (sep == Sep::Space) {
      out_ += ' ';
    } else if (sep == Sep::Line) {
      out_ += '\n';
      line_begin_ = out_.size();
      out_.append(4 * std::min(indent, max_indent_levels), ' ');
    }
  }

  // For every token, the first `;` or `,` at its level at or after it, or
  // the Close of the group it is in (the end of the stream at the top).
  void find_statement_ends() {
    const size_t n = tokens_.size();
    statement_end_.assign(n, static_cast<uint32_t>(n));
    std::vector<uint32_t> outer;
    auto end = static_cast<uint32_t>(n);
    for (size_t k = n; k-- > 0;) {
      const Token& t = at(k);
      if (t.kind == Kind::Close) {
        statement_end_[k] = end;
        outer.push_back(end);
        end = static_cast<uint32_t>(k);
      } else if (t.kind == Kind::Open) {
        if (!outer.empty()) {
          end = outer.back();
          outer.pop_back();
        }
        statement_end_[k] = end;
      } else {
        if (t.is_punct(';') || t.is_punct(',')) end = static_cast<uint32_t>(k);
        statement_end_[k] = end;
      }
    }
  }

  // Whether the group opened at `open` holds a `;` at its level (each group
  // is asked once, so this stays linear).
  bool has_statements(size_t open) const {
    for (size_t j = statement_end_[open + 1]; j < partner_[open]; j = statement_end_[j + 1])
      if (at(j).is_punct(';')) return true;
    return false;
  }

  // About as wide as the token at `k` is on a line, with the space after it.
  size_t width_of(size_t k) const {
    const Token& t = at(k);
    const size_t text = t.kind == Kind::Ident && t.raw                  ? t.text.size() + 2
                        : t.kind == Kind::Open || t.kind == Kind::Close ? 1
                                                                        : t.text.size();
    const Token* c = next(k);
    if (!c) return text;
    if (t.kind == Kind::Punct) {
      if (t.spacing == Spacing::Joint) return text;
      switch (t.punct()) {
        case ',':
        case ';':
        case '=':
        case '+':
        case '/':
        case '%':
        case '^':
        case '@':
          return text + 1;
        case ':':  // `a: T`, but not the end of `::`
          return text + (k > 0 && at(k - 1).is_punct(':') && at(k - 1).spacing == Spacing::Joint ? 0 : 1);
        default:
          return text;
      }
    }
    if (t.kind == Kind::Open) return text;
    // A word before a word or a block, or before a binary operator.
    if (c->kind == Kind::Ident || c->kind == Kind::Literal || c->is_open(Delimiter::Brace)) return text + 1;
    if (c->kind == Kind::Punct && std::string_view("=+-*/%|^<>@").find(c->punct()) != std::string_view::npos)
      return text + 1;
    return text;
  }

  // About as wide as the tokens [begin, end) are on one line.
  size_t width(size_t begin, size_t end) const { return width_before_[end] - width_before_[begin]; }

  std::vector<const Token*> tokens_;
  std::vector<uint32_t> partner_;  // Open <-> Close; others: their own index
  std::vector<uint32_t> open_;     // while flattening: the groups not closed yet
  std::vector<uint32_t> statement_end_;
  std::vector<size_t> width_before_;  // the width of the tokens before each, each with a space
  std::string out_;
  size_t line_begin_ = 0;  // where the last line starts in out_
};

std::string LineLayout::text() {
  const size_t n = tokens_.size();
  width_before_.assign(n + 1, 0);
  for (size_t k = 0; k < n; ++k) width_before_[k + 1] = width_before_[k] + width_of(k);
  find_statement_ends();
  out_.reserve(width_before_[n] + width_before_[n] / 2 + 1);

  std::vector<Frame> frames;
  frames.push_back(Frame{static_cast<uint32_t>(n), true});
  size_t depth = 0;             // groups laid out on lines around the current token
  size_t continued = 0;         // method chains broken into lines around it
  bool line_break = false;      // the next token starts a line
  bool after_block = false;     // the previous token closed a brace group
  size_t line_hash = SIZE_MAX;  // the `#` of an attribute that starts a line
  Role previous = Role::Plain;
  // The statement at this level ends: so does its method chain.
  const auto end_statement = [&continued](Frame& f) {
    if (f.chain_broken) --continued;
    f.chain_checked = false;
    f.chain_broken = false;
    f.statement_start = true;
    f.block_statement = false;
  };
  for (size_t i = 0; i < n; ++i) {
    const Token& b = at(i);
    const bool closes = b.kind == Kind::Close && frames.size() > 1 && frames.back().close == i;
    Frame& frame = frames.back();  // for a Close: the group it closes
    if (closes) {
      end_statement(frame);
      if (frame.lines && depth > 0) --depth;
    }

    Sep sep = Sep::None;
    bool decided = true;
    if (i > 0) {
      const Token& a = at(i - 1);
      if (a.kind == Kind::Punct && a.spacing == Spacing::Joint) {
        sep = Sep::Glue;
      } else if (a.is_punct('\'')) {
        sep = Sep::Space;  // what follows a lone quote must see the same space as in the plain text
      } else if (line_break || (closes && frame.lines)) {
        sep = Sep::Line;
      } else if (after_block && !closes && frame.lines &&
                 (starts_line_after_block(i) || (frame.block_statement && starts_an_operand(b)))) {
        end_statement(frame);
        sep = Sep::Line;
      } else if (frame.lines && b.is_punct('.') && b.spacing == Spacing::Alone && a.kind == Kind::Close) {
        // A call of a method chain: `f(x).g()`, `a[0].h()`.
        if (!frame.chain_checked) {
          frame.chain_checked = true;
          frame.chain_broken = out_.size() - line_begin_ + width(i, statement_end_[i]) > max_width;
          if (frame.chain_broken) ++continued;
        }
        sep = frame.chain_broken ? Sep::Line : Sep::Glue;
      } else {
        decided = false;
      }
    }
    const bool line_start = i == 0 || sep == Sep::Line;
    const Role role = b.kind == Kind::Punct ? classify(i, line_start, previous, frame) : Role::Plain;
    if (!decided) {
      sep = spacing(i, previous, role);
      if (sep == Sep::Glue && !can_touch(i)) sep = Sep::Space;
      if (frame.spaced && (closes || at(i - 1).is_open(Delimiter::Brace))) sep = Sep::Space;
    }
    const size_t indent = depth + continued;

    std::string comment;
    size_t comment_end = 0;
    if (line_start && b.is_punct('#') && doc_comment(i, comment, comment_end)) {
      separate(sep, indent);
      out_ += comment;
      i = comment_end;
      line_break = true;
      after_block = false;
      previous = Role::Plain;
      continue;
    }

    separate(sep, indent);
    switch (b.kind) {
      case Kind::Open:
        out_ += b.delimiter == Delimiter::Parenthesis ? '(' : b.delimiter == Delimiter::Brace ? '{' : '[';
        break;
      case Kind::Close:
        out_ += b.delimiter == Delimiter::Parenthesis ? ')' : b.delimiter == Delimiter::Brace ? '}' : ']';
        break;
      default:
        if (b.kind == Kind::Ident && b.raw) out_ += "r#";
        out_ += b.text;
    }

    line_break = false;
    after_block = false;
    if (b.is_punct('#') && line_start) line_hash = i;
    if (frame.lines && frame.statement_start && !closes && !b.is_punct('#')) {
      frame.statement_start = false;
      frame.block_statement = b.is_open(Delimiter::Brace) || b.is_punct('\'') || is_ident(b, "if") ||
                              is_ident(b, "match") || is_ident(b, "loop") || is_ident(b, "while") ||
                              is_ident(b, "for") || is_ident(b, "unsafe");
    }
    if (b.kind == Kind::Open) {
      Frame child{partner_[i]};
      const Token* a = i > 0 ? &at(i - 1) : nullptr;
      const bool attribute = b.delimiter == Delimiter::Bracket && a &&
                             (a->is_punct('#') || (a->is_punct('!') && i >= 2 && at(i - 2).is_punct('#')));
      // A group too wide for the line takes a line per element.
      const bool empty = partner_[i] == i + 1;
      const bool wide = !empty && out_.size() - line_begin_ + width(i, partner_[i]) > max_width;
      if (b.delimiter == Delimiter::Brace) {
        frame.where_clause = false;
        // Blocks and bodies take lines. `use a::{b, c}` stays on its line when
        // it fits, and so does a block without statements or a struct literal
        // in parentheses, brackets or generic arguments: `f(S { a: 1 })`,
        // `f(async { 1 })`, `f::<{ N }>()`.
        const bool use_tree = previous == Role::PathSepEnd || (a && is_ident(*a, "use"));
        const bool short_block = (!frame.lines || frame.angles > 0) && !wide && !has_statements(i);
        child.lines = !frame.inline_only && !empty && (use_tree || short_block ? wide : true);
        child.spaced = !child.lines && !use_tree && !empty;
      } else {
        child.lines = !frame.inline_only && !attribute && wide;
      }
      child.inline_only = frame.inline_only || attribute;
      child.attribute_line = attribute && line_hash != SIZE_MAX && line_hash + (a->is_punct('!') ? 2 : 1) == i;
      if (child.lines) {
        ++depth;
        line_break = true;
      }
      frames.push_back(child);  // `frame` is not used past this point
    } else if (closes) {
      const Frame closed = frames.back();
      frames.pop_back();
      Frame& parent = frames.back();
      line_break = closed.attribute_line;
      after_block = b.delimiter == Delimiter::Brace;  // `{}` ends an item as a body laid out on lines does
      if (closed.lines) {
        if (parent.lines) {
          parent.angles = 0;
          parent.closure_params = false;
          parent.where_clause = false;
        }
      }
    } else if (frame.lines && b.is_punct(';')) {
      line_break = true;
      frame.angles = 0;
      frame.closure_params = false;
      frame.where_clause = false;
      end_statement(frame);
    } else if (frame.lines && b.is_punct(',')) {
      line_break = frame.angles == 0 && !frame.closure_params && !frame.where_clause;
      if (line_break) end_statement(frame);
    } else if (frame.lines && is_ident(b, "where")) {
      frame.where_clause = true;
    }
    previous = role;
  }

  // A first line `#!` that does not start an attribute would read as a
  // shebang line and be dropped.
  if (out_.size() >= 2 && out_[0] == '#' && out_[1] == '!') {
    const size_t next = out_.find_first_not_of(" \n", 2);
    if (next == std::string::npos || out_[next] != '[') out_.insert(out_.begin(), ' ');
  }
  if (!out_.empty()) out_ += '\n';
  return std::move(out_);
}

}  // namespace

std::string layout(const tokens::TokenStream& stream) { return LineLayout(stream).text(); }

}  // namespace velmor::expand_tool
