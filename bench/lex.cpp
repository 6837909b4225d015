// Lexing speed over real Rust sources (every .rs file of syn's and
// regex-syntax's sources from the Debian registry), and printing them back;
// and lexing identifiers made to cost the most per character (long runs of
// combining marks that NFC must reorder), whose time must grow linearly with
// their length.
//
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
//   cmake --build build/bench --target bench_lex && build/bench/bench_lex
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tokens/lexer.hpp"

namespace {

using velmor::tokens::Span;
using velmor::tokens::SpanMaker;

const std::vector<std::string>& sources() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    for (const char* dir :
         {"/usr/share/cargo/registry/syn-1.0.107/src", "/usr/share/cargo/registry/regex-syntax-0.6.27/src"}) {
      std::error_code ec;
      for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".rs") continue;
        std::ifstream in(it->path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
    return out;
  }();
  return files;
}

// Hands out a new span per range, as the host and the source maps do.
class CountingSpans final : public SpanMaker {
 public:
  Span make(uint32_t, uint32_t) override { return Span{++next_}; }

 private:
  uint32_t next_ = 0;
};

template <bool fresh_spans>
void lex_sources(benchmark::State& state) {
  const auto& files = sources();
  if (files.empty()) {
    state.SkipWithError("no sources found");
    return;
  }
  int64_t bytes = 0;
  size_t tokens = 0;
  for (auto _ : state) {
    for (const std::string& text : files) {
      CountingSpans counting;
      auto lexed = fresh_spans ? velmor::tokens::lex(text, counting) : velmor::tokens::lex(text, Span::call_site());
      if (!lexed.ok()) {
        state.SkipWithError("a source does not lex");
        return;
      }
      tokens += lexed->size();
      benchmark::DoNotOptimize(lexed);
      bytes += static_cast<int64_t>(text.size());
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

// Printing the tokens of every source back to text.
void print_sources(benchmark::State& state) {
  std::vector<velmor::tokens::TokenStream> streams;
  for (const std::string& text : sources()) {
    auto lexed = velmor::tokens::lex(text, Span::call_site());
    if (!lexed.ok()) {
      state.SkipWithError("a source does not lex");
      return;
    }
    streams.push_back(std::move(lexed).value());
  }
  if (streams.empty()) {
    state.SkipWithError("no sources found");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& stream : streams) {
      const std::string printed = velmor::tokens::to_string(stream);
      bytes += static_cast<int64_t>(printed.size());
      benchmark::DoNotOptimize(printed.data());
    }
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(print_sources)->Name("print/sources")->Unit(benchmark::kMillisecond);

// `a` and then `n` pairs of U+0301 (class 230) and U+0316 (class 220): NFC
// puts every U+0316 before every U+0301.
void lex_marks(benchmark::State& state) {
  std::string text = "a";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\xCC\x81\xCC\x96";
  for (auto _ : state) {
    auto lexed = velmor::tokens::lex(text, Span::call_site());
    if (!lexed.ok() || lexed->size() != 1) {
      state.SkipWithError("the identifier does not lex");
      return;
    }
    benchmark::DoNotOptimize(lexed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(lex_marks)->Name("lex/combining_marks")->RangeMultiplier(4)->Range(64, 16384)->Complexity();

BENCHMARK_TEMPLATE(lex_sources, true)->Name("lex/spans_per_token")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(lex_sources, false)->Name("lex/one_span")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
