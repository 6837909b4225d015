/*
 * Reads a tool's whole input into memory through system calls and, as a separate step, strips what
 * precedes the first Rust token. Failures to open, check or read go through one helper that words
 * the message and yields false. Descriptor 0 is borrowed, so only a descriptor opened here is
 * closed.
 */
#include "tools/cli/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmor::cli {
namespace {

bool fail(const std::string& path, int code, std::string& error) {
  error = "cannot read " + path + ": " + std::strerror(code);
  return false;
}

}  // namespace

bool read_input(const std::string& path, Input& out, std::string& error) {
  const bool standard_input = path == "-";
  out.name = standard_input ? "<stdin>" : path;
  out.text.clear();
  int fd = 0;
  if (!standard_input) {
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(path, errno, error);
  }
  // A directory opens fine on most systems and fails only when read; say
  // so before reading.
  struct stat info;
  // A failing fstat is passed over; the read below then decides.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    if (!standard_input) ::close(fd);
    return fail(out.name, EISDIR, error);
  }
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      out.text.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first because close may overwrite errno.
      const int code = errno;
      if (!standard_input) ::close(fd);
      return fail(out.name, code, error);
    }
  }
  if (!standard_input) ::close(fd);
  return true;
}

std::string without_file_prefix(std::string text, std::string* shebang) {
  // The mark goes first, or a `#!` behind it would not be at the start.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  if (text.starts_with("#!")) {
    size_t i = 2;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    // `#! [allow(x)]` is an attribute and stays whole; `#!/bin/sh` is cut.
    if (i >= text.size() || text[i] != '[') {
      const size_t eol = text.find('\n');
      const size_t length = eol == std::string::npos ? text.size() : eol;
      if (shebang) *shebang = text.substr(0, length);
      text.erase(0, length);
    }
  }
  return text;
}

}  // namespace velmor::cli
