// The backslash escapes that Rust literals, JSON and C strings write alike.
#pragma once

#include <string>

namespace velmor {

// Appends the escape of `c` when it is a quote, a backslash, a newline, a
// carriage return or a tab, and says whether it did: each format writes the
// other characters its own way.
inline bool append_common_escape(std::string& out, char32_t c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
    default:
      return false;
  }
}

}  // namespace velmor
