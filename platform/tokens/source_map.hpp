// Source maps for tests and tools: spans that index (file, line, column).
//
// Span 0 stays the call site. Each registered file hands out spans for byte
// ranges of its text; lookup gives 1-based lines and 1-based columns counted
// in characters, as the compiler reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/box.hpp"
#include "platform/base/vec.hpp"
#include "platform/tokens/span.hpp"

namespace velmor::tokens {

struct Location {
  std::string file;  // empty for the call site
  uint32_t line = 0;
  uint32_t column = 0;
  uint32_t end_line = 0;
  uint32_t end_column = 0;
};

class SourceMap {
 public:
  SourceMap();
  ~SourceMap();
  SourceMap(const SourceMap&) = delete;
  SourceMap& operator=(const SourceMap&) = delete;

  // Registers a file and returns the maker of its spans. The maker stays
  // valid as long as the map does. `text` is copied.
  SpanMaker& add_file(std::string name, std::string_view text);

  Location lookup(Span span) const;
  // "line:col" of the start of the span ("call_site" for span 0).
  std::string line_col(Span span) const;

 private:
  class FileMaker;
  struct Range {
    uint32_t file;
    uint32_t begin;
    uint32_t end;
  };
  Vec<Box<FileMaker>> files_;
  Vec<Range> ranges_;  // index = span id - 1
};

}  // namespace velmor::tokens
