// Formatting the expansion with rustfmt, fed on standard input: rustfmt
// then formats the text alone and follows no `mod name;` to a file.
#pragma once

#include <string>
#include <string_view>

namespace velmor::expand_tool {

struct Formatted {
  bool ok = false;
  std::string text;  // the formatted source when ok
  std::string why;   // otherwise: why not, in a few words and rustfmt's own
};

// Runs `$RUSTFMT` (default: `rustfmt` from PATH) as
// `rustfmt --edition EDITION --emit stdout` with `source` on its standard
// input.
Formatted run_rustfmt(std::string_view source, std::string_view edition);

}  // namespace velmor::expand_tool
