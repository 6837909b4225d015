// The crate roots of a package: the library and binary targets its
// `Cargo.toml` declares, or that cargo finds by its layout.
//
// Only what names the targets is read: `[package]` (`name`, `autobins`),
// `[lib]` (`name`, `path`) and each `[[bin]]` (`name`, `path`), with plain
// `key = "value"` lines. Other tables, arrays and multi-line strings are
// stepped over.
#pragma once

#include <string>
#include <vector>

namespace velmor::routes_tool {

struct Target {
  enum class Kind : unsigned char { Lib, Bin };
  Kind kind = Kind::Lib;
  std::string name;  // the crate's name, as other crates write it (`-` made `_`)
  std::string root;  // the root file: the package directory joined to its path
};

struct Manifest {
  std::vector<Target> targets;  // the library first, then the binaries by name
};

// Reads the targets of the package in `dir` from `manifest` (the text of
// DIR/Cargo.toml). False with `error` set when the manifest has no
// `[package]` (a workspace's) or names no target that exists.
bool read_manifest(const std::string& dir, const std::string& manifest, Manifest& out, std::string& error);

// Whether a regular file is at `path`.
bool is_file(const std::string& path);
// Whether a directory is at `path`.
bool is_directory(const std::string& path);
// `dir` and `path` joined with a `/` (`path` alone when it is absolute or
// `dir` is empty or "."; "a/./b" is not written for "a/b").
std::string join_path(const std::string& dir, const std::string& path);
// The directory part of `path` ("." for a bare file name).
std::string parent_path(const std::string& path);

}  // namespace velmor::routes_tool
