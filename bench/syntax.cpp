// Lexing and parsing + printing throughput over real crate sources (the
// corpus crates of tests/corpus/run.sh, from /usr/share/cargo/registry or
// VELMOR_CARGO_REGISTRY); the cost of hostile shapes at three sizes each
// (deep nesting, nested invisible groups, long flat lists, printing deep
// module trees), whose fitted complexity should read O(N); and the stack
// one level of each nesting construct takes (counter `stack_per_level`, in
// bytes), in this build's frames (bench/stack_levels.sh measures the stack
// at the nesting limit in every build of interest).
//
//   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
//   cmake --build build/release --target bench_syntax && build/release/bench_syntax
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/nesting.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"

namespace {

using namespace velmor;
using bench::lexed;
using bench::nest;
using bench::repeat;
using bench::Shape;

// `texts` and `lexed` are not parallel: a text that fails to lex or parse has no entry in `lexed`,
// so an index into one says nothing about the other. Each list has its own byte count, so that a
// benchmark divides its time by the text it really worked through.
struct Corpus {
  std::vector<std::string> texts;
  std::vector<velmor::syntax::Buffer> lexed;  // of the texts that lex and parse
  size_t bytes = 0;                           // of all texts
  size_t parsed_bytes = 0;                    // of the lexed ones
};

// Built once, on the first call, and shared by the corpus benchmarks. Each of them calls it before
// its timed loop, so reading and parsing the files stays out of the figures.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    const char* env = std::getenv("VELMOR_CARGO_REGISTRY");
    const std::filesystem::path registry = env ? env : "/usr/share/cargo/registry";
    const std::vector<std::string> crates = {"syn", "regex-syntax", "serde",     "regex",      "tokio",
                                             "nom", "itertools",    "hashbrown", "serde_json", "chrono"};
    std::error_code ec;
    // With an error code, a registry that cannot be opened gives an end iterator instead of an
    // exception. The corpus is then empty and the benchmarks report that themselves.
    for (const auto& entry : std::filesystem::directory_iterator(registry, ec)) {
      const std::string name = entry.path().filename().string();
      bool wanted = false;
      // A directory counts when its name is a crate's name, a dash and a digit. The digit keeps
      // `regex-syntax-0.6.27` from matching `regex`: the character after `regex-` is `s`. The
      // length test comes first so that the index of that character is within the name. Several
      // versions of one crate all count.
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
    // A second pass keeps the token buffers of the texts that both lex and parse, so the timed
    // loops can use the result of `parse_file` without testing it. Only `parse_file` decides here;
    // the deep check of function bodies has no say.
    for (const std::string& text : out.texts) {
      // This local hides the helper `lexed` of nesting.hpp, which aborts on a text that does not
      // lex. Here such a text is skipped.
      auto lexed = tokens::lex(text, tokens::Span::call_site());
      if (!lexed.ok()) continue;
      auto buffer = velmor::share<const tokens::TokenStream>(std::move(lexed).value());
      syntax::Cursor cursor(buffer);
      if (!syntax::parse_file(cursor).ok()) continue;
      out.lexed.push_back(std::move(buffer));
      // Counted in source bytes, not tokens, so the parsing rates have the same unit as the lexing
      // rate.
      out.parsed_bytes += text.size();
    }
    return out;
  }();
  return c;
}

void BM_Lex(benchmark::State& state) {
  const Corpus& c = corpus();
  // There is no return after the error, and none is needed: once a run is skipped, the loop below
  // makes no iterations.
  if (c.texts.empty()) state.SkipWithError("no corpus crates installed");
  for (auto _ : state) {
    for (const std::string& text : c.texts) {
      auto lexed = tokens::lex(text, tokens::Span::call_site());
      benchmark::DoNotOptimize(lexed);
    }
  }
  // Texts that fail to lex are lexed in the loop as well, so the count is `bytes`, not
  // `parsed_bytes`.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

// parse_file of every file and printing of every item (lexing not counted).
void BM_ParsePrint(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.lexed.empty()) state.SkipWithError("no corpus crates installed");
  for (auto _ : state) {
    for (const auto& buffer : c.lexed) {
      // Parsing moves the cursor forward, so each iteration starts a new one on the same shared
      // buffer.
      syntax::Cursor cursor(buffer);
      auto file = syntax::parse_file(cursor);
      tokens::TokenStream out;
      // Room for as many tokens as were read keeps regrowth of the output out of the time, as long
      // as printing gives no more tokens than that.
      out.tokens.reserve(buffer->size());
      // Inner attributes stand at the head of a Rust file, so they are printed before the items.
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
      // The time includes the `parse_file` above, not the deep check alone. The outcome of the
      // check is not looked at; it is only kept from being optimised away.
      for (const syntax::Item& item : file->items) benchmark::DoNotOptimize(syntax::check_item_deep(item));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.parsed_bytes));
}
BENCHMARK(BM_ParseDeep)->Unit(benchmark::kMillisecond);

// ----- hostile shapes -----

// Parses `buffer` as a file, its function bodies too; aborts unless the
// outcome is `ok` (or, with !ok, any error: the limit's message).
void parse_deep(const syntax::Buffer& buffer, bool ok) {
  // Used by the timed loops and by the thread that measures the stack.
  syntax::Cursor c(buffer);
  auto file = syntax::parse_file(c);
  bool fine = file.ok();
  if (fine)
    for (const syntax::Item& item : file->items) fine = fine && syntax::check_item_deep(item).ok();
  // Aborts in both directions. A shape refused early would otherwise look fast, and an invalid one
  // that got accepted would be timed as if it had been refused.
  if (fine != ok) std::abort();
}

// Shapes whose size is a nesting depth, within the budget (and within the
// main thread's stack: a few MB at most in an optimised build).
const std::vector<Shape>& deep_shapes() {
  // The factors scale the depth per construct: at an argument of 2000, `type_parens` and `unary`
  // are 8000 deep and `blocks` 1000. The fit is made against the argument, and a constant factor
  // does not change whether growth is linear. The vector is static because registration keeps
  // pointers to its elements.
  static const std::vector<Shape> shapes = {
      {"type_parens", [](size_t n) { return "type T = " + nest(n * 4, "(", "u8", ")") + ";"; }},
      {"generics", [](size_t n) { return "type T = " + nest(n, "Vec<", "u8", ">") + ";"; }},
      {"modules", [](size_t n) { return nest(n, "mod m { ", "fn f() {}", " }"); }},
      {"calls", [](size_t n) { return "const C: u8 = " + nest(n, "f(", "1", ")") + ";"; }},
      {"blocks", [](size_t n) { return "fn f() { " + nest(n / 2, "{ ", "", " }") + " }"; }},
      {"closures", [](size_t n) { return "fn f() { " + repeat(n, "|x| ") + "x }"; }},
      {"unary", [](size_t n) { return "fn f() { " + repeat(n * 4, "- ") + "x }"; }},
      {"patterns", [](size_t n) { return "fn f(" + nest(n, "(", "x", ")") + ": u8) {}"; }},
  };
  return shapes;
}

// Parses the shape at the size of the argument (BM_DeepNesting, BM_FlatList).
void BM_Shape(benchmark::State& state, const Shape* shape) {
  const size_t n = static_cast<size_t>(state.range(0));
  // Text and tokens are made once, before the loop, so only parsing is timed.
  const auto buffer = lexed(shape->text(n));
  for (auto _ : state) parse_deep(buffer, true);
  state.SetComplexityN(static_cast<int64_t>(n));
}

// Shapes whose size is a length: flat lists and chains.
const std::vector<Shape>& flat_shapes() {
  // The pieces repeat the same names, as in `a: u8, a: u8, `. That is enough here, since the texts
  // only have to get through the parser, not name resolution. Each of them must parse, or
  // `BM_Shape` aborts.
  static const std::vector<Shape> shapes = {
      {"items", [](size_t n) { return "mod m { " + repeat(n, "fn f() {} ") + "}"; }},
      {"statements", [](size_t n) { return "fn f() { " + repeat(n, "x; ") + "}"; }},
      {"fields", [](size_t n) { return "struct S { " + repeat(n, "a: u8, ") + "}"; }},
      {"variants", [](size_t n) { return "enum E { " + repeat(n, "A = 1, ") + "}"; }},
      {"match_arms", [](size_t n) { return "fn f() { match x { " + repeat(n, "_ => 1, ") + "} }"; }},
      {"params", [](size_t n) { return "fn f(" + repeat(n, "a: u8, ") + ") {}"; }},
      {"generic_params", [](size_t n) { return "fn f<" + repeat(n, "T: Copy, ") + ">() {}"; }},
      {"where_predicates", [](size_t n) { return "fn f() where " + repeat(n, "T: Copy, ") + "{}"; }},
      {"bounds", [](size_t n) { return "fn f<T: " + repeat(n, "A + ") + "B>() {}"; }},
      {"path_segments", [](size_t n) { return "type T = a" + repeat(n, "::a") + ";"; }},
      {"expr_path_segments", [](size_t n) { return "fn f() { a" + repeat(n, "::a") + "; }"; }},
      {"tuple_type", [](size_t n) { return "type T = (" + repeat(n, "u8, ") + ");"; }},
      {"use_list", [](size_t n) { return "use a::{" + repeat(n, "b, ") + "};"; }},
      {"attributes", [](size_t n) { return repeat(n, "#[a] ") + "fn f() {}"; }},
      {"inner_attributes", [](size_t n) { return "fn f() { " + repeat(n, "#![a] ") + "}"; }},
      {"operators", [](size_t n) { return "fn f() { a" + repeat(n, " + a") + "; }"; }},
      {"method_chain", [](size_t n) { return "fn f() { a" + repeat(n, ".b()") + "; }"; }},
      {"else_if", [](size_t n) { return "fn f() { if a {}" + repeat(n, " else if a {}") + " }"; }},
      {"array", [](size_t n) { return "const A: [u8; 1] = [" + repeat(n, "1, ") + "];"; }},
      {"struct_literal", [](size_t n) { return "const S: S = S { " + repeat(n, "a: 1, ") + "};"; }},
  };
  return shapes;
}

// `⟦⟦⟦ .. ⟧⟧⟧` n deep around `inner`, inside `fn f() { .. }`: a capture
// handed on through n macros; or, alternating, `⟦⟦ .. ⟧ tail⟧` (groups that
// are not the whole of their parent's contents).
syntax::Buffer wrapped(size_t n, const std::string& inner, const char* tail) {
  // Rust text has no spelling for an invisible group, so the stream is put together by hand, from
  // a copy of the lexed signature. With n = 2, inner `x` and tail `; x` the result is `fn f() {
  // ⟦⟦x ; x⟧ ; x⟧ }`.
  tokens::TokenStream s = *lexed("fn f()");
  const size_t body = s.open_group(tokens::Delimiter::Brace, tokens::Span::call_site());
  velmor::Vec<size_t> opens;
  for (size_t i = 0; i < n; ++i) opens.push_back(s.open_group(tokens::Delimiter::None, tokens::Span::call_site()));
  s.append(*lexed(inner));
  // Groups close innermost first, in the reverse of the order they were opened, each by the index
  // `open_group` returned. The tail goes in just before its group closes, so it lands beside the
  // group nested in it. The decrement inside the condition lets the unsigned counter reach 0
  // without wrapping.
  for (size_t i = n; i-- > 0;) {
    if (tail) s.append(*lexed(tail));
    s.close_group(opens[i]);
  }
  s.close_group(body);
  return velmor::share<const tokens::TokenStream>(std::move(s));
}

// With `ok` false the time is that of refusing the input: the error must not cost more than linear
// work either.
void BM_InvisibleWraps(benchmark::State& state, const char* inner, const char* tail, bool ok) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto buffer = wrapped(n, inner, tail);
  for (auto _ : state) parse_deep(buffer, ok);
  state.SetComplexityN(static_cast<int64_t>(n));
}

// Statements between runs of n empty invisible groups (an empty `$vis`,
// `$($x)*` with nothing): `x; ⟦⟧.. y ⟦⟧.. + z; ⟦⟧..`.
void BM_EmptyGroupRuns(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  tokens::TokenStream s = *lexed("fn f()");
  const size_t body = s.open_group(tokens::Delimiter::Brace, tokens::Span::call_site());
  // Adds n groups at the current end of `s`, each closed as soon as it is opened, so they are
  // siblings and not nested. It must run while `body` is open. Three calls put 3n groups into the
  // function.
  const auto empties = [&] {
    for (size_t i = 0; i < n; ++i) s.close_group(s.open_group(tokens::Delimiter::None, tokens::Span::call_site()));
  };
  s.append(*lexed("x;"));
  empties();
  s.append(*lexed("y"));
  empties();
  s.append(*lexed("+ z;"));
  empties();
  s.close_group(body);
  const auto buffer = velmor::share<const tokens::TokenStream>(std::move(s));
  for (auto _ : state) parse_deep(buffer, true);
  state.SetComplexityN(static_cast<int64_t>(n));
}

// A module tree n deep whose innermost function's attribute changed:
// judged and printed.
void BM_PrintDeepModules(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto buffer = lexed(nest(n, "mod m { ", "#[get(\"/a\")] fn f() {}", " }"));
  syntax::Cursor c(buffer);
  // The whole text is one module, so it is parsed as an item and not as a file. This needs n of at
  // least 1.
  auto parsed = syntax::parse_item_mod(c);
  if (!parsed.ok()) std::abort();
  // Points into `parsed`, which is neither moved nor resized afterwards. Each module holds a
  // single item, so the walk goes down through `items[0]` and stops at the function, whose `mod`
  // is null.
  syntax::ItemMod* inner = &parsed.value();
  while (inner->items[0].mod) inner = inner->items[0].mod.get();
  tokens::TokenStream args;
  // The literal is pushed as it is spelled in source, quotes included.
  args.push_literal("\"/b\"", tokens::Span::call_site());
  // The change sits at the very bottom, beneath all n modules. If printing searched the whole
  // subtree again at each level to learn whether something changed, the work would grow with the
  // square of n and the fit would show it.
  inner->items[0].fn->attrs[0] = inner->items[0].fn->attrs[0].with_args(args);
  for (auto _ : state) {
    tokens::TokenStream out;
    parsed->print(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(static_cast<int64_t>(n));
}

// ----- stack per level -----

constexpr size_t painted = size_t{64} << 20;

// The deepest stack a parse of `text` reached, on a thread whose stack was
// painted beforehand.
size_t stack_high_water(const syntax::Buffer& buffer) {
  // The stack is the caller's own mapping, so it can still be read after the thread has ended.
  void* mem = mmap(nullptr, painted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) std::abort();
  // Writes all 64 MiB, so that any byte with another value later was written by the thread.
  std::memset(mem, 0xA5, painted);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, mem, painted);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    parse_deep(*static_cast<const syntax::Buffer*>(p), true);
    return nullptr;
  };
  // The thread gets a pointer to the caller's buffer, which stays alive because of the join below.
  // The const that is cast away here is put back in `run`.
  pthread_create(&thread, &attr, run, const_cast<syntax::Buffer*>(&buffer));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // The stack grows downwards, so the scan starts at the lowest address and the first changed byte
  // marks the deepest point. Bytes at that edge which a frame reserved but did not write, or wrote
  // as 0xA5, count as untouched, so the figure can come out slightly low.
  const auto* bytes = static_cast<const unsigned char*>(mem);
  size_t untouched = 0;
  while (untouched < painted && bytes[untouched] == 0xA5) ++untouched;
  munmap(mem, painted);
  return painted - untouched;
}

// One level of each construct, in the place the macros parse it.
const std::vector<Shape>& levels() {
  static const std::vector<Shape> all = {
      {"type_parens", [](size_t n) { return "fn f(x: " + nest(n, "(", "u8", ")") + ") {}"; }},
      {"generics", [](size_t n) { return "fn f() -> " + nest(n, "Vec<", "u8", ">") + " {}"; }},
      {"where_generics", [](size_t n) { return "fn f<T>() where T: From<" + nest(n, "Vec<", "u8", ">") + "> {}"; }},
      {"qualified_paths", [](size_t n) { return "type T = " + nest(n, "<", "T", " as Tr>::A") + ";"; }},
      {"fn_pointers", [](size_t n) { return "type T = " + repeat(n, "fn() -> ") + "u8;"; }},
      {"box_dyn_fn", [](size_t n) { return "type T = " + nest(n, "Box<dyn Fn(", "u8", ")>") + ";"; }},
      {"paren_patterns", [](size_t n) { return "fn f(" + nest(n, "(", "x", ")") + ": u8) {}"; }},
      {"modules", [](size_t n) { return nest(n, "mod m { ", "", " }"); }},
      {"use_trees", [](size_t n) { return "use " + nest(n, "{", "a", "}") + ";"; }},
      {"paren_exprs", [](size_t n) { return "const C: u8 = " + nest(n, "(", "1", ")") + ";"; }},
      {"calls", [](size_t n) { return "const C: u8 = " + nest(n, "f(", "1", ")") + ";"; }},
      {"blocks", [](size_t n) { return "const C: u8 = " + nest(n, "{", "1", "}") + ";"; }},
      {"ifs", [](size_t n) { return "const C: u8 = " + nest(n, "if a { ", "1", " } else { 0 }") + ";"; }},
      {"closures", [](size_t n) { return "const C: u8 = " + repeat(n, "|| ") + "1;"; }},
      {"struct_literals", [](size_t n) { return "const C: S = " + nest(n, "S { a: ", "1", " }") + ";"; }},
      {"matches", [](size_t n) { return "const C: u8 = " + nest(n, "match x { _ => ", "1", " }") + ";"; }},
  };
  return all;
}

void BM_StackPerLevel(benchmark::State& state, const Shape* level) {
  // Lexed on the benchmark's own thread, so the lexer leaves no mark on the painted stack.
  const auto shallow = lexed(level->text(200));
  const auto deep = lexed(level->text(400));
  double per_level = 0;
  // The difference of two depths cancels what does not depend on depth, such as the thread's start
  // and the outer parse calls. If 200 levels reached 60,000 bytes and 400 reached 110,000, one
  // level takes 50,000 / 200 = 250 bytes.
  for (auto _ : state) per_level = double(stack_high_water(deep) - stack_high_water(shallow)) / 200.0;
  state.counters["stack_per_level"] = per_level;
}

// The initializer runs before `main`, so these benchmarks are known by the time it runs them. The
// shapes are passed by address, which holds because their vectors are function-local statics that
// live on after this lambda.
const bool registered = [] {
  // `oN` fits the times against N and tries no other curve, so faster growth shows up as a large
  // RMS.
  for (const Shape& s : deep_shapes())
    benchmark::RegisterBenchmark((std::string("BM_DeepNesting/") + s.name).c_str(), BM_Shape, &s)
        ->Arg(500)
        ->Arg(1000)
        ->Arg(2000)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMicrosecond);
  for (const Shape& s : flat_shapes())
    benchmark::RegisterBenchmark((std::string("BM_FlatList/") + s.name).c_str(), BM_Shape, &s)
        ->Arg(10000)
        ->Arg(40000)
        ->Arg(160000)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond);
  // The array is gone when the lambda returns, but the benchmarks keep only its string pointers,
  // and those point at literals.
  const struct {
    const char* name;
    const char* inner;
    const char* tail;
    bool ok;
    int64_t sizes[3];
  } wraps[] = {
      {"expression", "x", nullptr, true, {10000, 40000, 160000}},
      {"let_statement", "let a = 1", nullptr, true, {10000, 40000, 160000}},
      {"item", "fn g() {}", nullptr, true, {10000, 40000, 160000}},
      {"alternating_statements", "x", "; x", true, {500, 1000, 2000}},
      {"alternating_operands", "x", "+ x", true, {500, 1000, 2000}},
      {"alternating_invalid", "x", "+ x x", false, {500, 1000, 2000}},
  };
  for (const auto& w : wraps) {
    auto* b = benchmark::RegisterBenchmark((std::string("BM_InvisibleWraps/") + w.name).c_str(), BM_InvisibleWraps,
                                           w.inner, w.tail, w.ok);
    for (int64_t n : w.sizes) b->Arg(n);
    b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_EmptyGroupRuns", BM_EmptyGroupRuns)
      ->Arg(10000)
      ->Arg(40000)
      ->Arg(160000)
      ->Complexity(benchmark::oN)
      ->Unit(benchmark::kMillisecond);
  // The range gives both ends and the powers of 2 between them: 500, 512, 1024 and 2000.
  benchmark::RegisterBenchmark("BM_PrintDeepModules", BM_PrintDeepModules)
      ->RangeMultiplier(2)
      ->Range(500, 2000)
      ->Complexity(benchmark::oN)
      ->Unit(benchmark::kMicrosecond);
  // One iteration is enough: the result is the counter, not the time, and each iteration paints
  // and scans the 64 MiB stack twice.
  for (const Shape& l : levels())
    benchmark::RegisterBenchmark((std::string("BM_StackPerLevel/") + l.name).c_str(), BM_StackPerLevel, &l)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
