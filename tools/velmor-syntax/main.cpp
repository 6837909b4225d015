// velmor-syntax: parses Rust files item by item and checks that printing
// the parsed items gives back the very tokens of the file.
//
//   velmor-syntax [--deep] [--quiet] FILE...
//
// Per file it reports `FILE: ok N items`, or the first failure as
// `FILE:LINE:COL: message`. With --deep every item is also checked deeply
// (function bodies, statements, expressions). The exit status is 1 when any
// file fails to lex or parse, or prints back differently.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/syntax/grammar.hpp"
#include "platform/syntax/parse_internal.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/source_map.hpp"

namespace {

using namespace velmor;
using tokens::TokenStream;

// What the compiler skips before lexing a file: a byte order mark, and a
// `#!` first line unless it starts an inner attribute (`#![`). The line
// break stays, so lines keep their numbers.
std::string strip_file_prefix(std::string text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.erase(0, 3);
  if (text.size() >= 2 && text[0] == '#' && text[1] == '!') {
    size_t i = 2;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i >= text.size() || text[i] != '[') {
      const size_t eol = text.find('\n');
      text.erase(0, eol == std::string::npos ? text.size() : eol);
    }
  }
  return text;
}

// Index of the first token where `a` and `b` differ in text or in spans,
// or -1 when they are the same.
long first_difference(const TokenStream& a, const TokenStream& b) {
  if (tokens::same_tokens(a, b)) {
    for (size_t i = 0; i < a.size(); ++i) {
      const tokens::Token& x = a[i];
      const tokens::Token& y = b[i];
      if (x.span != y.span || x.origin != y.origin || (x.kind == tokens::Kind::Open && x.group_span != y.group_span))
        return static_cast<long>(i);
    }
    return -1;
  }
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (!tokens::same_tokens(a, i, i + 1, b, i, i + 1)) return static_cast<long>(i);
  return static_cast<long>(n);
}

struct Outcome {
  bool ok = false;
  size_t items = 0;
};

Outcome check_file(const std::string& name, bool deep, bool quiet) {
  Outcome outcome;
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::cout << name << ": cannot read file\n";
    return outcome;
  }
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = strip_file_prefix(content.str());

  tokens::SourceMap map;
  tokens::SpanMaker& spans = map.add_file(name, text);
  const auto at = [&](tokens::Span span) { return name + ":" + map.line_col(span); };

  auto lexed = tokens::lex(text, spans);
  if (!lexed.ok()) {
    std::cout << at(lexed.error().first().start) << ": " << lexed.error().first().text << "\n";
    return outcome;
  }
  auto buffer = velmor::share<const TokenStream>(std::move(lexed).value());
  const auto end = static_cast<uint32_t>(text.size());
  syntax::Cursor c(buffer, spans.make(end, end));

  TokenStream printed;
  auto inner = syntax::detail::parse_inner_attributes(c);
  if (!inner.ok()) {
    std::cout << at(inner.error().first().start) << ": " << inner.error().first().text << "\n";
    return outcome;
  }
  for (const syntax::Attribute& a : inner.value()) a.print(printed);
  while (!c.at_end()) {
    auto item = syntax::parse_item(c);
    if (!item.ok()) {
      std::cout << at(item.error().first().start) << ": " << item.error().first().text << "\n";
      return outcome;
    }
    if (deep) {
      auto checked = syntax::check_item_deep(item.value());
      if (!checked.ok()) {
        std::cout << at(checked.error().first().start) << ": " << checked.error().first().text << "\n";
        return outcome;
      }
    }
    item->print(printed);
    ++outcome.items;
  }

  const long diff = first_difference(*buffer, printed);
  if (diff >= 0) {
    const tokens::Span span = static_cast<size_t>(diff) < buffer->size() ? (*buffer)[diff].span : c.end_span();
    std::cout << at(span) << ": printed tokens differ from the file at token " << diff << "\n";
    return outcome;
  }
  outcome.ok = true;
  if (!quiet) std::cout << name << ": ok " << outcome.items << " items\n";
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  bool deep = false;
  bool quiet = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--deep") {
      deep = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << "usage: velmor-syntax [--deep] [--quiet] FILE...\n";
      return 0;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: velmor-syntax [--deep] [--quiet] FILE...\n";
    return 2;
  }
  size_t failed = 0;
  size_t items = 0;
  for (const std::string& f : files) {
    try {
      const Outcome o = check_file(f, deep, quiet);
      items += o.items;
      if (!o.ok) ++failed;
    } catch (const std::exception& e) {
      std::cout << f << ": internal error: " << e.what() << "\n";
      ++failed;
    }
  }
  if (files.size() > 1)
    std::cout << "files: " << files.size() << ", items: " << items << ", rejected: " << failed << "\n";
  return failed == 0 ? 0 : 1;
}
