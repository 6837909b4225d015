// velmor-syntax: parses Rust files item by item and checks that printing
// the parsed items gives back the very tokens of the file.
//
// Per file it reports `FILE: ok N items` (`1 item`), or the first failure as
// `FILE:LINE:COL: message`, on standard output. With --deep every item is
// also checked deeply (function bodies, statements, expressions). The exit
// status is 1 when any file cannot be read, fails to lex or parse, or
// prints back differently.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/source_map.hpp"
#include "tools/cli/args.hpp"
#include "tools/cli/entry.hpp"
#include "tools/cli/input.hpp"

namespace velmor::syntax_tool {
namespace {

using tokens::TokenStream;

// Index of the first token where `a` and `b` differ in text or in spans,
// or -1 when they are the same.
long first_difference(const TokenStream& a, const TokenStream& b) {
  // Text is settled first, spans second. The inner loop indexes `b` by the size of `a`, so it
  // relies on same_tokens having found both streams equally long.
  if (tokens::same_tokens(a, b)) {
    for (size_t i = 0; i < a.size(); ++i) {
      const tokens::Token& x = a[i];
      const tokens::Token& y = b[i];
      // Only an opening token has its `group_span` compared; other kinds are judged by `span` and
      // `origin` alone.
      if (x.span != y.span || x.origin != y.origin || (x.kind == tokens::Kind::Open && x.group_span != y.group_span))
        return static_cast<long>(i);
    }
    return -1;
  }
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (!tokens::same_tokens(a, i, i + 1, b, i, i + 1)) return static_cast<long>(i);
  // One stream is a prefix of the other: with 5 and 7 tokens and the first 5 alike, the result is
  // 5, one past the end of the shorter stream.
  return static_cast<long>(n);
}

// `ok` is set only at the end of check_file, so each early return reports failure while `items`
// keeps the count reached so far.
struct Outcome {
  bool ok = false;
  size_t items = 0;
};

Outcome check_file(const cli::Input& input, bool deep, bool quiet) {
  Outcome outcome;
  const std::string& name = input.name;
  // The map, the lexer and the end position must all use this stripped text, or spans would point
  // at the wrong offsets.
  const std::string text = cli::without_file_prefix(input.text);

  tokens::SourceMap map;
  tokens::SpanMaker& spans = map.add_file(name, text);
  const auto at = [&](tokens::Span span) { return name + ":" + map.line_col(span); };

  auto lexed = tokens::lex(text, spans);
  if (!lexed.ok()) {
    std::cout << at(lexed.error().first().start) << ": " << lexed.error().first().text << "\n";
    return outcome;
  }
  // The cursor and the final comparison read this same buffer; `lexed` has been moved from and
  // must not be read again.
  auto buffer = velmor::share<const TokenStream>(std::move(lexed).value());
  const auto end = static_cast<uint32_t>(text.size());
  // A zero-width span just past the last byte gives the cursor a position for the end of the file.
  syntax::Cursor c(buffer, spans.make(end, end));

  TokenStream printed;
  auto inner = syntax::parse_inner_attributes(c);
  if (!inner.ok()) {
    std::cout << at(inner.error().first().start) << ": " << inner.error().first().text << "\n";
    return outcome;
  }
  // These go in before any item, because `printed` must grow in file order for its indexes to line
  // up with `buffer`.
  for (const syntax::Attribute& a : inner.value()) a.print(printed);
  // The loop ends only if each successful parse_item moves the cursor forward.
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
    // When `printed` has extra tokens, `diff` equals the buffer's size and there is no token to
    // point at, so the end span is used.
    const tokens::Span span = static_cast<size_t>(diff) < buffer->size() ? (*buffer)[diff].span : c.end_span();
    std::cout << at(span) << ": printed tokens differ from the file at token " << diff << "\n";
    return outcome;
  }
  outcome.ok = true;
  if (!quiet) std::cout << name << ": ok " << outcome.items << (outcome.items == 1 ? " item\n" : " items\n");
  return outcome;
}

// run looks these up by their long names, so a rename here must be matched there.
constexpr cli::Option options[] = {
    {"deep", 'd', "", "also parse every function body, statement and expression"},
    {"quiet", 'q', "", "report only the files that fail (and the summary)"},
};

constexpr cli::Program program_of(const char* version) {
  return cli::Program{
      "velmor-syntax",
      version,
      "[OPTIONS] FILE...",
      "Parses Rust files item by item and checks that printing the parsed items gives back\n"
      "the very tokens of the file (their text and their positions).",
      options,
      "Every FILE is checked; `-` reads standard input. Per file it prints `FILE: ok N items`,\n"
      "or the first failure as `FILE:LINE:COL: message`; with several files a last line\n"
      "`files: N, items: M, rejected: K`.\n"
      "\n"
      "Exit status: 0 when every file passes, 1 when one cannot be read or fails, 2 for\n"
      "wrong usage.",
  };
}

int run(int argc, char** argv, const char* version) {
  const cli::Program program = program_of(version);
  cli::Args args;
  // A value from parse is the exit status and ends the run; without one, `args` is ready to use.
  if (auto done = cli::parse(program, argc, argv, args)) return *done;
  const bool deep = args.has("deep");
  const bool quiet = args.has("quiet");
  const std::vector<std::string>& files = args.operands();
  if (files.empty()) return cli::usage_error(program, "no FILE given (`-` reads standard input)");
  size_t failed = 0;
  size_t items = 0;
  for (const std::string& f : files) {
    cli::Input input;
    std::string error;
    if (!cli::read_input(f, input, error)) {
      cli::report_error(program, error);
      ++failed;
      // An unreadable file counts as rejected, and the files after it are still checked.
      continue;
    }
    try {
      const Outcome o = check_file(input, deep, quiet);
      items += o.items;
      if (!o.ok) ++failed;
    } catch (const std::exception& e) {
      std::cout << input.name << ": internal error: " << e.what() << "\n";
      ++failed;
    }
  }
  // Items of failed files count too: one file passing with 4 items, one failing after 2 and one
  // unreadable give `files: 3, items: 6, rejected: 2`.
  if (files.size() > 1)
    std::cout << "files: " << files.size() << ", items: " << items << ", rejected: " << failed << "\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace velmor::syntax_tool

int velmor_syntax_main(int argc, char** argv, const char* version) {
  velmor::cli::start_program();
  return velmor::cli::finish_program(velmor::syntax_tool::run(argc, argv, version));
}
