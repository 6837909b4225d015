// Compile and match times of the regex engine for the expressions the path
// compiler writes.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/regex/regex.hpp"

namespace {

using velmor::regex::CompileError;
using velmor::regex::Regex;

std::string sixteen_segments() {
  std::string pattern = "((?s-m)^";
  for (int i = 0; i < 16; ++i) pattern += "/s" + std::to_string(i) + "/(?P<p" + std::to_string(i) + ">[^/]+)";
  return pattern + ")$";
}

std::string sixteen_segment_path() {
  std::string path;
  for (int i = 0; i < 16; ++i) path += "/s" + std::to_string(i) + "/value" + std::to_string(i);
  return path;
}

const std::string kUser = "((?s-m)^/users/(?P<id>[^/]+))$";
const std::string kLetters = R"(((?s-m)^/tags/(?P<tag>\p{L}+))$)";

void compile_pattern(benchmark::State& state, const std::string& pattern) {
  for (auto _ : state) {
    CompileError error;
    auto re = Regex::compile(pattern, error);
    benchmark::DoNotOptimize(re);
  }
}

void match_pattern(benchmark::State& state, const std::string& pattern, const std::string& text) {
  CompileError error;
  auto re = Regex::compile(pattern, error);
  if (!re) {
    state.SkipWithError(error.message.c_str());
    return;
  }
  for (auto _ : state) {
    auto caps = re->captures(text);
    benchmark::DoNotOptimize(caps);
  }
}

void BM_CompileUser(benchmark::State& s) { compile_pattern(s, kUser); }
void BM_CompileSixteenSegments(benchmark::State& s) { compile_pattern(s, sixteen_segments()); }
void BM_CompileLetters(benchmark::State& s) { compile_pattern(s, kLetters); }
void BM_MatchUser(benchmark::State& s) { match_pattern(s, kUser, "/users/12345"); }
void BM_MatchSixteenSegments(benchmark::State& s) { match_pattern(s, sixteen_segments(), sixteen_segment_path()); }
void BM_MatchLetters(benchmark::State& s) { match_pattern(s, kLetters, "/tags/übersetzungsprogramm"); }

BENCHMARK(BM_CompileUser);
BENCHMARK(BM_CompileSixteenSegments);
BENCHMARK(BM_CompileLetters);
BENCHMARK(BM_MatchUser);
BENCHMARK(BM_MatchSixteenSegments);
BENCHMARK(BM_MatchLetters);

}  // namespace

BENCHMARK_MAIN();
