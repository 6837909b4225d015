// Compile and match times of the regex engine: for the expressions the path
// compiler writes, and for long patterns of one shape at three lengths each,
// where the time must grow in proportion to the length (Google Benchmark
// fits the growth; each is printed as "..._BigO" and "..._RMS").
#include <benchmark/benchmark.h>

#include <string>

#include "platform/regex/regex.hpp"

namespace {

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

std::string repeat(const std::string& text, int64_t times) {
  std::string out;
  for (int64_t i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kUser = "((?s-m)^/users/(?P<id>[^/]+))$";
const std::string kLetters = R"(((?s-m)^/tags/(?P<tag>\p{L}+))$)";

void compile_pattern(benchmark::State& state, const std::string& pattern) {
  for (auto _ : state) {
    auto re = Regex::compile(pattern);
    benchmark::DoNotOptimize(re);
  }
}

void match_pattern(benchmark::State& state, const std::string& pattern, const std::string& text) {
  auto re = Regex::compile(pattern);
  if (!re) {
    state.SkipWithError(re.error().message.c_str());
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

// --- long patterns of one shape: state.range(0) repetitions of a piece ----

void compile_shape(benchmark::State& state, const std::string& head, const std::string& piece,
                   const std::string& tail = "") {
  const std::string pattern = head + repeat(piece, state.range(0)) + tail;
  compile_pattern(state, pattern);
  state.SetComplexityN(state.range(0));
}

// `/{a:||||...}`: 160,000 alternatives once took seconds.
void BM_CompileAlternatives(benchmark::State& s) { compile_shape(s, "", "|"); }
// Every name checked against the earlier ones.
void BM_CompileNamedGroups(benchmark::State& s) {
  std::string pattern;
  for (int64_t i = 0; i < s.range(0); ++i) pattern += "(?P<n" + std::to_string(i) + ">)";
  compile_pattern(s, pattern);
  s.SetComplexityN(s.range(0));
}
// A big class folded per occurrence (past the size limit: the work before
// the refusal).
void BM_CompileCaseInsensitiveClasses(benchmark::State& s) { compile_shape(s, "", R"((?i)\pL)"); }
// Classes nested 240 deep, folded or negated at every level.
void BM_CompileNestedFoldedClasses(benchmark::State& s) {
  compile_shape(s, "(?i)", repeat("[", 240) + R"(\pL)" + repeat("]", 240));
}
void BM_CompileNestedNegatedClasses(benchmark::State& s) {
  compile_shape(s, "", repeat("[^", 240) + R"(\pL)" + repeat("]", 240));
}
// Chains of intersections, each side a big folded class.
void BM_CompileClassIntersections(benchmark::State& s) {
  compile_shape(s, "(?i)", "[\\pL" + repeat("&&\\pL", 120) + "]");
}
// Counted repetitions side by side (past the size limit).
void BM_CompileCountedRepetitions(benchmark::State& s) { compile_shape(s, "", "a{1000}"); }
// Groups of alternatives nested beyond the nesting limit.
void BM_CompileNestedAlternatives(benchmark::State& s) { compile_shape(s, "", "(?:a|"); }
// Stars of stars over a text of state.range(0) characters that does not match.
void BM_MatchNestedStars(benchmark::State& s) {
  match_pattern(s, "(a*)*b", std::string(static_cast<size_t>(s.range(0)), 'a'));
  s.SetComplexityN(s.range(0));
}

BENCHMARK(BM_CompileAlternatives)->Arg(40000)->Arg(80000)->Arg(160000)->Complexity();
BENCHMARK(BM_CompileNamedGroups)->Arg(15000)->Arg(30000)->Arg(60000)->Complexity();
BENCHMARK(BM_CompileCaseInsensitiveClasses)->Arg(1000)->Arg(2000)->Arg(4000)->Complexity();
BENCHMARK(BM_CompileNestedFoldedClasses)->Arg(10)->Arg(20)->Arg(40)->Complexity();
BENCHMARK(BM_CompileNestedNegatedClasses)->Arg(10)->Arg(20)->Arg(40)->Complexity();
BENCHMARK(BM_CompileClassIntersections)->Arg(10)->Arg(20)->Arg(40)->Complexity();
BENCHMARK(BM_CompileCountedRepetitions)->Arg(1000)->Arg(2000)->Arg(4000)->Complexity();
BENCHMARK(BM_CompileNestedAlternatives)->Arg(100000)->Arg(200000)->Arg(400000)->Complexity();
BENCHMARK(BM_MatchNestedStars)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
