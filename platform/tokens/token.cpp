/*
 * Builds, edits, prints and compares the flat token buffer, and holds the out-of-line part of the
 * short-string storage behind each token's text. The push functions append at the end; open_group
 * hands back an index that close_group later uses to link the two ends of a group. Since these
 * links are distances and not positions, whole trees can be copied or moved between buffers
 * untouched, but a change in the length of a group's contents calls for relink_groups, as
 * expand_runs shows. Printing and comparison walk the buffer in one loop, without recursion.
 */
#include "platform/tokens/token.hpp"

#include <iterator>
#include <utility>

#include "platform/base/concat.hpp"
#include "platform/base/fatal.hpp"

namespace velmor::tokens {

// Overwrites the size and storage without freeing anything, so it must not run on a text that
// still owns a heap buffer. The size alone tells later code which storage is in use: up to kInline
// the characters are inline, above that on the heap.
void Text::init(const char* s, size_t size) {
  // Checked before the cast below, which would otherwise silently cut the size to 32 bits.
  if (size > UINT32_MAX) fatal("internal error: a token text of more than 4 GiB");
  size_ = static_cast<uint32_t>(size);
  if (size <= kInline) {
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (size > 0) std::memcpy(inline_, s, size);
    return;
  }
  heap_ = new char[size];
  std::memcpy(heap_, s, size);
}

// Leaves heap_ and size_ as they are, so the caller must know that the text is on the heap and
// must reset or abandon it afterwards.
void Text::release_heap() { delete[] heap_; }

// Compares size_ characters and no length, so `s` must have at least that many.
bool Text::same_chars(const char* s) const { return size_ == 0 || std::memcmp(data(), s, size_) == 0; }

bool Text::is(const char* s) const {
  const char* chars = data();
  for (uint32_t i = 0; i < size_; ++i) {
    // The terminator test comes first so that a shorter `s` is never read past its end: for the
    // text "ab" and `s` "a", the loop stops at s[1].
    if (s[i] == '\0' || s[i] != chars[i]) return false;
  }
  return s[size_] == '\0';
}

void Text::assign(std::string_view s) {
  // With both old and new text inline there is no buffer to free, and memmove copes with `s`
  // overlapping inline_.
  if (size_ <= kInline && s.size() <= kInline) {
    size_ = static_cast<uint32_t>(s.size());
    if (!s.empty()) std::memmove(inline_, s.data(), s.size());
    return;
  }
  Text copy(s);  // `s` may be this text's own characters
  *this = std::move(copy);
}

size_t TokenStream::tree_count() const {
  size_t count = 0;
  // Jumps from tree to tree, so nested tokens are not counted: `f ( a , b ) ;` has its Open at 1
  // with partner 4, the next step lands on 6, and the count is 3. Groups must be closed first, as
  // an Open with partner 0 is stepped into.
  for (size_t i = 0; i < tokens.size(); i = tree_end(i)) ++count;
  return count;
}

void TokenStream::push_ident(std::string_view name, Span span, bool raw) {
  Token t;
  t.kind = Kind::Ident;
  t.raw = raw;
  t.span = span;
  t.text.assign(name);
  tokens.push_back(std::move(t));
}

void TokenStream::push_punct(char c, Spacing spacing, Span span) {
  Token t;
  t.kind = Kind::Punct;
  t.spacing = spacing;
  t.span = span;
  t.text.assign(1, c);
  tokens.push_back(std::move(t));
}

void TokenStream::push_path_sep(Span span) {
  push_punct(':', Spacing::Joint, span);
  push_punct(':', Spacing::Alone, span);
}

void TokenStream::push_literal(std::string text, Span span) {
  Token t;
  t.kind = Kind::Literal;
  t.span = span;
  t.text = std::move(text);
  tokens.push_back(std::move(t));
}

size_t TokenStream::open_group(Delimiter delimiter, Span span) {
  Token t;
  t.kind = Kind::Open;
  t.delimiter = delimiter;
  t.span = span;
  t.group_span = span;
  tokens.push_back(std::move(t));
  // An index survives reallocation of the buffer, where a reference would not; it holds as long as
  // nothing before it is inserted or removed.
  return tokens.size() - 1;
}

void TokenStream::close_group(size_t open_index, Span close_span) {
  Token t;
  t.kind = Kind::Close;
  t.delimiter = tokens[open_index].delimiter;
  t.span = close_span;
  // Taken before the push, when size() is the index the Close is about to get: an Open at 2 in a
  // buffer of 5 tokens gives 3.
  const auto offset = static_cast<uint32_t>(tokens.size() - open_index);
  t.partner = offset;
  tokens[open_index].partner = offset;
  tokens.push_back(std::move(t));
}

void TokenStream::relink_groups(size_t from) {
  // Indices of the Opens not yet closed, innermost last, so each Close pairs with the nearest one.
  Vec<size_t> open;
  for (size_t i = from; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (t.kind == Kind::Open) {
      open.push_back(i);
    } else if (t.kind == Kind::Close && !open.empty()) {
      const size_t o = open.back();
      open.pop_back();
      const auto offset = static_cast<uint32_t>(i - o);
      tokens[o].partner = offset;
      t.partner = offset;
    }
  }
}

void TokenStream::push_run(const FixedRun& run) {
  Token& t = tokens.emplace_back();
  t.kind = Kind::Run;
  t.span = Span::call_site();
  t.run = &run;
}

void TokenStream::expand_runs() {
  size_t size = 0;
  bool any = false;
  for (const Token& t : tokens) {
    any = any || t.kind == Kind::Run;
    size += t.kind == Kind::Run ? t.run->count : 1;
  }
  // Without a Run the buffer, its indices and its links stay as they are.
  if (!any) return;
  Vec<Token> flat;
  flat.reserve(size);
  for (Token& t : tokens) {
    if (t.kind == Kind::Run)
      flat.insert(flat.end(), t.run->begin(), t.run->end());
    else
      flat.push_back(std::move(t));
  }
  tokens = std::move(flat);
  // Links inside a copied run are still right, but a group around it has grown: Open, Run of 3,
  // Close had partner 2 and now needs 4.
  relink_groups();
}

void TokenStream::push_group(Delimiter delimiter, Span span, const TokenStream& inner) {
  const size_t open = open_group(delimiter, span);
  append(inner);
  close_group(open, span);
}

void TokenStream::append(const TokenStream& other, size_t begin, size_t end) {
  if (source == nullptr) source = other.source;
  tokens.insert(tokens.end(), other.tokens.begin() + static_cast<std::ptrdiff_t>(begin),
                other.tokens.begin() + static_cast<std::ptrdiff_t>(end));
}

void TokenStream::append(TokenStream&& other) {
  // Done before the early return below, so lazy groups can be fetched whichever way the tokens are
  // taken over.
  if (source == nullptr) source = other.source;
  if (tokens.empty()) {
    tokens = std::move(other.tokens);
    return;
  }
  tokens.insert(tokens.end(), std::make_move_iterator(other.tokens.begin()),
                std::make_move_iterator(other.tokens.end()));
}

void TokenStream::set_all_spans(Span span) {
  for (Token& t : tokens) {
    t.span = span;
    t.group_span = span;
    // A tree that kept its origin would go back as the host's own tree, and the new span would be
    // lost.
    t.origin = no_origin;
  }
}

void TokenStream::clear_origins() {
  for (Token& t : tokens) t.origin = no_origin;
}

namespace {
// '\0' stands for a delimiter that prints nothing; callers test for it before writing.
char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return '(';
    case Delimiter::Brace:
      return '{';
    case Delimiter::Bracket:
      return '[';
    case Delimiter::None:
      return '\0';
  }
  return '\0';
}
char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ')';
    case Delimiter::Brace:
      return '}';
    case Delimiter::Bracket:
      return ']';
    case Delimiter::None:
      return '\0';
  }
  return '\0';
}
}  // namespace

std::string token_text(const Token& token) {
  switch (token.kind) {
    case Kind::Ident:
      return token.raw ? concat({"r#", token.text}) : token.text.str();
    case Kind::Punct:
    case Kind::Literal:
      return token.text.str();
    case Kind::Open: {
      const char c = open_char(token.delimiter);
      return c ? std::string(1, c) : std::string();
    }
    case Kind::Close: {
      const char c = close_char(token.delimiter);
      return c ? std::string(1, c) : std::string();
    }
    case Kind::Rest:
    case Kind::Run:
      return std::string();
  }
  return std::string();
}

std::string to_string(const TokenStream& stream, size_t begin, size_t end) {
  std::string out;
  // An upper bound: each text, a space, and r# for raw identifiers (a run's
  // texts lack the quotes of plain strings, which its 3 per token cover).
  size_t size = 0;
  for (size_t i = begin; i < end; ++i) {
    const Token& t = stream.tokens[i];
    // The 3 covers the space and `r#`: a raw `fn` counts 2 + 3 and prints as a space and `r#fn`. A
    // delimiter has no text and needs just 2.
    size += t.kind == Kind::Run ? t.run->text_bytes + 3 * t.run->count : t.text.size() + 3;
  }
  // One more for the leading space that may be inserted at the end.
  out.reserve(size + 1);
  bool glue = false;  // previous token was joint punctuation: print the next one right after it
  auto print = [&](const Token& t) {
    const bool delimiter = t.kind == Kind::Open || t.kind == Kind::Close;
    const char c = !delimiter ? '\0' : t.kind == Kind::Open ? open_char(t.delimiter) : close_char(t.delimiter);
    // Leaves before `glue` is touched, so joint punctuation in front of an invisible group still
    // sticks to the first token inside it.
    if (delimiter && c == '\0') return;  // invisible delimiters
    if (!out.empty() && !glue) out += ' ';
    if (delimiter) {
      out += c;
    } else {
      if (t.kind == Kind::Ident && t.raw) out += "r#";
      out += t.text;
    }
    glue = t.kind == Kind::Punct && t.spacing == Spacing::Joint;
  };
  for (size_t i = begin; i < end; ++i) {
    const Token& t = stream.tokens[i];
    if (t.kind != Kind::Run) {
      print(t);
      continue;
    }
    // Uses the same printer, so spacing carries over the edges of a run as if its tokens stood in
    // the stream.
    for (const Token& r : *t.run) print(r);
  }
  // Text that starts with `#!` not followed by `[` lexes as a shebang line
  // and would be dropped: a leading space keeps `#`, `!` as tokens.
  if (out.size() >= 2 && out[0] == '#' && out[1] == '!') {
    // Skips spaces because an alone `!` is followed by one: `#! [` is left as it is, while `#! a`
    // gets the leading space.
    const size_t next = out.find_first_not_of(' ', 2);
    if (next == std::string::npos || out[next] != '[') out.insert(out.begin(), ' ');
  }
  return out;
}

bool same_tokens(const TokenStream& a, size_t a_begin, size_t a_end, const TokenStream& b, size_t b_begin,
                 size_t b_end) {
  if (a_end - a_begin != b_end - b_begin) return false;
  for (size_t i = 0; i < a_end - a_begin; ++i) {
    const Token& x = a.tokens[a_begin + i];
    const Token& y = b.tokens[b_begin + i];
    // Partners are relative, so equal trees match at different positions in their buffers.
    if (x.kind != y.kind || x.text != y.text || x.raw != y.raw || x.partner != y.partner || x.run != y.run)
      return false;
    // Delimiter and spacing are compared just for the kinds that use them; x's kind is enough, as
    // both kinds are equal by now.
    if ((x.kind == Kind::Open || x.kind == Kind::Close) && x.delimiter != y.delimiter) return false;
    if (x.kind == Kind::Punct && x.spacing != y.spacing) return false;
  }
  return true;
}

}  // namespace velmor::tokens
