#include "tools/velmor-routes/crate.hpp"

#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/literal.hpp"
#include "tools/cli/input.hpp"

namespace velmor::routes_tool {
namespace {

using tokens::TokenStream;

// Modules nested deeper than this (through files and inline modules alike)
// are not followed.
constexpr size_t max_module_depth = syntax::max_nesting_depth;

// The value of the module's `#[path = ".."]`, if it has one.
std::optional<std::string> path_attribute(const syntax::ItemMod& module) {
  for (const syntax::Attribute& attr : module.attrs) {
    if (attr.meta != syntax::MetaKind::NameValue || !attr.path.is_ident("path")) continue;
    const TokenStream& b = *attr.contents.buffer;
    for (uint32_t i = attr.contents.begin; i < attr.contents.end; ++i) {
      if (b[i].kind != tokens::Kind::Literal) continue;
      if (auto literal = tokens::read_str_literal(b[i].text)) return literal->value;
    }
  }
  return std::nullopt;
}

// The file's path with every link and `..` resolved, to tell one file read
// twice; the path itself when it cannot be resolved.
std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

// Where the files of a module's `mod x;` items are looked for, as the
// compiler tracks it: the module's directory and, for a module read from
// `x.rs` (the non-mod-rs layout), the name `x` of the directory below it
// that holds them.
struct Crate::Directory {
  std::string dir;
  std::optional<std::string> relative;
};

Location Crate::locate(tokens::Span span) const {
  const tokens::Location found = map_.lookup(span);
  Location at;
  at.file = found.file;
  at.line = found.line;
  at.column = found.column;
  auto order = file_order_.find(found.file);
  if (order != file_order_.end()) at.file_order = order->second;
  return at;
}

void Crate::error(const Location& at, const std::string& message) {
  diagnostics_.push_back(Diagnostic{at, true, message});
}

void Crate::warning(const Location& at, const std::string& message) {
  diagnostics_.push_back(Diagnostic{at, false, message});
}

const Vec<syntax::Item>* Crate::body(const syntax::ItemMod& module) const {
  auto found = bodies_.find(&module);
  return found == bodies_.end() ? nullptr : found->second;
}

const SourceFile* Crate::read_file(const std::string& path, const Location& from, bool root) {
  cli::Input input;
  std::string why;
  if (!cli::read_input(path, input, why)) {
    error(from, why);
    return nullptr;
  }
  SourceFile& file = files_.emplace_back();
  file.name = input.name;  // "<stdin>" for `-`
  file.order = files_.size() - 1;
  file_order_.emplace(file.name, file.order);
  const std::string text = cli::without_file_prefix(std::move(input.text));
  tokens::SpanMaker& spans = map_.add_file(file.name, text);
  auto lexed = tokens::lex(text, spans);
  if (!lexed.ok()) {
    // The lexer says no more than that.
    error(locate(lexed.error().first().start),
          "the file does not lex here (an unbalanced delimiter, an unterminated literal or comment, ...): it is left "
          "out");
    return root ? &file : nullptr;
  }
  auto buffer = share<const TokenStream>(std::move(lexed).value());
  const auto end = static_cast<uint32_t>(text.size());
  syntax::Cursor c(buffer, spans.make(end, end));
  auto parsed = syntax::parse_file(c);
  if (!parsed.ok()) {
    error(locate(parsed.error().first().start), parsed.error().first().text + "; the file is left out");
    return root ? &file : nullptr;
  }
  file.parsed = std::move(parsed).value();
  return &file;
}

bool Crate::load(const std::vector<Target>& targets) {
  targets_ = targets;
  bool any = false;
  for (size_t t = 0; t < targets_.size(); ++t) {
    const std::string& root_path = targets_[t].root;
    const std::string real = real_path(root_path);
    if (by_real_path_.count(real)) continue;  // a binary whose root is the library's
    const SourceFile* file = read_file(root_path, Location{}, true);
    if (!file) continue;
    any = true;
    by_real_path_[real] = file;
    Module& root = modules_.emplace_back();
    root.path = "crate";
    root.items = &file->parsed.items;
    root.file = file;
    root.target = t;
    walk(root, parent_path(root_path), real);
  }
  // The names, once every file is there: each crate root, then each module
  // inside the one around it.
  for (Module& module : modules_) {
    if (module.repeated) continue;
    if (!module.parent) {
      module.scope = names_.root(*module.items);
      if (targets_[module.target].kind == Target::Kind::Lib)
        names_.add_crate(targets_[module.target].name, module.scope);
    } else if (module.parent->scope && module.items) {
      module.scope = names_.module(module.parent->scope, *module.item);
    }
  }
  return any;
}

void Crate::walk(Module& root, const std::string& root_dir, const std::string& root_real) {
  struct Frame {
    Module* module;
    Directory dir;
    size_t next = 0;
    std::string real;  // a file module's file, to tell a cycle
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&root, Directory{root_dir, std::nullopt}, 0, root_real});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    Module& module = *frame.module;
    if (!module.items || frame.next >= module.items->size()) {
      stack.pop_back();
      continue;
    }
    const syntax::Item& item = (*module.items)[frame.next++];
    if (item.kind != syntax::ItemKind::Mod) continue;
    const syntax::ItemMod& m = *item.mod;
    const Location at = locate(item.tokens.first_span());
    const std::string name = m.ident.text.str();
    if (stack.size() >= max_module_depth) {
      error(at, "modules nested deeper than " + std::to_string(max_module_depth) + " levels are not followed");
      continue;
    }
    const std::optional<std::string> path = path_attribute(m);
    Module child;
    child.path = module.path + "::" + tokens::token_text(m.ident);
    child.item = &m;
    child.parent = &module;
    child.target = module.target;
    child.repeated = module.repeated;
    Frame next{nullptr, {}, 0, {}};
    if (m.has_body) {
      // An inline module: its `#[path]` names its directory; otherwise it
      // is a directory of its name below the module's.
      child.items = &m.items;
      child.file = module.file;
      if (path) {
        next.dir = Directory{join_path(frame.dir.dir, *path), std::nullopt};
      } else {
        std::string dir = frame.dir.dir;
        if (frame.dir.relative) dir = join_path(dir, *frame.dir.relative);
        next.dir = Directory{join_path(dir, name), std::nullopt};
      }
    } else {
      // A module in a file of its own: the one `#[path]` names (read as a
      // mod.rs file), or NAME.rs or NAME/mod.rs, but not both.
      std::string file;
      if (path) {
        file = join_path(frame.dir.dir, *path);
        next.dir = Directory{parent_path(file), std::nullopt};
      } else {
        const std::string base = frame.dir.relative ? join_path(frame.dir.dir, *frame.dir.relative) : frame.dir.dir;
        const std::string flat = join_path(base, name + ".rs");
        const std::string nested = join_path(base, name + "/mod.rs");
        const bool has_flat = is_file(flat);
        const bool has_nested = is_file(nested);
        if (has_flat && has_nested) {
          error(at, "file for module `" + name + "` found at both \"" + flat + "\" and \"" + nested + "\"");
          continue;
        }
        if (!has_flat && !has_nested) {
          error(at, "file not found for module `" + name + "`: neither \"" + flat + "\" nor \"" + nested + "\"");
          continue;
        }
        file = has_flat ? flat : nested;
        next.dir = Directory{parent_path(file), has_flat ? std::optional<std::string>(name) : std::nullopt};
      }
      const std::string real = real_path(file);
      bool cycle = false;
      for (const Frame& outer : stack) cycle = cycle || outer.real == real;
      if (cycle) {
        error(at, "circular modules: \"" + file + "\" is a module of itself");
        continue;
      }
      next.real = real;
      auto known = by_real_path_.find(real);
      if (known != by_real_path_.end()) {
        child.repeated = true;
        child.file = known->second;
        modules_.push_back(std::move(child));
        continue;
      }
      const SourceFile* source = read_file(file, at, false);
      if (!source) continue;
      by_real_path_[real] = source;
      child.items = &source->parsed.items;
      child.file = source;
      if (!child.repeated) bodies_[&m] = child.items;
    }
    next.module = &modules_.emplace_back(std::move(child));
    stack.push_back(std::move(next));
  }
}

}  // namespace velmor::routes_tool
