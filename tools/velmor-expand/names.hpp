// Which attributes are the velmor macros: the names that the `use`
// declarations (and `extern crate ... as ...`) of a file's modules and
// blocks bring into scope, resolved the way the compiler resolves the path
// of an attribute.
//
// A module sees its own imports and inline modules, and what its glob
// imports bring (`use velmor_web::*`, `use super::*`); a block sees its own
// and then those of the scope around it. Explicit imports win over glob
// imports; a name neither imports is looked up among the crates
// (`velmor_web::get`) and, for the bare `test`, in the prelude (the
// built-in test attribute; a glob import of `test` is ambiguous with it).
// What lies outside the file (`mod x;`, the parent of the file's root,
// other crates) cannot be told.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "codegen/src/lib.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::expand_tool {

// A path as written in a `use` declaration or an attribute.
struct NamePath {
  bool global = false;  // a leading `::`
  std::vector<std::string> segments;

  std::string display() const;
};

struct Resolution {
  enum class Kind : uint8_t {
    Ours,     // a velmor macro: `macro`
    NotOurs,  // another attribute: a crate's, the built-in `#[test]`, `velmor_web::rt::main`
    Unknown,  // cannot be told from this file; `why` says what is missing
  };
  Kind kind = Kind::NotOurs;
  const codegen::MacroDeclaration* macro = nullptr;
  std::string why;
};

// One module or block of a file: what its declarations bring into scope.
// Complete before Names, whose std::deque of them needs it (libc++ checks).
class Scope {
 private:
  friend class Names;
  friend struct Resolver;
  bool is_block = false;
  const Scope* outer = nullptr;   // a block: the scope around it
  const Scope* module = nullptr;  // the module the scope belongs to (itself for a module)
  const Scope* parent = nullptr;  // a module: the module around it; nullptr for the file's root
  std::map<std::string, NamePath> imports;
  std::vector<NamePath> globs;
  // Inline modules; nullptr for a `mod name;` whose body is in another file.
  std::map<std::string, const Scope*> modules;
};

// The scopes of one file. A Scope lives as long as the Names that made it.
class Names {
 public:
  // The file's root module, with the inline modules below it.
  const Scope* root(const Vec<syntax::Item>& items);
  // The scope of the inline module `module` declared in `where`: the one
  // made with its parent module when there is one of that name.
  const Scope* module(const Scope* where, const syntax::ItemMod& module);
  // The scope of a block inside `outer` that declares `items` (the items
  // among its statements).
  const Scope* block(const Scope* outer, const std::vector<const syntax::Item*>& items);

  // What the attribute path `path` written in `scope` denotes.
  Resolution resolve(const Scope* scope, const NamePath& path) const;

 private:
  Scope& make(bool is_block, const Scope* outer, const Scope* parent);
  void declare(Scope& scope, const syntax::Item& item);

  std::deque<Scope> scopes_;
};

}  // namespace velmor::expand_tool
