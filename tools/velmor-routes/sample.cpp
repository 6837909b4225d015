#include "tools/velmor-routes/sample.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/base/utf8.hpp"
#include "platform/regex/compile.hpp"
#include "platform/regex/parse.hpp"
#include "platform/regex/translate.hpp"

namespace velmor::routes_tool {
namespace {

using regex::CharClass;
using regex::Inst;
using regex::Op;
using regex::Program;

constexpr char32_t no_char = utf8::kInvalid;

// The kinds of character a path is made of, one path per kind.
enum class CharKind : uint8_t { Lower, Digit, Upper, Dash, Underscore, Dot, Tilde, Beyond, count };

struct CharRange {
  char32_t lo;
  char32_t hi;
};

// The first member of `set` in [lo, hi], or `no_char`.
char32_t first_in(const CharClass& set, char32_t lo, char32_t hi) {
  for (const regex::ClassRange& range : set.ranges()) {
    if (range.hi < lo) continue;
    if (range.lo > hi) break;
    return std::max<char32_t>(range.lo, lo);
  }
  return no_char;
}

// A member of `set`: one of `kind` when it has one, else the first it has
// of letters, digits, the other characters that need no escape in a URL,
// the rest of printable ASCII but for `/`, `?`, `#` and `%`, and last
// anything.
char32_t pick(const CharClass& set, CharKind kind) {
  static constexpr CharRange preferred[] = {
      {'a', 'z'}, {'0', '9'}, {'A', 'Z'}, {'-', '-'}, {'_', '_'}, {'.', '.'}, {'~', '~'}, {0xE9, 0xE9},
  };
  static constexpr CharRange fallback[] = {
      {'a', 'z'},       {'0', '9'}, {'A', 'Z'}, {'-', '-'}, {'_', '_'}, {'.', '.'}, {'~', '~'},
      {'!', '"'},       {'$', '$'}, {'&', '.'}, {':', '>'}, {'@', '@'}, {'[', '`'}, {'{', '}'},
      {0xA0, 0x10FFFF}, {'%', '%'}, {'#', '#'}, {'?', '?'}, {' ', ' '}, {'/', '/'},
  };
  const CharRange& own = preferred[static_cast<size_t>(kind)];
  if (char32_t c = first_in(set, own.lo, own.hi); c != no_char) return c;
  for (const CharRange& range : fallback)
    if (char32_t c = first_in(set, range.lo, range.hi); c != no_char) return c;
  return set.ranges().empty() ? no_char : set.ranges().front().lo;
}

std::optional<Program> program_of(const router::ResourceDef& pattern) {
  if (pattern.pattern_type.kind != router::PatternType::Kind::Compiled || !pattern.pattern_type.regex)
    return std::nullopt;
  auto ast = regex::parse(pattern.pattern_type.regex->pattern(), regex::ParseOptions{});
  if (!ast) return std::nullopt;
  auto hir = regex::translate(*ast);
  if (!hir) return std::nullopt;
  auto program = regex::compile(*hir, regex::kDefaultSizeLimit);
  if (!program) return std::nullopt;
  return std::move(*program);
}

// Walks of more states than this are not made.
constexpr size_t max_walk_states = size_t{1} << 24;

// The shortest text of at least `min_length` characters that the program
// accepts, characters picked by `kind`; `reverse` tries the lower-priority
// branch of each split first.
std::optional<std::string> shortest(const Program& program, CharKind kind, bool reverse, size_t min_length = 0) {
  // A state is an instruction, whether the end of the text has been
  // asserted there (nothing may be taken after it), and the length so far
  // up to `min_length`. Each is entered once: the first time is by a
  // shortest way.
  const size_t levels = min_length + 1;
  if (program.insts.size() * 2 > max_walk_states / levels) return std::nullopt;
  std::vector<uint8_t> seen(program.insts.size() * 2 * levels, 0);
  struct Node {
    uint32_t parent;
    char32_t c;
  };
  std::vector<Node> nodes;  // the texts so far, as a tree: node 0 is the empty text
  nodes.push_back(Node{0, no_char});
  struct Thread {
    uint32_t inst;
    uint32_t node;
  };
  std::vector<Thread> layer;
  std::vector<Thread> next;
  std::vector<std::pair<uint32_t, bool>> stack;  // (instruction, ended)
  std::optional<uint32_t> matched;

  // Follows the instructions that take no character from `inst`, in
  // priority order; those that take one join `out`.
  auto closure = [&](uint32_t inst, uint32_t node, size_t length, std::vector<Thread>& out) {
    const bool at_start = length == 0;
    const size_t level = std::min(length, min_length);
    stack.clear();
    stack.emplace_back(inst, false);
    while (!stack.empty() && !matched) {
      auto [pc, ended] = stack.back();
      stack.pop_back();
      const size_t state = (size_t{pc} * 2 + (ended ? 1 : 0)) * levels + level;
      if (pc >= program.insts.size() || seen[state]) continue;
      seen[state] = 1;
      const Inst& in = program.insts[pc];
      switch (in.op) {
        case Op::Match:
          if (length >= min_length) matched = node;
          break;
        case Op::Char:
        case Op::Class:
          if (!ended) out.push_back(Thread{pc, node});
          break;
        case Op::Split:
          // The stack is last in, first out: the branch tried first goes on last.
          stack.emplace_back(reverse ? in.out : in.out1, ended);
          stack.emplace_back(reverse ? in.out1 : in.out, ended);
          break;
        case Op::Jump:
        case Op::Save:
          stack.emplace_back(in.out, ended);
          break;
        case Op::Look:
          switch (in.look) {
            case regex::Look::StartText:
              if (at_start) stack.emplace_back(in.out, ended);
              break;
            case regex::Look::StartLine:
            case regex::Look::StartLineCrlf:
              if (at_start || nodes[node].c == '\n' || nodes[node].c == '\r') stack.emplace_back(in.out, ended);
              break;
            case regex::Look::EndText:
            case regex::Look::EndLine:
            case regex::Look::EndLineCrlf:
              stack.emplace_back(in.out, true);
              break;
            default:  // word boundaries: taken as holding, checked on the whole path afterwards
              stack.emplace_back(in.out, ended);
              break;
          }
          break;
      }
    }
  };

  closure(program.start, 0, 0, layer);
  for (size_t length = 1; !matched && !layer.empty(); ++length) {
    next.clear();
    for (const Thread& thread : layer) {
      const Inst& in = program.insts[thread.inst];
      const char32_t c = in.op == Op::Char ? static_cast<char32_t>(in.arg) : pick(program.classes[in.arg], kind);
      if (c == no_char) continue;
      nodes.push_back(Node{thread.node, c});
      closure(in.out, static_cast<uint32_t>(nodes.size() - 1), length, next);
      if (matched) break;
    }
    std::swap(layer, next);
  }
  if (!matched) return std::nullopt;
  std::vector<char32_t> reversed;
  for (uint32_t n = *matched; n != 0; n = nodes[n].parent) reversed.push_back(nodes[n].c);
  std::string text;
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) utf8::append(text, *it);
  return text;
}

}  // namespace

std::vector<std::string> sample_paths(const router::ResourceDef& pattern) {
  if (pattern.pattern_type.kind == router::PatternType::Kind::Plain) return {pattern.pattern_type.plain};
  std::vector<std::string> paths;
  const std::optional<Program> program = program_of(pattern);
  if (!program) return paths;
  auto add = [&](std::optional<std::string> path) {
    if (path && std::find(paths.begin(), paths.end(), *path) == paths.end() && pattern.match_path(*path))
      paths.push_back(std::move(*path));
  };
  for (bool reverse : {false, true})
    for (uint8_t k = 0; k < static_cast<uint8_t>(CharKind::count); ++k)
      add(shortest(*program, static_cast<CharKind>(k), reverse));
  // And one a character longer than the first, where a segment takes more
  // than the fewest characters (`{x:[a-z]{2,3}}` is not only two letters).
  if (!paths.empty()) {
    size_t length = 0;
    for (unsigned char c : paths.front()) length += (c & 0xC0) != 0x80;
    add(shortest(*program, CharKind::Lower, false, length + 1));
  }
  return paths;
}

std::string first_sample_path(const router::ResourceDef& pattern, bool& found) {
  found = false;
  if (pattern.pattern_type.kind == router::PatternType::Kind::Plain) {
    found = true;
    return pattern.pattern_type.plain;
  }
  const std::optional<Program> program = program_of(pattern);
  if (!program) return {};
  std::optional<std::string> path = shortest(*program, CharKind::Lower, false);
  if (!path || !pattern.match_path(*path)) {
    // The lowercase path fails on an assertion: any of the others.
    std::vector<std::string> all = sample_paths(pattern);
    if (all.empty()) return {};
    found = true;
    return all.front();
  }
  found = true;
  return *path;
}

}  // namespace velmor::routes_tool
