// Reading the tools' inputs: a file, or standard input for "-".
#pragma once

#include <string>

namespace velmor::cli {

struct Input {
  std::string name;  // the path as given, or "<stdin>"
  std::string text;
};

// Reads the whole file at `path`, or standard input when `path` is "-".
// On failure returns false and sets `error` to "cannot read PATH: REASON",
// REASON being the system's (strerror) words: "No such file or directory",
// "Is a directory", "Permission denied", ...
bool read_input(const std::string& path, Input& out, std::string& error);

// What the compiler skips before the first token of a Rust file: a byte
// order mark, and a `#!` first line unless it starts an inner attribute
// (`#![`). Returns the text without them; the `#!` line's break stays, so
// lines keep their numbers. `shebang`, when given, receives the `#!` line.
std::string without_file_prefix(std::string text, std::string* shebang = nullptr);

}  // namespace velmor::cli
