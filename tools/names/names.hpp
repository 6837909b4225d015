// Which attributes are the velmor macros, and which function a path names:
// the names that the `use` declarations (and `extern crate ... as ...`) of
// a file's modules and blocks bring into scope, resolved the way the
// compiler resolves the path of an attribute or of a value.
//
// A module sees its own imports and inline modules, and what its glob
// imports bring (`use velmor_web::*`, `use super::*`); a block sees its own
// and then those of the scope around it. Explicit imports win over glob
// imports; a name neither imports is looked up among the crates
// (`velmor_web::get`) and, for the bare `test`, in the prelude (the
// built-in test attribute; a glob import of `test` is ambiguous with it).
// What lies outside the file (`mod x;`, the parent of the file's root,
// other crates) cannot be told, unless the Names is given the files of the
// `mod x;` modules and the crates of a package (a tool that reads a whole
// crate).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/src/lib.hpp"
#include "platform/syntax/ast.hpp"

namespace velmor::names {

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
  // Inline modules; nullptr for a `mod name;` whose body is in another file
  // (unless the Names was given that file).
  std::map<std::string, const Scope*> modules;
  std::set<std::string> functions;  // the `fn` items declared here
};

// The bodies of `mod name;` modules, for a Names that sees a whole crate.
class ModuleFiles {
 public:
  // The items of the file that holds the body of `module` (a `mod name;`
  // item), or nullptr when there is none to be had.
  virtual const Vec<syntax::Item>* body(const syntax::ItemMod& module) const = 0;

 protected:
  ~ModuleFiles() = default;
};

// A function as a value path names it: the module that declares it and its
// name. `module` is nullptr when the path names no function that can be
// told (another crate's, an import of something unknown, a typo).
struct FunctionRef {
  const Scope* module = nullptr;
  std::string name;
};

// The scopes of one file, or of a crate. A Scope lives as long as the Names
// that made it.
class Names {
 public:
  Names() = default;
  // A Names that follows every `mod name;` into the items `files` gives.
  explicit Names(const ModuleFiles* files) : files_(files) {}

  // The file's root module, with the modules below it.
  const Scope* root(const Vec<syntax::Item>& items);
  // The scope of the inline module `module` declared in `where`: the one
  // made with its parent module when there is one of that name.
  const Scope* module(const Scope* where, const syntax::ItemMod& module);
  // The scope of a block inside `outer` that declares `items` (the items
  // among its statements).
  const Scope* block(const Scope* outer, const std::vector<const syntax::Item*>& items);

  // Makes `name` a crate whose root module is `root` (a package's library,
  // as its binaries name it).
  void add_crate(std::string name, const Scope* root);

  // What the attribute path `path` written in `scope` denotes.
  Resolution resolve(const Scope* scope, const NamePath& path) const;
  // The function that the value path `path` written in `scope` denotes.
  FunctionRef resolve_function(const Scope* scope, const NamePath& path) const;

 private:
  friend struct Resolver;
  Scope& make(bool is_block, const Scope* outer, const Scope* parent);
  void declare(Scope& scope, const syntax::Item& item);

  const ModuleFiles* files_ = nullptr;
  std::map<std::string, const Scope*> crates_;
  std::deque<Scope> scopes_;
};

}  // namespace velmor::names
