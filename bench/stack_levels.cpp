// The stack the parser takes at the nesting limit, in the build's frames:
// for each nesting construct, the deepest nesting the limit accepts (found
// by bisection; the same in every build) and the most stack its parse
// reached, on a thread whose stack was painted beforehand. The deepest of
// these must fit in what the compiler leaves a macro
// (platform/syntax/cursor.hpp). bench/stack_levels.sh compiles this file
// with the syntax layer in each build of interest and prints the figures.
//
//   stack_levels [NAME_SUBSTRING]
#include <pthread.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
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

// Each construct where the macros parse it (signatures, where clauses,
// items, initializers) or, in function bodies, where the tools do.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"generics", [](size_t n) { return "fn f() -> " + nest(n, "Vec<", "u8", ">") + " {}"; }},
      {"where_generics", [](size_t n) { return "fn f<T>() where T: From<" + nest(n, "Vec<", "u8", ">") + "> {}"; }},
      {"qualified_paths", [](size_t n) { return "type T = " + nest(n, "<", "T", " as Tr>::A") + ";"; }},
      {"fn_pointers", [](size_t n) { return "type T = " + repeat(n, "fn() -> ") + "u8;"; }},
      {"box_dyn_fn", [](size_t n) { return "type T = " + nest(n, "Box<dyn Fn(", "u8", ")>") + ";"; }},
      {"impl_bounds", [](size_t n) { return "fn f() -> " + nest(n, "impl Iterator<Item = ", "u8", ">") + " {}"; }},
      {"assoc_bounds", [](size_t n) { return "fn f<T: " + nest(n, "Iterator<Item: ", "Copy", ">") + ">() {}"; }},
      {"array_lengths", [](size_t n) { return "type T = [u8; " + nest(n, "[", "1", "; 1]") + "];"; }},
      {"paren_patterns", [](size_t n) { return "fn f(" + nest(n, "(", "x", ")") + ": u8) {}"; }},
      {"struct_patterns", [](size_t n) { return "fn f(" + nest(n, "S { a: ", "x", " }") + ": u8) {}"; }},
      {"tuple_struct_patterns", [](size_t n) { return "fn f(" + nest(n, "S(", "x", ")") + ": u8) {}"; }},
      {"binding_patterns", [](size_t n) { return "fn f(" + repeat(n, "x @ ") + "x: u8) {}"; }},
      {"modules", [](size_t n) { return nest(n, "mod m { ", "", " }"); }},
      {"use_trees", [](size_t n) { return "use " + nest(n, "{", "a", "}") + ";"; }},
      {"calls", [](size_t n) { return "const C: u8 = " + nest(n, "f(", "1", ")") + ";"; }},
      {"negated_calls", [](size_t n) { return "const C: u8 = " + nest(n, "-f(", "1", ")") + ";"; }},
      {"method_calls", [](size_t n) { return "const C: u8 = " + nest(n, "a.f(", "1", ")") + ";"; }},
      {"index", [](size_t n) { return "const C: u8 = " + nest(n, "a[", "1", "]") + ";"; }},
      {"sums", [](size_t n) { return "const C: u8 = " + nest(n, "1 + f(", "1", ")") + ";"; }},
      {"assignments", [](size_t n) { return "const C: u8 = " + repeat(n, "a = ") + "1;"; }},
      {"paren_exprs", [](size_t n) { return "const C: u8 = " + nest(n, "(", "1", ")") + ";"; }},
      {"arrays", [](size_t n) { return "const C: u8 = " + nest(n, "[", "1", "]") + ";"; }},
      {"struct_literals", [](size_t n) { return "const C: S = " + nest(n, "S { a: ", "1", " }") + ";"; }},
      {"closures", [](size_t n) { return "const C: u8 = " + repeat(n, "|| ") + "1;"; }},
      {"matches", [](size_t n) { return "const C: u8 = " + nest(n, "match x { _ => ", "1", " }") + ";"; }},
      {"returns", [](size_t n) { return "const C: u8 = " + repeat(n, "return ") + "1;"; }},
      {"blocks", [](size_t n) { return "const C: u8 = " + nest(n, "{", "1", "}") + ";"; }},
      {"ifs", [](size_t n) { return "const C: u8 = " + nest(n, "if a { ", "1", " } else { 0 }") + ";"; }},
      {"loops", [](size_t n) { return "fn f() { " + nest(n, "loop { ", "", " }") + " }"; }},
      {"whiles", [](size_t n) { return "fn f() { " + nest(n, "while a { ", "", " }") + " }"; }},
      {"closure_blocks", [](size_t n) { return "fn f() { " + nest(n, "|| { ", "", " }") + " }"; }},
      {"let_else", [](size_t n) { return "fn f() { " + nest(n, "let x = 1 else { ", "", " };") + " }"; }},
      {"body_items", [](size_t n) { return nest(n, "fn a() { ", "", " }"); }},
      {"body_impls", [](size_t n) { return nest(n, "fn a() { impl S { ", "", " } }"); }},
  };
  return all;
}

// The outcome of a parse of the file, function bodies included.
struct Outcome {
  bool ok = false;
  std::string message;  // of a failure
};

Outcome parse_deep(const syntax::Buffer& buffer) {
  syntax::Cursor c(buffer);
  auto file = syntax::parse_file(c);
  if (!file.ok()) return {false, file.error().first().text};
  for (const syntax::Item& item : file->items) {
    auto checked = syntax::check_item_deep(item);
    if (!checked.ok()) return {false, checked.error().first().text};
  }
  return {true, ""};
}

constexpr size_t stack_size = size_t{64} << 20;

struct Run {
  const syntax::Buffer* buffer;
  Outcome outcome;
};

// The outcome of the parse, and the deepest stack it reached (bytes).
size_t parse_on_painted_stack(const syntax::Buffer& buffer, Outcome& outcome) {
  void* mem = mmap(nullptr, stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) std::abort();
  std::memset(mem, 0xA5, stack_size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, mem, stack_size);
  pthread_t thread;
  Run run{&buffer, {}};
  auto body = [](void* p) -> void* {
    Run& r = *static_cast<Run*>(p);
    r.outcome = parse_deep(*r.buffer);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &run) != 0) std::abort();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  const auto* bytes = static_cast<const unsigned char*>(mem);
  size_t untouched = 0;
  while (untouched < stack_size && bytes[untouched] == 0xA5) ++untouched;
  munmap(mem, stack_size);
  outcome = run.outcome;
  return stack_size - untouched;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-22s %7s %10s %9s  %s\n", "construct", "deepest", "stack", "per level", "one deeper");
  size_t worst = 0;
  for (const Shape& s : shapes()) {
    if (argc > 1 && !std::strstr(s.name, argv[1])) continue;
    // Bisection on the counted limit: ok at `lo`, refused at `hi`.
    size_t lo = 1;
    size_t hi = 16384;
    Outcome outcome;
    parse_on_painted_stack(lexed(s.text(hi)), outcome);
    if (outcome.ok) {
      std::printf("%-22s accepted %zu deep\n", s.name, hi);
      continue;
    }
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      parse_on_painted_stack(lexed(s.text(mid)), outcome);
      (outcome.ok ? lo : hi) = mid;
    }
    Outcome at_limit;
    const size_t used = parse_on_painted_stack(lexed(s.text(lo)), at_limit);
    const size_t shallow = parse_on_painted_stack(lexed(s.text(lo / 2)), outcome);
    Outcome past;
    parse_on_painted_stack(lexed(s.text(hi)), past);
    std::printf("%-22s %7zu %10zu %9.0f  %s\n", s.name, lo, used, double(used - shallow) / double(lo - lo / 2),
                past.message.c_str());
    if (!at_limit.ok) std::printf("  (refused at its own limit: %s)\n", at_limit.message.c_str());
    if (used > worst) worst = used;
  }
  std::printf("deepest stack: %zu bytes\n", worst);
}
