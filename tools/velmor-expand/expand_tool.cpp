// velmor-expand [OPTIONS] FILE
//
// Expands every velmor attribute of a Rust file the way the compiler would
// and prints the resulting source: through rustfmt when it can, laid out
// by the tool itself when rustfmt is missing or fails (layout.hpp), or as
// plain tokens on one line with --raw. An attribute is ours when the
// file's `use` declarations make it resolve to a velmor macro (tools/names);
// items at module level, in inline modules and inside function bodies and
// other blocks are expanded. Errors go to stderr as FILE:LINE:COL: error:
// ... and make the exit status non-zero: the compiler's, and a route on a
// method of an impl block or a trait, which the macro cannot tell from a
// free function (it gets the function alone). What is left unexpanded, and
// why, is said there as a warning.
//
// The compiler removes an item that a `#[cfg(..)]` rules out before it
// expands any attribute macro on it, wherever the cfg stands among its
// attributes, and a `#[cfg_attr(..)]` that would give it one counts the
// same. The tool cannot tell the cfgs' values, so it expands the item and
// puts those conditions on every item the expansion makes (a route's
// struct and impl, the compile errors of a failed one): the expanded file
// then compiles as the original does under every value.
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/lib.hpp"
#include "platform/log/log.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/error.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"
#include "platform/tokens/source_map.hpp"
#include "tools/cli/args.hpp"
#include "tools/cli/entry.hpp"
#include "tools/cli/input.hpp"
#include "tools/names/names.hpp"
#include "tools/velmor-expand/layout.hpp"
#include "tools/velmor-expand/rustfmt.hpp"

namespace velmor::expand_tool {
namespace {

using names::NamePath;
using names::Names;
using names::Resolution;
using names::Scope;
using syntax::Buffer;
using syntax::Cursor;
using tokens::Delimiter;
using tokens::Kind;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;

// Expansions inside expansions, as the compiler's recursion limit.
constexpr int max_expansion_depth = 64;

struct Session {
  tokens::SourceMap map;
  std::string file;
  int errors = 0;
  Span current_call_site;          // the attribute being expanded
  std::set<std::string> reported;  // lines already printed
  Names names;

  std::string where(Span span) const {
    const auto loc = map.lookup(span);
    if (loc.file.empty()) return file + ":1:1";
    return loc.file + ":" + std::to_string(loc.line) + ":" + std::to_string(loc.column);
  }
  std::string range(Span start, Span end) const {
    std::string out = where(start);
    if (end != start && end.id != 0) {
      const auto loc = map.lookup(end);
      out += "-" + std::to_string(loc.line) + ":" + std::to_string(loc.column);
    }
    return out;
  }
  // Like the compiler, a message already given at the same place is not
  // repeated: a failed expansion keeps the attributes after the failing
  // one, and an expansion keeps the function with its other attributes, so
  // the same problem may come up again.
  void say(const std::string& line) {
    if (reported.insert(line).second) std::cerr << line << "\n";
  }
  void error(Span start, Span end, const std::string& message) {
    ++errors;
    say(range(start, end) + ": error: " + message);
  }
  void warning(Span at, const std::string& message) { say(where(at) + ": warning: " + message); }
};

// Warnings of the path-pattern compiler, shown like the compiler's.
class WarningPrinter final : public log::Subscriber {
 public:
  explicit WarningPrinter(Session& session) : session_(session) {}
  void event(const log::Event& e) override {
    if (e.level != log::Level::Warn) return;
    session_.warning(session_.current_call_site, std::string(e.message));
  }

 private:
  Session& session_;
};

// The attribute's path, or nothing when it has generic arguments (no
// macro path has).
bool name_path(const syntax::Path& path, NamePath& out) {
  out.global = path.leading_colon;
  for (const syntax::PathSegment& segment : path.segments) {
    if (segment.has_arguments) return false;
    out.segments.push_back(segment.ident.text.str());
  }
  return !out.segments.empty();
}

// Gives every call-site token the attribute's span, so that positions point
// at the attribute that made them.
void place_call_site(TokenStream& out, Span attribute) {
  for (Token& t : out.tokens) {
    if (t.span.id == 0) t.span = attribute;
    if (t.kind == Kind::Open && t.group_span.id == 0) t.group_span = attribute;
  }
}

// Reports the compile errors a failed expansion appended after the item.
void report_compile_errors(Session& session, const TokenStream& out) {
  for (size_t i = 0; i < out.size(); i = out.tree_end(i)) {
    const tokens::Token* message = tokens::Error::compile_error_literal(out, i);
    if (message == nullptr) continue;
    auto literal = tokens::read_str_literal(message->text);
    session.error(out[i].span, message->span, literal ? literal->value : message->text.str());
  }
}

// The end of the comma-separated piece of the list that starts at `at`
// (the comma after it, or `close`).
uint32_t piece_end(const TokenStream& b, uint32_t at, uint32_t close) {
  while (at < close && !b[at].is_punct(',')) at = static_cast<uint32_t>(b.tree_end(at));
  return at;
}

// Of the meta item [begin, end) of `b` (inside an attribute's brackets),
// what decides whether the item is compiled, appended to `out`: the whole of
// a `cfg(..)`; of a `cfg_attr(predicate, attrs..)`, the predicate and what of
// its attrs decides it in turn (its other attrs are for the handler, which
// the expansion keeps as it is, and may not fit the items it makes);
// nothing of anything else. False when nothing was appended. `depth` bounds
// the cfg_attrs inside cfg_attrs followed.
bool append_condition(const TokenStream& b, uint32_t begin, uint32_t end, TokenStream& out, uint32_t depth) {
  if (end - begin < 2 || b[begin].kind != Kind::Ident || b[begin].raw) return false;
  const Token& open = b[begin + 1];
  if (!open.is_open(Delimiter::Parenthesis) || b.tree_end(begin + 1) != end) return false;
  if (b[begin].text == "cfg") {
    out.append(b, begin, end);
    return true;
  }
  if (b[begin].text != "cfg_attr" || depth + 1 >= syntax::max_nesting_depth) return false;
  const uint32_t close = end - 1;
  const uint32_t predicate_end = piece_end(b, begin + 2, close);
  TokenStream kept;
  for (uint32_t comma = predicate_end; comma < close;) {
    const uint32_t next = piece_end(b, comma + 1, close);
    TokenStream condition;
    if (append_condition(b, comma + 1, next, condition, depth + 1)) {
      kept.push_punct(',', tokens::Spacing::Alone, b[comma].span);
      kept.append(std::move(condition));
    }
    comma = next;
  }
  if (kept.empty()) return false;
  out.append(b, begin, begin + 1);
  const size_t group = out.open_group(Delimiter::Parenthesis, open.span);
  out.tokens[group].group_span = open.group_span;
  out.append(b, begin + 2, predicate_end);
  out.append(std::move(kept));
  out.close_group(group, b[close].span);
  return true;
}

// The conditions of an item: each of its attributes that decides whether
// it is compiled, as append_condition keeps it, in their order, each in
// `#[..]` (conditions_of; the attribute at `skip` is the one expanded).
struct Conditions {
  TokenStream attributes;
  Span mark;  // the `#` of the first of them: an item that holds it carries them
};

Conditions conditions_of(const Vec<syntax::Attribute>& attrs, size_t skip) {
  Conditions out;
  for (size_t k = 0; k < attrs.size(); ++k) {
    const syntax::Attribute& attr = attrs[k];
    if (k == skip || attr.meta != syntax::MetaKind::List || attr.style != syntax::AttrStyle::Outer) continue;
    if (!attr.path.is_ident("cfg") && !attr.path.is_ident("cfg_attr")) continue;
    // `#` and the brackets.
    const TokenStream& b = *attr.tokens.buffer;
    const uint32_t hash = attr.tokens.begin;
    if (attr.tokens.end - hash < 2 || !b[hash + 1].is_open(Delimiter::Bracket)) continue;
    const uint32_t close = static_cast<uint32_t>(b.tree_end(hash + 1)) - 1;
    TokenStream condition;
    if (!append_condition(*attr.contents.buffer, attr.contents.begin, attr.contents.end, condition, 0)) continue;
    if (out.attributes.empty()) out.mark = b[hash].span;
    out.attributes.append(b, hash, hash + 1);
    const size_t group = out.attributes.open_group(Delimiter::Bracket, b[hash + 1].span);
    out.attributes.tokens[group].group_span = b[hash + 1].group_span;
    out.attributes.append(std::move(condition));
    out.attributes.close_group(group, b[close].span);
  }
  return out;
}

// Whether the item [begin, end) of `b` holds, among its outer attributes,
// the one whose `#` has the span `mark`.
bool carries(const TokenStream& b, uint32_t begin, uint32_t end, Span mark) {
  for (uint32_t i = begin; i + 1 < end && b[i].is_punct('#') && b[i + 1].is_open(Delimiter::Bracket);
       i = static_cast<uint32_t>(b.tree_end(i + 1)))
    if (b[i].span == mark) return true;
  return false;
}

// What the items at a place belong to: a module or a block, or an impl
// block or a trait, whose items are associated with it.
enum class Owner : uint8_t { Scope, Impl, Trait };

// Where the expander is: the scope names resolve in, the expansions around
// (for the recursion limit), the nesting of groups (for the parser's) and
// what the items belong to.
struct Place {
  const Scope* scope;
  int expansions;
  uint32_t level;
  Owner owner = Owner::Scope;
};

// The route macros put a struct and its service impl beside the handler,
// which cannot stand among the items of an impl block or a trait; the
// compiler then reports those, not the route. `main` and `test` make no
// item, and `scope` says itself that it wants a module.
bool makes_a_service(const codegen::MacroDeclaration& macro) {
  return macro.name != "main" && macro.name != "test" && macro.name != "scope";
}

std::string not_a_free_function(const NamePath& path, const syntax::ItemFn& function, Owner owner) {
  const std::string attribute = "`#[" + path.display() + "]`";
  const std::string name = "`" + tokens::token_text(function.ident) + "`";
  if (owner == Owner::Trait)
    return attribute + " only works on free functions, not on functions in a trait; move " + name + " out of the trait";
  return attribute + " only works on free functions, not on methods in an `impl` block; move " + name +
         " out of the impl block";
}

class Expander {
 public:
  explicit Expander(Session& session) : session_(session) {}

  // A whole file.
  TokenStream file(const TokenStream& stream) { return items(stream, Place{nullptr, 0, 0}); }

 private:
  // A run of items: a file (whose root scope `place` does not have yet), a
  // module's body, an expansion's output.
  TokenStream items(const TokenStream& stream, Place place) {
    auto buffer = share<const TokenStream>(stream);
    Cursor c(buffer, 0, static_cast<uint32_t>(stream.size()), Span::call_site());
    auto parsed = syntax::parse_file(c);
    if (!parsed.ok()) {
      const auto& m = parsed.error().first();
      session_.error(m.start, m.end, m.text);
      return stream;
    }
    if (!place.scope) place.scope = session_.names.root(parsed->items);
    TokenStream out;
    for (const auto& attr : parsed->inner_attrs) attr.print(out);
    for (const auto& item : parsed->items) expand_item(item, place, out);
    return out;
  }

  // One item: its first velmor attribute is expanded, and the output is
  // expanded again; an item without one has the items of its inline module
  // body or of its blocks expanded.
  void expand_item(const syntax::Item& item, const Place& place, TokenStream& out) {
    Vec<syntax::Attribute> attrs;
    {
      Cursor c(item.tokens.buffer, item.tokens.begin, item.tokens.end, Span::call_site());
      auto parsed = syntax::parse_outer_attributes(c);
      if (parsed.ok()) attrs = std::move(parsed).value();
    }
    for (size_t a = 0; a < attrs.size(); ++a) {
      NamePath path;
      if (attrs[a].meta == syntax::MetaKind::NameValue || !name_path(attrs[a].path, path)) continue;
      const Resolution resolution = session_.names.resolve(place.scope, path);
      if (resolution.kind == Resolution::Kind::Unknown) {
        if (codegen::find_macro(path.segments.back()) != nullptr)
          session_.warning(attrs[a].tokens.first_span(),
                           "`#[" + path.display() + "]` is not expanded: " + resolution.why);
        continue;
      }
      if (resolution.kind != Resolution::Kind::Ours) continue;
      if (place.owner != Owner::Scope && item.kind == syntax::ItemKind::Fn && makes_a_service(*resolution.macro)) {
        const Span at = attrs[a].tokens.first_span();
        session_.error(at, at, not_a_free_function(path, *item.fn, place.owner));
        item.print(out);
        return;
      }
      expand_attribute(item, attrs[a], conditions_of(attrs, a), *resolution.macro, place, out);
      return;
    }
    if (item.kind == syntax::ItemKind::Mod && item.mod->has_body) {
      expand_module(item, place, out);
      return;
    }
    if (item.kind == syntax::ItemKind::MacroRules || item.kind == syntax::ItemKind::MacroDef ||
        item.kind == syntax::ItemKind::Macro) {
      note_attributes_in_macro(item.tokens.buffer, item.tokens.begin, item.tokens.end, place.scope);
      item.print(out);
      return;
    }
    if (item.kind == syntax::ItemKind::Impl || item.kind == syntax::ItemKind::Trait) {
      expand_associated(item, place, item.kind == syntax::ItemKind::Impl ? Owner::Impl : Owner::Trait, out);
      return;
    }
    trees(item.tokens.buffer, item.tokens.begin, item.tokens.end, place, out);
  }

  // An impl block or a trait: its body's items are expanded as belonging to
  // it.
  void expand_associated(const syntax::Item& item, const Place& place, Owner owner, TokenStream& out) {
    const TokenStream& buffer = *item.tokens.buffer;
    const uint32_t end = item.tokens.end;
    if (end == item.tokens.begin ||
        !(buffer[end - 1].kind == Kind::Close && buffer[end - 1].delimiter == Delimiter::Brace) ||
        place.level + 1 >= syntax::max_nesting_depth) {
      trees(item.tokens.buffer, item.tokens.begin, end, place, out);
      return;
    }
    const uint32_t close = end - 1;
    const uint32_t open = close - buffer[close].partner;
    trees(item.tokens.buffer, item.tokens.begin, open, place, out);
    const size_t group = out.open_group(Delimiter::Brace, buffer[open].span);
    out.tokens[group].group_span = buffer[open].group_span;
    block(item.tokens.buffer, open + 1, close, Place{place.scope, place.expansions, place.level + 1, owner}, out);
    out.close_group(group, buffer[close].span);
  }

  void expand_attribute(const syntax::Item& item, const syntax::Attribute& attr, const Conditions& conditions,
                        const codegen::MacroDeclaration& macro, const Place& place, TokenStream& out) {
    const Span call_site = attr.tokens.first_span();
    if (place.expansions >= max_expansion_depth) {
      session_.error(call_site, call_site, "recursion limit reached");
      item.print(out);
      return;
    }
    TokenStream args;
    if (attr.meta == syntax::MetaKind::List) {
      auto inner = attr.args();
      if (inner.ok()) args.append(*inner->buffer(), inner->position(), inner->limit());
    }
    // The item without this attribute.
    TokenStream rest;
    rest.append(*item.tokens.buffer, item.tokens.begin, attr.tokens.begin);
    rest.append(*item.tokens.buffer, attr.tokens.end, item.tokens.end);
    session_.current_call_site = call_site;
    auto made = host::expand_tokens(macro, std::move(args), std::move(rest));
    if (!made.ok()) {
      session_.error(call_site, call_site, "macro panicked: " + made.error());
      return;
    }
    TokenStream expanded = std::move(made).value();
    expanded.expand_runs();
    place_call_site(expanded, call_site);
    report_compile_errors(session_, expanded);
    if (!conditions.attributes.empty()) expanded = with_conditions(std::move(expanded), conditions);
    out.append(items(expanded, Place{place.scope, place.expansions + 1, place.level, place.owner}));
  }

  // The expansion with the item's conditions in front of every item of it
  // that does not carry them already (the item itself, given back).
  static TokenStream with_conditions(TokenStream expanded, const Conditions& conditions) {
    auto buffer = share<const TokenStream>(std::move(expanded));
    const TokenStream& b = *buffer;
    Cursor c(buffer, 0, static_cast<uint32_t>(b.size()), Span::call_site());
    auto parsed = syntax::parse_file(c);
    if (!parsed.ok()) return b;  // items() reports it
    TokenStream out;
    uint32_t done = 0;
    for (const syntax::Item& item : parsed->items) {
      out.append(b, done, item.tokens.begin);
      if (!carries(b, item.tokens.begin, item.tokens.end, conditions.mark)) out.append(conditions.attributes);
      out.append(b, item.tokens.begin, item.tokens.end);
      done = item.tokens.end;
    }
    out.append(b, done, b.size());
    return out;
  }

  void expand_module(const syntax::Item& item, const Place& place, TokenStream& out) {
    const syntax::ItemMod& module = *item.mod;
    const TokenStream& buffer = *item.tokens.buffer;
    const uint32_t open = module.body_open;
    const uint32_t close = open + buffer[open].partner;
    out.append(buffer, item.tokens.begin, open);
    TokenStream body;
    body.append(buffer, open + 1, close);
    const size_t group = out.open_group(buffer[open].delimiter, buffer[open].span);
    out.tokens[group].group_span = buffer[open].group_span;
    const Place inside{session_.names.module(place.scope, module), place.expansions, place.level + 1};
    out.append(items(body, inside));
    out.close_group(group, buffer[close].span);
  }

  // Copies the trees [begin, end) of `buffer` into `out`, with the items
  // in the blocks among them expanded.
  void trees(const Buffer& buffer, uint32_t begin, uint32_t end, const Place& place, TokenStream& out) {
    const TokenStream& b = *buffer;
    for (uint32_t i = begin; i < end;) {
      const Token& t = b[i];
      if (t.kind != Kind::Open) {
        out.append(b, i, i + 1);
        ++i;
        continue;
      }
      const uint32_t close = i + t.partner;
      if (is_macro_call(b, begin, i)) {
        note_attributes_in_macro(buffer, i, close + 1, place.scope);
        out.append(b, i, close + 1);
      } else if (place.level + 1 >= syntax::max_nesting_depth) {
        session_.warning(t.span, "groups nested this deep are copied without looking for items inside");
        out.append(b, i, close + 1);
      } else {
        const size_t group = out.open_group(t.delimiter, t.span);
        out.tokens[group].group_span = t.group_span;
        const Place inside{place.scope, place.expansions, place.level + 1};
        if (t.delimiter == Delimiter::Brace) {
          block(buffer, i + 1, close, inside, out);
        } else {
          trees(buffer, i + 1, close, inside, out);
        }
        out.close_group(group, b[close].span);
      }
      i = close + 1;
    }
  }

  // The contents of a brace group, read as a block: the items among its
  // statements are expanded in the block's scope (its own `use`
  // declarations, then the scope around it). An item can only start a
  // statement: at the start, after a `;`, or after a `{..}` group.
  void block(const Buffer& buffer, uint32_t begin, uint32_t end, const Place& place, TokenStream& out) {
    const TokenStream& b = *buffer;
    struct Found {
      uint32_t begin;
      uint32_t end;
      syntax::Item item;
    };
    std::vector<Found> found;
    uint32_t pos = begin;
    // Inner attributes first.
    while (pos + 2 < end && b[pos].is_punct('#') && b[pos + 1].is_punct('!') && b[pos + 2].is_open(Delimiter::Bracket))
      pos = static_cast<uint32_t>(b.tree_end(pos + 2));
    bool statement_start = true;
    while (pos < end) {
      if (statement_start) {
        Cursor c(buffer, pos, end, Span::call_site());
        if (syntax::peek_item(c)) {
          auto parsed = syntax::parse_item(c);
          if (parsed.ok() && c.position() > pos) {
            found.push_back({pos, c.position(), std::move(parsed).value()});
            pos = c.position();
            continue;
          }
        }
      }
      const Token& t = b[pos];
      statement_start = t.is_punct(';') || t.is_open(Delimiter::Brace);
      pos = static_cast<uint32_t>(b.tree_end(pos));
    }

    std::vector<const syntax::Item*> declarations;
    for (const Found& f : found) {
      const auto kind = f.item.kind;
      if (kind == syntax::ItemKind::Use || kind == syntax::ItemKind::ExternCrate || kind == syntax::ItemKind::Mod)
        declarations.push_back(&f.item);
    }
    const Place inside{declarations.empty() ? place.scope : session_.names.block(place.scope, declarations),
                       place.expansions, place.level, place.owner};
    pos = begin;
    for (const Found& f : found) {
      trees(buffer, pos, f.begin, inside, out);
      expand_item(f.item, inside, out);
      pos = f.end;
    }
    trees(buffer, pos, end, inside, out);
  }

  // Whether the group at `i` is the input of a macro call `name!(..)`.
  static bool is_macro_call(const TokenStream& b, uint32_t begin, uint32_t i) {
    if (i < begin + 2 || !b[i - 1].is_punct('!')) return false;
    const Token& name = b[i - 2];
    return name.kind == Kind::Ident && (name.raw || !syntax::is_keyword(name.text));
  }

  // Our attributes inside the tokens of a macro (a `macro_rules!`
  // definition or a macro call) are not expanded here: the compiler
  // expands them where the macro puts them. Says so for each.
  void note_attributes_in_macro(const Buffer& buffer, uint32_t begin, uint32_t end, const Scope* scope) {
    const TokenStream& b = *buffer;
    for (uint32_t i = begin; i + 1 < end; ++i) {
      if (!b[i].is_punct('#')) continue;
      uint32_t open = i + 1;
      if (b[open].is_punct('!') && open + 1 < end) ++open;
      if (!b[open].is_open(Delimiter::Bracket)) continue;
      // The attribute's path: `::`-separated identifiers (a `$crate` or
      // `$name` counts by its identifier).
      NamePath path;
      uint32_t k = open + 1;
      const uint32_t close = open + b[open].partner;
      if (k + 1 < close && b[k].is_punct(':') && b[k + 1].is_punct(':')) {
        path.global = true;
        k += 2;
      }
      while (k < close) {
        if (b[k].is_punct('$')) ++k;
        if (k >= close || b[k].kind != Kind::Ident) break;
        path.segments.push_back(b[k].text.str());
        ++k;
        if (k + 1 < close && b[k].is_punct(':') && b[k + 1].is_punct(':')) {
          k += 2;
        } else {
          break;
        }
      }
      if (path.segments.empty()) continue;
      const Resolution resolution = session_.names.resolve(scope, path);
      if (resolution.kind == Resolution::Kind::Ours ||
          (resolution.kind == Resolution::Kind::Unknown && codegen::find_macro(path.segments.back()) != nullptr))
        session_.warning(b[i].span, "`#[" + path.display() +
                                        "]` inside a macro is not expanded: the compiler expands it where the "
                                        "macro is used");
    }
  }

  Session& session_;
};

constexpr cli::Option options[] = {
    {"raw", 'r', "", "print plain tokens on one line instead of formatting with rustfmt"},
    {"edition", 'e', "EDITION", "the edition rustfmt formats for: 2015, 2018, 2021 (default) or 2024"},
};

constexpr cli::Program program_of(const char* version) {
  return cli::Program{
      "velmor-expand",
      version,
      "[OPTIONS] FILE",
      "Expands the velmor attributes of a Rust file (#[get(..)], #[route(..)], #[scope(..)],\n"
      "#[velmor_web::main], ...) the way the compiler does and prints the result, formatted\n"
      "by rustfmt (or as plain tokens with --raw).",
      options,
      "FILE `-` reads standard input. One FILE at a time: the output is one source file.\n"
      "\n"
      "An attribute is expanded when the file's `use` lines make it name a velmor macro:\n"
      "`use velmor_web::get;`, `use velmor_web::{get, post as create};`, `use velmor_web::*;`,\n"
      "`use velmor_web as web;`, `#[velmor_web::get(..)]`, each in the module or block it\n"
      "stands in (`use super::*` follows the module's parent in the file). Items at module\n"
      "level, in inline modules and inside function bodies are expanded; attributes inside\n"
      "`macro_rules!` and macro calls, and names that cannot be told from the file (a `mod\n"
      "name;` or a parent module in another file), are left as written, with a warning.\n"
      "\n"
      "rustfmt (or $RUSTFMT) formats the output from its standard input, so `mod name;`\n"
      "lines are not followed. When it is missing or fails, a warning says so and the output\n"
      "is laid out plainly instead: an item or statement per line, indented.\n"
      "\n"
      "Errors and warnings go to standard error as FILE:LINE:COL: error: MESSAGE (or\n"
      "warning:), the errors being those the compiler reports for the same attributes; a\n"
      "route attribute on a method in an impl block or a trait is reported at the attribute\n"
      "(a handler must be a free function) and left as written.\n"
      "\n"
      "The compiler removes an item that a `#[cfg(..)]` rules out before it expands the\n"
      "item's attributes, so the item's cfgs (and the cfgs its `#[cfg_attr(..)]`s give it)\n"
      "go onto every item its expansion makes: the output compiles as the file does under\n"
      "every value of them. The errors of such an item are those the compiler reports when\n"
      "its cfgs keep it.\n"
      "\n"
      "Exit status: 0 when every attribute expanded without error, 1 for an error in the\n"
      "file or a file that cannot be read, 2 for wrong usage.",
  };
}

int run(int argc, char** argv, const char* version) {
  const cli::Program program = program_of(version);
  cli::Args args;
  if (auto done = cli::parse(program, argc, argv, args)) return *done;
  const std::vector<std::string>& files = args.operands();
  if (files.empty()) return cli::usage_error(program, "no FILE given (`-` reads standard input)");
  if (files.size() > 1)
    return cli::usage_error(program, "one FILE at a time (given " + std::to_string(files.size()) +
                                         "): the output is one expanded source file");
  std::string edition = "2021";
  if (const std::string* given = args.value("edition")) edition = *given;
  if (edition != "2015" && edition != "2018" && edition != "2021" && edition != "2024")
    return cli::usage_error(program, "unknown edition `" + edition + "` (2015, 2018, 2021 or 2024)");

  cli::Input input;
  std::string error;
  if (!cli::read_input(files.front(), input, error)) {
    cli::report_error(program, error);
    return 1;
  }
  std::string shebang;
  const std::string text = cli::without_file_prefix(std::move(input.text), &shebang);

  Session session;
  session.file = input.name;
  auto& maker = session.map.add_file(input.name, text);
  auto lexed = tokens::lex(text, maker);
  if (!lexed.ok()) {
    const auto& m = lexed.error().first();
    session.error(m.start, m.end, m.text);
    return 1;
  }
  WarningPrinter warnings(session);
  log::set_subscriber(&warnings);
  TokenStream expanded = Expander(session).file(lexed.value());
  log::set_subscriber(nullptr);

  const std::string first_line = shebang.empty() ? "" : shebang + "\n";
  std::string source = first_line + tokens::to_string(expanded) + "\n";
  if (!args.has("raw")) {
    Formatted formatted = run_rustfmt(source, edition);
    if (formatted.ok) {
      source = std::move(formatted.text);
    } else {
      std::cerr << program.name << ": warning: " << formatted.why << "; the output is laid out without it\n";
      source = first_line + layout(expanded);
    }
  }
  std::cout << source;
  return session.errors ? 1 : 0;
}

}  // namespace
}  // namespace velmor::expand_tool

int velmor_expand_main(int argc, char** argv, const char* version) {
  velmor::cli::start_program();
  return velmor::cli::finish_program(velmor::expand_tool::run(argc, argv, version));
}
