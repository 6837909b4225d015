// Lexing and parsing + printing throughput over real crate sources (the
// corpus crates of tests/corpus/run.sh, from /usr/share/cargo/registry or
// VELMOR_CARGO_REGISTRY).
//
//   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
//   cmake --build build/release --target bench_syntax && build/release/bench_syntax
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"

namespace {

using namespace velmor;

struct Corpus {
  std::vector<std::string> texts;
  std::vector<velmor::syntax::Buffer> lexed;  // of the texts that lex and parse
  size_t bytes = 0;         // of all texts
  size_t parsed_bytes = 0;  // of the lexed ones
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    const char* env = std::getenv("VELMOR_CARGO_REGISTRY");
    const std::filesystem::path registry = env ? env : "/usr/share/cargo/registry";
    const std::vector<std::string> crates = {"syn", "regex-syntax", "serde", "regex", "tokio",
                                             "nom", "itertools", "hashbrown", "serde_json", "chrono"};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(registry, ec)) {
      const std::string name = entry.path().filename().string();
      bool wanted = false;
      for (const std::string& crate : crates)
        if (name.size() > crate.size() + 1 && name.compare(0, crate.size() + 1, crate + "-") == 0 &&
            name[crate.size() + 1] >= '0' && name[crate.size() + 1] <= '9')
          wanted = true;
      if (!wanted) continue;
      for (const auto& f : std::filesystem::recursive_directory_iterator(entry.path(), ec)) {
        if (f.path().extension() != ".rs") continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out.texts.push_back(s.str());
        out.bytes += out.texts.back().size();
      }
    }
    for (const std::string& text : out.texts) {
      auto lexed = tokens::lex(text, tokens::Span::call_site());
      if (!lexed.ok()) continue;
      auto buffer = velmor::share<const tokens::TokenStream>(std::move(lexed).value());
      syntax::Cursor cursor(buffer);
      if (!syntax::parse_file(cursor).ok()) continue;
      out.lexed.push_back(std::move(buffer));
      out.parsed_bytes += text.size();
    }
    return out;
  }();
  return c;
}

void BM_Lex(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.texts.empty()) state.SkipWithError("no corpus crates installed");
  for (auto _ : state) {
    for (const std::string& text : c.texts) {
      auto lexed = tokens::lex(text, tokens::Span::call_site());
      benchmark::DoNotOptimize(lexed);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

// parse_file of every file and printing of every item (lexing not counted).
void BM_ParsePrint(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.lexed.empty()) state.SkipWithError("no corpus crates installed");
  for (auto _ : state) {
    for (const auto& buffer : c.lexed) {
      syntax::Cursor cursor(buffer);
      auto file = syntax::parse_file(cursor);
      tokens::TokenStream out;
      out.tokens.reserve(buffer->size());
      for (const syntax::Attribute& a : file->inner_attrs) a.print(out);
      for (const syntax::Item& item : file->items) item.print(out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.parsed_bytes));
}
BENCHMARK(BM_ParsePrint)->Unit(benchmark::kMillisecond);

// The deep check of every item on top (function bodies parsed).
void BM_ParseDeep(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.lexed.empty()) state.SkipWithError("no corpus crates installed");
  for (auto _ : state) {
    for (const auto& buffer : c.lexed) {
      syntax::Cursor cursor(buffer);
      auto file = syntax::parse_file(cursor);
      for (const syntax::Item& item : file->items) benchmark::DoNotOptimize(syntax::check_item_deep(item));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.parsed_bytes));
}
BENCHMARK(BM_ParseDeep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
