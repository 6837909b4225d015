#include "tools/velmor-routes/services.hpp"

#include <map>
#include <optional>
#include <tuple>

namespace velmor::routes_tool {
namespace {

using tokens::TokenStream;

using tokens::Delimiter;
using tokens::Kind;
using tokens::Token;

bool is_path_sep(const TokenStream& b, uint32_t at) { return b[at].is_punct(':') && b[at + 1].is_punct(':'); }

// The tokens [begin, end) as a path (`a`, `a::b`, `::a::b`, `crate::a`), or
// nothing when they are anything else.
std::optional<names::NamePath> as_path(const TokenStream& b, uint32_t begin, uint32_t end) {
  names::NamePath path;
  uint32_t i = begin;
  if (i + 1 < end && is_path_sep(b, i)) {
    path.global = true;
    i += 2;
  }
  for (;;) {
    if (i >= end || b[i].kind != Kind::Ident) return std::nullopt;
    path.segments.push_back(b[i].text.str());
    ++i;
    if (i == end) return path;
    if (i + 1 < end && is_path_sep(b, i)) {
      i += 2;
      continue;
    }
    return std::nullopt;
  }
}

// What a chain of method calls starts from: a place (a variable, or its
// fields: `cfg`, `self.cfg`), which several statements of one body may
// register into, or a value made at `start` (`App::new()`), which only its
// own chain does.
struct Root {
  bool place = false;
  uint32_t start = 0;
  std::string text;  // a place: "cfg", "self.cfg"
};

// The root of the chain that the `.` at `dot` continues, looking back no
// further than `floor` (the start of the group it is in).
Root root_of(const TokenStream& b, uint32_t floor, uint32_t dot) {
  std::string fields;  // of a place, read backwards: ".cfg"
  uint32_t j = dot;    // a `.` whose receiver ends before it
  for (;;) {
    if (j <= floor) return Root{false, j, {}};
    uint32_t k = j - 1;
    if (b[k].is_punct('?')) {  // `x?.service(..)`
      if (k <= floor) return Root{false, k, {}};
      --k;
    }
    const Token& last = b[k];
    if (last.kind == Kind::Ident) {
      if (k > floor && b[k - 1].is_punct('.') && !(k - 1 > floor && b[k - 2].is_punct('.'))) {
        fields = "." + last.text.str() + fields;  // a field
        j = k - 1;
        continue;
      }
      if (k >= floor + 2 && is_path_sep(b, k - 2)) return Root{false, k, {}};  // a constant's path
      return Root{true, k, last.text.str() + fields};
    }
    if (last.kind != Kind::Close || !b[k - last.partner].is_open(Delimiter::Parenthesis))
      return Root{false, k - (last.kind == Kind::Close ? last.partner : 0), {}};
    // A call: of a method, continued from its receiver, or of a path, which
    // makes the value the chain starts from.
    const uint32_t open = k - last.partner;
    uint32_t name = open;
    if (name > floor && b[name - 1].is_punct('>')) {
      // A turbofish: `.collect::<T>()`.
      int depth = 0;
      uint32_t g = name - 1;
      for (;; --g) {
        if (b[g].is_punct('>')) ++depth;
        if (b[g].is_punct('<') && --depth == 0) break;
        if (g <= floor) return Root{false, open, {}};
      }
      if (g < floor + 3 || !is_path_sep(b, g - 2)) return Root{false, open, {}};
      name = g - 2;
    }
    if (name <= floor || b[name - 1].kind != Kind::Ident) return Root{false, open, {}};
    const uint32_t ident = name - 1;
    if (ident > floor && b[ident - 1].is_punct('.') && !(ident - 1 > floor && b[ident - 2].is_punct('.'))) {
      fields.clear();  // a method call: what it is called on
      j = ident - 1;
      continue;
    }
    return Root{false, ident, {}};
  }
}

class Scanner {
 public:
  Scanner(Crate& crate, Table& table) : crate_(crate), table_(table) {}

  void module(const Module& module) {
    if (module.repeated || !module.items || !module.scope) return;
    for (const syntax::Item& item : *module.items) {
      if (item.kind == syntax::ItemKind::Mod) continue;  // a module of its own
      scan(module, item.tokens);
    }
  }

  std::vector<Group> groups() { return std::move(groups_); }

 private:
  struct Frame {
    uint32_t close;
    uint32_t body;  // the innermost function body around: its Open, or the item's start
  };

  // Every `.service(PATH)` in the item's tokens, with the function body
  // each is in: a `{..}` group that follows `fn` at its own level.
  void scan(const Module& module, const syntax::Slice& item) {
    const TokenStream& b = *item.buffer;
    std::vector<Frame> frames;
    std::vector<uint32_t> floors;  // the first token inside each open group
    uint32_t body = item.begin;
    size_t pending_fn = SIZE_MAX;  // the level at which a `fn` awaits its body
    for (uint32_t i = item.begin; i < item.end; ++i) {
      while (!frames.empty() && i > frames.back().close) {
        frames.pop_back();
        floors.pop_back();
        body = frames.empty() ? item.begin : frames.back().body;
        if (pending_fn > frames.size()) pending_fn = SIZE_MAX;
      }
      const Token& t = b[i];
      if (t.kind == Kind::Ident && !t.raw && t.text == "fn") {
        pending_fn = frames.size();
      } else if (t.is_punct(';') && pending_fn == frames.size()) {
        pending_fn = SIZE_MAX;
      } else if (t.kind == Kind::Open) {
        uint32_t inner_body = body;
        if (t.delimiter == Delimiter::Brace && pending_fn == frames.size()) {
          inner_body = i;
          pending_fn = SIZE_MAX;
        }
        frames.push_back(Frame{i + t.partner, inner_body});
        floors.push_back(i + 1);
        body = inner_body;
        continue;
      } else if (t.is_punct('.') && i + 2 < item.end && b[i + 1].is_ident("service") &&
                 b[i + 2].is_open(Delimiter::Parenthesis) && !(i > item.begin && b[i - 1].is_punct('.'))) {
        const uint32_t open = i + 2;
        const uint32_t close = open + b[open].partner;
        if (auto path = as_path(b, open + 1, close)) {
          const uint32_t floor = floors.empty() ? item.begin : floors.back();
          const Root root = root_of(b, floor, i);
          const auto key = root.place ? std::make_tuple(&b, body, root.text)
                                      : std::make_tuple(&b, root.start, std::string());
          registration(module, *path, crate_.locate(b[open + 1].span), key);
        }
      }
    }
  }

  using Key = std::tuple<const TokenStream*, uint32_t, std::string>;

  void registration(const Module& module, const names::NamePath& path, const Location& at, const Key& key) {
    std::vector<size_t> handlers;
    bool by_path = false;
    const names::FunctionRef function = crate_.names().resolve_function(module.scope, path);
    if (function.module) {
      auto found = table_.by_function.find(std::make_pair(function.module, function.name));
      if (found == table_.by_function.end()) return;  // a function that is no handler
      handlers.push_back(found->second);
      by_path = true;
    } else {
      handlers = by_name(path);
    }
    if (handlers.empty()) return;
    for (size_t handler : handlers) {
      Handler& h = table_.handlers[handler];
      if (!h.registered || (by_path && !h.registered_by_path)) h.registered_by_path = by_path;
      h.registered = true;
    }
    // A name that several handlers have registers one of them, which one
    // cannot be told: the order of the group leaves it out.
    if (handlers.size() != 1) return;
    auto [place, made] = group_index_.emplace(key, groups_.size());
    if (made) groups_.emplace_back();
    groups_[place->second].registrations.push_back(Registration{handlers.front(), by_path, at});
  }

  // The handlers of the path's last name; of those, the ones in a module
  // whose path ends with the path's other segments, when there are some.
  std::vector<size_t> by_name(const names::NamePath& path) {
    std::vector<size_t> all;
    std::vector<size_t> matching;
    auto [begin, end] = table_.by_name.equal_range(path.segments.back());
    std::string suffix;
    for (size_t i = 0; i + 1 < path.segments.size(); ++i) {
      const std::string& segment = path.segments[i];
      if (segment == "crate" || segment == "self" || segment == "super") continue;
      suffix += "::" + segment;
    }
    for (auto it = begin; it != end; ++it) {
      all.push_back(it->second);
      const std::string& module = table_.handlers[it->second].module->path;
      if (!suffix.empty() && module.ends_with(suffix)) matching.push_back(it->second);
    }
    return matching.empty() ? all : matching;
  }

  Crate& crate_;
  Table& table_;
  std::map<Key, size_t> group_index_;
  std::vector<Group> groups_;
};

}  // namespace

std::vector<Group> find_registrations(Crate& crate, Table& table) {
  Scanner scanner(crate, table);
  for (const Module& module : crate.modules()) scanner.module(module);
  return scanner.groups();
}

}  // namespace velmor::routes_tool
