// velmor-expand FILE.rs [--raw]
//
// Expands every velmor attribute of a Rust file the way the compiler would
// and prints the resulting source: through rustfmt when it is on PATH, or as
// plain tokens with --raw. Errors go to stderr as FILE:LINE:COL: error: ...
// and make the exit status non-zero.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/src/lib.hpp"
#include "platform/base/fatal.hpp"
#include "platform/log/log.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/syntax/parse_internal.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"
#include "platform/tokens/source_map.hpp"

namespace {

using velmor::tokens::Kind;
using velmor::tokens::Span;
using velmor::tokens::Token;
using velmor::tokens::TokenStream;
namespace syntax = velmor::syntax;

constexpr int max_expansion_depth = 64;

struct Session {
  velmor::tokens::SourceMap map;
  std::string file;
  int errors = 0;
  Span current_call_site;  // the attribute being expanded
  std::set<std::string> reported;  // error lines already printed

  std::string where(Span span) const {
    const auto loc = map.lookup(span);
    if (loc.file.empty()) return file + ":1:1";
    std::string out = loc.file + ":" + std::to_string(loc.line) + ":" + std::to_string(loc.column);
    return out;
  }
  std::string range(Span start, Span end) const {
    std::string out = where(start);
    if (end != start && end.id != 0) {
      const auto loc = map.lookup(end);
      out += "-" + std::to_string(loc.line) + ":" + std::to_string(loc.column);
    }
    return out;
  }
  // Like the compiler, an error already reported at the same place is not
  // repeated: a failed expansion keeps the attributes after the failing one,
  // and they may report the same problem again when they expand.
  void error(Span start, Span end, const std::string& message) {
    ++errors;
    std::string line = range(start, end) + ": error: " + message;
    if (reported.insert(line).second) std::cerr << line << "\n";
  }
};

// Warnings of the path-pattern compiler, shown like the compiler's.
class WarningPrinter final : public velmor::log::Subscriber {
 public:
  explicit WarningPrinter(Session& session) : session_(session) {}
  void event(const velmor::log::Event& e) override {
    if (e.level != velmor::log::Level::Warn) return;
    std::cerr << session_.where(session_.current_call_site) << ": warning: " << e.message << "\n";
  }

 private:
  Session& session_;
};

// Which of our macros an attribute path names: the bare name, or a path
// ending in it (but not the framework runtime's own `rt::main`/`rt::test`,
// and not the built-in `#[test]`).
int macro_index(const syntax::Path& path) {
  if (path.segments.empty()) return -1;
  const Token& last = path.segments.back().ident;
  if (last.raw || path.segments.back().has_arguments) return -1;
  const bool bare = !path.leading_colon && path.segments.size() == 1;
  if (bare && last.text == "test") return -1;
  if (path.segments.size() >= 2 && path.segments[path.segments.size() - 2].ident.text == "rt") return -1;
  const auto table = velmor::codegen::declarations();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == last.text) return static_cast<int>(i);
  return -1;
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
  for (size_t i = 0; i + 10 <= out.size(); i = out.tree_end(i)) {
    if (!(out[i].is_punct(':') && out[i + 2].is_ident("core") && out[i + 5].is_ident("compile_error") &&
          out[i + 6].is_punct('!') && out[i + 7].is_open(velmor::tokens::Delimiter::Brace)))
      continue;
    auto literal = velmor::tokens::read_str_literal(out[i + 8].text);
    session.error(out[i].span, out[i + 8].span, literal ? literal->value : out[i + 8].text);
  }
}

TokenStream expand_items(Session& session, const TokenStream& stream, int depth);

// One item: its first velmor attribute is expanded, and the output is
// expanded again; an inline module without one has its contents expanded.
void expand_item(Session& session, const syntax::Item& item, TokenStream& out, int depth) {
  velmor::Vec<syntax::Attribute> attrs;
  {
    syntax::Cursor c(item.tokens.buffer, item.tokens.begin, item.tokens.end, Span::call_site());
    auto parsed = syntax::detail::parse_outer_attributes(c);
    if (parsed.ok()) attrs = std::move(parsed).value();
  }
  for (size_t a = 0; a < attrs.size(); ++a) {
    const int index = macro_index(attrs[a].path);
    if (index < 0 || attrs[a].meta == syntax::MetaKind::NameValue) continue;
    if (depth >= max_expansion_depth) {
      session.error(attrs[a].tokens.first_span(), attrs[a].tokens.first_span(), "recursion limit reached");
      item.print(out);
      return;
    }
    TokenStream args;
    if (attrs[a].meta == syntax::MetaKind::List) {
      auto inner = attrs[a].args();
      if (inner.ok()) args.append(*inner->buffer(), inner->position(), inner->limit());
    }
    // The item without this attribute.
    TokenStream rest;
    rest.append(*item.tokens.buffer, item.tokens.begin, attrs[a].tokens.begin);
    rest.append(*item.tokens.buffer, attrs[a].tokens.end, item.tokens.end);
    const Span call_site = attrs[a].tokens.first_span();
    session.current_call_site = call_site;
    TokenStream expanded;
    try {
      expanded = velmor::codegen::declarations()[index].entry(std::move(args), std::move(rest));
    } catch (const velmor::Fatal& fatal) {
      session.error(call_site, call_site, "macro panicked: " + fatal.message());
      return;
    }
    place_call_site(expanded, call_site);
    report_compile_errors(session, expanded);
    out.append(expand_items(session, expanded, depth + 1));
    return;
  }
  if (item.kind == syntax::ItemKind::Mod) {
    syntax::Cursor c(item.tokens.buffer, item.tokens.begin, item.tokens.end, Span::call_site());
    auto module = syntax::parse_item_mod(c);
    if (module.ok() && module->has_body) {
      const auto& buffer = *item.tokens.buffer;
      const uint32_t open = module->body_open;
      out.append(buffer, item.tokens.begin, open);
      TokenStream body;
      body.append(buffer, open + 1, open + buffer[open].partner);
      const size_t group = out.open_group(buffer[open].delimiter, buffer[open].span);
      out.tokens[group].group_span = buffer[open].group_span;
      out.append(expand_items(session, body, depth + 1));
      out.close_group(group, buffer[open + buffer[open].partner].span);
      return;
    }
  }
  item.print(out);
}

TokenStream expand_items(Session& session, const TokenStream& stream, int depth) {
  auto buffer = velmor::share<const TokenStream>(stream);
  syntax::Cursor c(buffer);
  auto file = syntax::parse_file(c);
  if (!file.ok()) {
    const auto& m = file.error().first();
    session.error(m.start, m.end, m.text);
    return stream;
  }
  TokenStream out;
  for (const auto& attr : file->inner_attrs) attr.print(out);
  for (const auto& item : file->items) expand_item(session, item, out, depth);
  return out;
}

std::string run_rustfmt(const std::string& source, bool& ok) {
  ok = false;
  char path[] = "/tmp/velmor-expand-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return source;
  FILE* f = fdopen(fd, "w");
  fwrite(source.data(), 1, source.size(), f);
  fclose(f);
  const std::string command = "rustfmt --edition 2021 --emit stdout --quiet " + std::string(path) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string formatted;
  if (pipe) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) formatted.append(chunk, n);
    ok = pclose(pipe) == 0 && !formatted.empty();
  }
  std::remove(path);
  return ok ? formatted : source;
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--raw")
      raw = true;
    else if (arg == "-h" || arg == "--help") {
      std::cout << "usage: velmor-expand [--raw] FILE.rs\n";
      return 0;
    } else
      file = arg;
  }
  if (file.empty()) {
    std::cerr << "usage: velmor-expand [--raw] FILE.rs\n";
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << file << ": error: cannot read the file\n";
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // A byte-order mark and a shebang line are no tokens.
  size_t skip = 0;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) skip = 3;
  if (text.compare(skip, 2, "#!") == 0 && text.compare(skip, 3, "#![") != 0) {
    while (skip < text.size() && text[skip] != '\n') ++skip;
  }
  const std::string blanked = std::string(skip, ' ') + text.substr(skip);

  Session session;
  session.file = file;
  auto& maker = session.map.add_file(file, blanked);
  auto lexed = velmor::tokens::lex(blanked, maker);
  if (!lexed.ok()) {
    const auto& m = lexed.error().first();
    session.error(m.start, m.end, m.text);
    return 1;
  }
  WarningPrinter warnings(session);
  velmor::log::set_subscriber(&warnings);
  TokenStream expanded = expand_items(session, lexed.value(), 0);
  velmor::log::set_subscriber(nullptr);

  std::string source = velmor::tokens::to_string(expanded) + "\n";
  if (!raw) {
    bool ok = false;
    source = run_rustfmt(source, ok);
  }
  std::cout << source;
  return session.errors ? 1 : 0;
}
