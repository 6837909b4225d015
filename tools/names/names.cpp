#include "tools/names/names.hpp"

#include <tuple>
#include <utility>

#include "codegen/src/lib.hpp"
#include "platform/syntax/grammar.hpp"

namespace velmor::names {

namespace {

using syntax::Cursor;
using tokens::Delimiter;
using tokens::Kind;
using tokens::Span;

// Imports that refer to each other deeper than this are not followed.
constexpr int max_resolution_depth = 32;

bool peek_path_sep(const Cursor& c) { return c.peek_punct(':') && c.peek_punct(':', 1); }

struct UseTree {
  std::vector<std::pair<std::string, NamePath>> imports;  // (name bound, path)
  std::vector<NamePath> globs;
};

// One tree of a `use` declaration below `prefix`: `a::b`, `a::b as c`,
// `a::*`, `a::{..}`, `self` in a group. Malformed input is read as far as
// it goes (the file has been parsed; this reads only what it needs).
void read_use_tree(Cursor& c, NamePath prefix, UseTree& out, int depth) {
  if (depth > static_cast<int>(syntax::max_nesting_depth)) return;
  if (prefix.segments.empty() && peek_path_sep(c)) {
    c.next_token();
    c.next_token();
    prefix.global = true;
  }
  for (;;) {
    if (c.peek_punct('*')) {
      c.next_token();
      out.globs.push_back(std::move(prefix));
      return;
    }
    Cursor inner(c.buffer(), 0, 0, c.span());
    if (c.group(Delimiter::Brace, inner)) {
      while (!inner.at_end()) {
        read_use_tree(inner, prefix, out, depth + 1);
        while (!inner.at_end() && !inner.peek_punct(',')) inner.next_tree();
        if (!inner.at_end()) inner.next_token();
      }
      return;
    }
    const tokens::Token* t = c.peek();
    if (!t || t->kind != Kind::Ident) return;
    std::string segment = t->text.str();
    c.next_token();
    if (peek_path_sep(c)) {
      c.next_token();
      c.next_token();
      prefix.segments.push_back(std::move(segment));
      continue;
    }
    // A leaf: `self` in a group names the prefix itself.
    std::string name = segment;
    if (segment == "self" && !prefix.segments.empty()) {
      name = prefix.segments.back();
    } else {
      prefix.segments.push_back(std::move(segment));
    }
    if (c.peek_ident("as")) {
      c.next_token();
      const tokens::Token* alias = c.peek();
      if (!alias || alias->kind != Kind::Ident) return;  // `as _` binds nothing
      name = alias->text;
      c.next_token();
    }
    out.imports.emplace_back(std::move(name), std::move(prefix));
    return;
  }
}

// The trees of a `use` item, or of an `extern crate name as alias;`.
UseTree read_use_item(const syntax::Item& item) {
  UseTree tree;
  Cursor c(item.tokens.buffer, item.tokens.begin, item.tokens.end, Span::call_site());
  if (!syntax::parse_outer_attributes(c).ok() || !syntax::parse_visibility(c).ok()) return tree;
  if (item.kind == syntax::ItemKind::Use) {
    if (!c.peek_ident("use")) return tree;
    c.next_token();
    read_use_tree(c, NamePath{}, tree, 0);
  } else if (c.peek_ident("extern") && c.peek_ident("crate", 1)) {
    c.next_token();
    c.next_token();
    const tokens::Token* crate = c.peek();
    if (!crate || crate->kind != Kind::Ident || crate->text == "self") return tree;
    NamePath path{true, {crate->text.str()}};
    std::string name = crate->text.str();
    c.next_token();
    if (c.peek_ident("as") && c.peek(1) && c.peek(1)->kind == Kind::Ident) name = c.peek(1)->text;
    if (name != "_") tree.imports.emplace_back(std::move(name), std::move(path));
  }
  return tree;
}

bool is_velmor_crate(std::string_view name) { return name == "velmor_web" || name == "velmor_web_codegen"; }

bool is_std_crate(std::string_view name) {
  return name == "std" || name == "core" || name == "alloc" || name == "proc_macro" || name == "test";
}

}  // namespace

std::string NamePath::display() const {
  std::string out = global ? "::" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += "::";
    out += segments[i];
  }
  return out;
}

Scope& Names::make(bool is_block, const Scope* outer, const Scope* parent) {
  Scope& scope = scopes_.emplace_back();
  scope.is_block = is_block;
  scope.outer = outer;
  scope.parent = parent;
  scope.module = is_block ? outer->module : &scope;
  return scope;
}

void Names::declare(Scope& scope, const syntax::Item& item) {
  switch (item.kind) {
    case syntax::ItemKind::Use:
    case syntax::ItemKind::ExternCrate: {
      UseTree tree = read_use_item(item);
      for (auto& [name, path] : tree.imports) scope.imports.emplace(std::move(name), std::move(path));
      for (auto& glob : tree.globs) scope.globs.push_back(std::move(glob));
      break;
    }
    case syntax::ItemKind::Mod: {
      const syntax::ItemMod& m = *item.mod;
      if (scope.modules.count(m.ident.text.str())) break;  // the first of two (cfg'd) modules of a name
      const Scope* child = nullptr;
      const Vec<syntax::Item>* items = m.has_body ? &m.items : files_ ? files_->body(m) : nullptr;
      if (items) {
        Scope& made = make(false, nullptr, scope.module);
        for (const syntax::Item& inner : *items) declare(made, inner);
        child = &made;
      }
      scope.modules.emplace(m.ident.text, child);
      break;
    }
    case syntax::ItemKind::Fn:
      scope.functions.insert(item.fn->ident.text.str());
      break;
    default:
      break;
  }
}

const Scope* Names::root(const Vec<syntax::Item>& items) {
  Scope& scope = make(false, nullptr, nullptr);
  for (const syntax::Item& item : items) declare(scope, item);
  return &scope;
}

const Scope* Names::module(const Scope* where, const syntax::ItemMod& module) {
  if (!where->is_block) {
    auto known = where->modules.find(module.ident.text.str());
    if (known != where->modules.end() && known->second) return known->second;
  }
  Scope& scope = make(false, nullptr, where->module);
  for (const syntax::Item& item : module.items) declare(scope, item);
  return &scope;
}

const Scope* Names::block(const Scope* outer, const std::vector<const syntax::Item*>& items) {
  Scope& scope = make(true, outer, nullptr);
  for (const syntax::Item* item : items) declare(scope, *item);
  return &scope;
}

void Names::add_crate(std::string name, const Scope* root) { crates_[std::move(name)] = root; }

// What a name or path denotes while it is being resolved.
struct Target {
  enum class Kind : uint8_t {
    Macro,     // a velmor macro
    Crate,     // the root of velmor_web (or velmor_web_codegen)
    Module,    // a module of this file (or of the crate)
    Function,  // a function `item` declared in `module`
    Foreign,   // something known not to be ours
    Unknown,   // cannot be told: `why`
    Missing,   // not declared where it was looked up
  };
  Kind kind = Kind::Missing;
  const codegen::MacroDeclaration* macro = nullptr;
  const Scope* module = nullptr;
  std::string why;
  std::string item = {};  // Function: its name
  // Unknown: what declares the name may not bring it in this namespace (a
  // glob import, or an import of something unknown: `use crate::x::test`
  // may name a module, which is no attribute).
  bool maybe = false;
  bool other_crate = false;  // Foreign: in a crate of which nothing is known

  static Target of(Kind kind) { return Target{kind, nullptr, nullptr, {}}; }
  static Target unknown(std::string why) { return Target{Kind::Unknown, nullptr, nullptr, std::move(why)}; }
};

enum class Namespace : uint8_t { Type, Macro, Value };

struct Resolver {
  explicit Resolver(const Names& of) : names(of) {}

  const Names& names;
  int depth = 0;
  // What `declared` found for (scope, name, namespace); an entry under way
  // reads as Missing, so that glob imports that refer to each other in a
  // cycle end, and every pair is worked out once.
  std::map<std::tuple<const Scope*, std::string, Namespace>, Target> declared_memo;

  // Another crate's attributes (`#[tokio::main]`) are not ours; only what
  // its glob imports bring cannot be told.
  Target crate(const std::string& name) const {
    if (is_velmor_crate(name)) return Target::of(Target::Kind::Crate);
    auto known = names.crates_.find(name);
    if (known != names.crates_.end()) return Target{Target::Kind::Module, nullptr, known->second, {}};
    Target t = Target::of(Target::Kind::Foreign);
    t.other_crate = !is_std_crate(name);
    return t;
  }

  Target path(const Scope* scope, const NamePath& path, Namespace last, const std::string* binding = nullptr) {
    if (path.segments.empty()) return Target::of(Target::Kind::Foreign);
    if (++depth > max_resolution_depth) return Target::unknown("the imports refer to each other too deeply");
    const std::string& first = path.segments[0];
    const Namespace first_ns = path.segments.size() == 1 ? last : Namespace::Type;
    Target t;
    if (path.global || (binding && *binding == first)) {
      // `use velmor_web;` names the crate, not itself.
      t = crate(first);
    } else if (first == "crate") {
      const Scope* root = scope->module;
      while (root->parent) root = root->parent;
      t = Target{Target::Kind::Module, nullptr, root, {}};
    } else if (first == "self") {
      t = Target{Target::Kind::Module, nullptr, scope->module, {}};
    } else if (first == "super") {
      t = parent(scope->module);
    } else {
      t = lexical(scope, first, first_ns);
    }
    for (size_t i = 1; i < path.segments.size(); ++i)
      t = member(t, path.segments[i], i + 1 == path.segments.size() ? last : Namespace::Type);
    --depth;
    return t;
  }

  Target parent(const Scope* module) const {
    if (!module->parent) return Target::unknown("the parent of this file's root module is in another file");
    return Target{Target::Kind::Module, nullptr, module->parent, {}};
  }

  // A name written alone: the scopes from the innermost out, then the
  // crates (types) or the prelude (macros). What may or may not bring the
  // name does not hide what is found further out: a glob import that
  // brought it would make the name ambiguous, and an unknown import may
  // bring it in another namespace only. Then a crate (for the first
  // segment of a path) and the built-in `#[test]` are taken over the doubt.
  Target lexical(const Scope* scope, const std::string& name, Namespace ns) {
    Target doubt = Target::of(Target::Kind::Missing);
    for (const Scope* s = scope; s; s = s->outer) {
      Target t = declared(s, name, ns);
      if (t.kind == Target::Kind::Unknown && t.maybe) {
        if (doubt.kind == Target::Kind::Missing) doubt = std::move(t);
        continue;
      }
      if (t.kind != Target::Kind::Missing) return t;
    }
    Target outermost = Target::of(Target::Kind::Missing);
    if (ns == Namespace::Type) {
      outermost = crate(name);
    } else if (ns == Namespace::Macro && name == "test") {
      outermost = Target::of(Target::Kind::Foreign);  // the built-in #[test]
    }
    const bool known = outermost.kind == Target::Kind::Crate || outermost.kind == Target::Kind::Foreign;
    return known || doubt.kind == Target::Kind::Missing ? outermost : doubt;
  }

  // What `scope` itself declares under `name`: an import, an inline module,
  // or what one of its glob imports brings.
  Target declared(const Scope* scope, const std::string& name, Namespace ns) {
    auto key = std::make_tuple(scope, name, ns);
    auto memo = declared_memo.find(key);
    if (memo != declared_memo.end()) return memo->second;
    declared_memo.emplace(key, Target::of(Target::Kind::Missing));
    Target t = declared_uncached(scope, name, ns);
    declared_memo[key] = t;
    return t;
  }

  Target declared_uncached(const Scope* scope, const std::string& name, Namespace ns) {
    auto import = scope->imports.find(name);
    if (import != scope->imports.end()) {
      Target t = path(scope, import->second, ns, &import->first);
      if (t.kind == Target::Kind::Unknown) t.maybe = true;
      return t;
    }
    if (ns == Namespace::Type) {
      auto module = scope->modules.find(name);
      if (module != scope->modules.end()) {
        if (!module->second) return Target::unknown("the body of `mod " + name + ";` is in another file");
        return Target{Target::Kind::Module, nullptr, module->second, {}};
      }
    }
    if (ns == Namespace::Value && scope->functions.count(name)) {
      Target t = Target::of(Target::Kind::Function);
      t.module = scope;
      t.item = name;
      return t;
    }
    // Among the globs a velmor macro (or a module or function of the
    // crate) wins: another glob bringing the same name would be an error
    // unless it is the same item.
    Target found = Target::of(Target::Kind::Missing);
    for (const NamePath& glob : scope->globs) {
      Target t = from_glob(scope, glob, name, ns);
      if (t.kind == Target::Kind::Macro) {
        if (name == "test" && ns == Namespace::Macro)
          return Target::unknown("`test` is ambiguous: `use " + glob.display() +
                                 "::*` brings one and the prelude has the built-in `#[test]`");
        return t;
      }
      if (t.kind == Target::Kind::Module || t.kind == Target::Kind::Function) return t;
      if (t.kind == Target::Kind::Unknown && found.kind != Target::Kind::Unknown) found = std::move(t);
      if (t.kind == Target::Kind::Foreign && found.kind == Target::Kind::Missing) found = std::move(t);
    }
    if (found.kind == Target::Kind::Unknown) found.maybe = true;
    return found;
  }

  Target from_glob(const Scope* scope, const NamePath& glob, const std::string& name, Namespace ns) {
    Target source = path(scope, glob, Namespace::Type);
    switch (source.kind) {
      case Target::Kind::Crate:
      case Target::Kind::Module:
        return member(source, name, ns, true);
      case Target::Kind::Foreign:
        if (source.other_crate)
          return Target::unknown("`" + name + "` may come from `use " + glob.display() + "::*` (another crate)");
        return Target::of(Target::Kind::Missing);
      case Target::Kind::Unknown:
        return Target::unknown("`" + name + "` may come from `use " + glob.display() + "::*`, and " + source.why);
      default:
        return Target::unknown("`use " + glob.display() + "::*` is not found in this file");
    }
  }

  // `name` inside what `t` denotes.
  Target member(const Target& t, const std::string& name, Namespace ns, bool through_glob = false) {
    switch (t.kind) {
      case Target::Kind::Crate:
        if (const codegen::MacroDeclaration* macro = ns == Namespace::Macro ? codegen::find_macro(name) : nullptr)
          return Target{Target::Kind::Macro, macro, nullptr, {}};
        // The framework's other items (`rt`, `web`, `App`, ...) are not ours;
        // through a glob they are simply not this name.
        return Target::of(through_glob ? Target::Kind::Missing : Target::Kind::Foreign);
      case Target::Kind::Module: {
        if (name == "super" && !through_glob) return parent(t.module);
        if (name == "self" && !through_glob) return t;
        if (++depth > max_resolution_depth) return Target::unknown("the imports refer to each other too deeply");
        Target found = declared(t.module, name, ns);
        --depth;
        if (found.kind == Target::Kind::Missing && !through_glob)
          return Target::unknown("`" + name + "` is not declared in that module in this file");
        return found;
      }
      case Target::Kind::Unknown:
      case Target::Kind::Missing:
      case Target::Kind::Foreign:
        return t;
      default:
        return Target::of(Target::Kind::Foreign);
    }
  }
};

Resolution Names::resolve(const Scope* scope, const NamePath& path) const {
  Resolver resolver(*this);
  Target t = resolver.path(scope, path, Namespace::Macro);
  switch (t.kind) {
    case Target::Kind::Macro:
      return Resolution{Resolution::Kind::Ours, t.macro, {}};
    case Target::Kind::Unknown:
      return Resolution{Resolution::Kind::Unknown, nullptr, std::move(t.why)};
    case Target::Kind::Missing:
      return Resolution{Resolution::Kind::Unknown, nullptr,
                        "`" + path.display() +
                            "` is not imported in this scope (add `use velmor_web::" + path.segments.back() + ";`)"};
    default:
      return Resolution{Resolution::Kind::NotOurs, nullptr, {}};
  }
}

FunctionRef Names::resolve_function(const Scope* scope, const NamePath& path) const {
  Resolver resolver(*this);
  Target t = resolver.path(scope, path, Namespace::Value);
  if (t.kind != Target::Kind::Function) return FunctionRef{};
  return FunctionRef{t.module, std::move(t.item)};
}

}  // namespace velmor::names
