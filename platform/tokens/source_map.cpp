#include "platform/tokens/source_map.hpp"

#include <algorithm>

#include "platform/base/concat.hpp"
#include "platform/tokens/lexer_impl.hpp"

namespace velmor::tokens {

class SourceMap::FileMaker final : public SpanMaker {
 public:
  FileMaker(SourceMap& map, uint32_t index, std::string name, std::string_view text)
      : map_(map), index_(index), name(std::move(name)), text(text) {
    line_starts.push_back(0);
    for (size_t i = 0; i < this->text.size(); ++i)
      if (this->text[i] == '\n') line_starts.push_back(static_cast<uint32_t>(i + 1));
  }

  Span make(uint32_t begin, uint32_t end) override {
    // Pushing before reading the size makes the first id 1, which leaves 0 for the call site.
    map_.ranges_.push_back({index_, begin, end});
    return Span{static_cast<uint32_t>(map_.ranges_.size())};
  }

  // 1-based line and character column of a byte offset.
  void position(uint32_t offset, uint32_t& line, uint32_t& column) const {
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    const size_t line_index = static_cast<size_t>(it - line_starts.begin()) - 1;
    line = static_cast<uint32_t>(line_index + 1);
    uint32_t col = 1;
    for (size_t i = line_starts[line_index]; i < offset && i < text.size(); ++i) {
      // count characters: skip UTF-8 continuation bytes
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
    }
    column = col;
  }

 private:
  SourceMap& map_;
  uint32_t index_;

 public:
  std::string name;
  std::string text;
  Vec<uint32_t> line_starts;
};

SourceMap::SourceMap() = default;
SourceMap::~SourceMap() = default;

SpanMaker& SourceMap::add_file(std::string name, std::string_view text) {
  // The index is the size before the push. Boxing keeps the returned reference good when files_
  // grows.
  files_.push_back(make_box<FileMaker>(*this, static_cast<uint32_t>(files_.size()), std::move(name), text));
  return *files_.back();
}

Location SourceMap::lookup(Span span) const {
  Location loc;
  if (span.id == 0 || span.id > ranges_.size()) return loc;
  const Range& r = ranges_[span.id - 1];
  const FileMaker& f = *files_[r.file];
  loc.file = f.name;
  f.position(r.begin, loc.line, loc.column);
  f.position(r.end, loc.end_line, loc.end_column);
  return loc;
}

std::string SourceMap::line_col(Span span) const {
  if (span.id == 0) return "call_site";
  const Location loc = lookup(span);
  return concat({Decimal(loc.line), ":", Decimal(loc.column)});
}

// Lexing with a span per token lives here, beside the one SpanMaker that
// makes more than one span, so that the macro library, which leaves source
// maps out, does not compile it (lexer_impl.hpp).
Result<TokenStream> lex(std::string_view text, SpanMaker& spans) {
  if (auto* fixed = dynamic_cast<FixedSpan*>(&spans)) return lexing::Lexer<FixedSpan>(text, *fixed).run();
  return lexing::Lexer<SpanMaker>(text, spans).run();
}

}  // namespace velmor::tokens
