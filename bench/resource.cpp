// Path patterns: compiling a definition and matching a path against it, for
// a one-segment pattern, the 16-segment maximum, and a Unicode class body;
// and the kept capture names, whose cost per new name must not grow with
// the number already kept (a pattern may name tens of thousands of groups),
// nor the macros' check of a pattern with its number of segments.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "router/src/name_storage.hpp"
#include "router/src/resource.hpp"

namespace {

using velmor::router::ResourceDef;

struct Subject {
  std::string pattern;
  std::string path;
};

Subject sixteen_segments() {
  Subject s;
  for (int i = 1; i <= 16; ++i) {
    s.pattern += "/{p" + std::to_string(i) + "}";
    s.path += "/value" + std::to_string(i);
  }
  return s;
}

const Subject& subject(int which) {
  static const Subject subjects[] = {
      {"/users/{id}", "/users/12345"},
      sixteen_segments(),
      {"/wiki/{title:\\p{L}+}", "/wiki/Ünïcödé日本語Straße"},
  };
  return subjects[which];
}

void set_label(benchmark::State& state, int which) {
  static const char* const labels[] = {"/users/{id}", "16 segments", "\\p{L}+"};
  state.SetLabel(labels[which]);
}

void BM_Compile(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& pattern = subject(which).pattern;
  for (auto _ : state) {
    auto def = ResourceDef::new_(pattern);
    benchmark::DoNotOptimize(def);
  }
  set_label(state, which);
}
BENCHMARK(BM_Compile)->DenseRange(0, 2);

void BM_Match(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const ResourceDef def = ResourceDef::new_(subject(which).pattern).value();
  const std::string& path = subject(which).path;
  if (!def.match_path(path)) {
    state.SkipWithError("the path does not match");
    return;
  }
  for (auto _ : state) {
    auto found = def.match_path(path);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(path.size()));
  set_label(state, which);
}
BENCHMARK(BM_Match)->DenseRange(0, 2);

// N names never kept before, per iteration: kept names are never released,
// so every iteration takes fresh ones.
void BM_KeepNewNames(benchmark::State& state) {
  static int round = 0;
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> names;
    const std::string prefix = "r" + std::to_string(round++) + "_";
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    state.ResumeTiming();
    for (const std::string& name : names) benchmark::DoNotOptimize(velmor::router::keep_name(name));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_KeepNewNames)->Arg(15000)->Arg(30000)->Arg(60000)->Iterations(4)->Complexity();

// The macros' check of a pattern with N distinct names, far past the limit
// of 16: refused in time linear in the pattern, the names never compared
// pairwise.
void BM_CheckTooManySegments(benchmark::State& state) {
  std::string pattern;
  for (int64_t i = 0; i < state.range(0); ++i) pattern += "/{a" + std::to_string(i) + "}";
  for (auto _ : state) {
    auto checked = velmor::router::check_pattern(pattern);
    benchmark::DoNotOptimize(checked);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckTooManySegments)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
