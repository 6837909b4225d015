// The module tree of a crate, read as the compiler reads it: from the root
// file, through inline `mod x { .. }` and `mod x;` into `x.rs` or
// `x/mod.rs` (below the directory of the module's own name when it is
// declared in a file of the non-mod-rs layout, `a.rs` for `a`), or the file
// a `#[path = ".."]` names. A file that cannot be found, read, lexed or
// parsed is reported at FILE:LINE:COL and left out; the rest is read.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/syntax/ast.hpp"
#include "platform/tokens/source_map.hpp"
#include "tools/names/names.hpp"
#include "tools/velmor-routes/manifest.hpp"

namespace velmor::routes_tool {

// A place in the crate's files, 1-based.
struct Location {
  std::string file;  // the path as it is shown: joined to the input as given
  uint32_t line = 0;
  uint32_t column = 0;
  size_t file_order = 0;  // the order in which the files were read

  std::string text() const { return file + ":" + std::to_string(line) + ":" + std::to_string(column); }
};

struct SourceFile {
  std::string name;  // as shown
  size_t order = 0;
  syntax::File parsed;  // no items when it did not parse
};

struct Module {
  std::string path;                          // "crate", "crate::api::users"
  const Vec<syntax::Item>* items = nullptr;  // nullptr when its file was not read
  const syntax::ItemMod* item = nullptr;     // the `mod` item; nullptr for a crate root
  const Module* parent = nullptr;            // nullptr for a crate root
  const SourceFile* file = nullptr;          // the file its items are in
  size_t target = 0;                         // the crate it belongs to (an index of the targets)
  const names::Scope* scope = nullptr;       // where its names resolve
  // Its file was read for another module already (two `mod` items or two
  // targets naming one file): it is not listed again.
  bool repeated = false;
};

// One line for standard error: "FILE:LINE:COL: error: MESSAGE" (or
// "warning:"); "error: MESSAGE" with the program's name before it where
// there is no place.
struct Diagnostic {
  Location at;
  bool error = true;
  std::string message;

  std::string text() const {
    return (at.file.empty() ? "" : at.text() + ": ") + (error ? "error: " : "warning: ") + message;
  }
};

class Crate final : public names::ModuleFiles {
 public:
  Crate() = default;
  Crate(const Crate&) = delete;
  Crate& operator=(const Crate&) = delete;

  // Reads the module tree of every target, then the names of its modules.
  // False when no target's root could be read (`diagnostics` says why).
  bool load(const std::vector<Target>& targets);

  const Vec<syntax::Item>* body(const syntax::ItemMod& module) const override;

  Location locate(tokens::Span span) const;
  void error(const Location& at, const std::string& message);
  void warning(const Location& at, const std::string& message);

  const std::vector<Target>& targets() const { return targets_; }
  // Every module, each after its parent, in the order of the source.
  const std::deque<Module>& modules() const { return modules_; }
  const names::Names& names() const { return names_; }
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

 private:
  struct Directory;
  const SourceFile* read_file(const std::string& path, const Location& from, bool root);
  void walk(Module& root, const std::string& dir, const std::string& real);

  std::vector<Target> targets_;
  tokens::SourceMap map_;
  std::deque<SourceFile> files_;
  std::map<std::string, size_t> file_order_;  // by name
  std::map<std::string, const SourceFile*> by_real_path_;
  std::deque<Module> modules_;
  std::map<const syntax::ItemMod*, const Vec<syntax::Item>*> bodies_;
  names::Names names_{this};
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace velmor::routes_tool
