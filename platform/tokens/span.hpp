// Spans: opaque 32-bit handles of source positions.
//
// In the host, a handle indexes the table of real compiler spans kept by the
// Rust glue. In tests and tools it indexes a SourceMap (source_map.hpp).
// Handle 0 is always the call site of the expansion being run.
#pragma once

#include <cstdint>

namespace velmor::tokens {

struct Span {
  uint32_t id = 0;

  static constexpr Span call_site() { return Span{0}; }
  friend constexpr bool operator==(Span a, Span b) { return a.id == b.id; }
  friend constexpr bool operator!=(Span a, Span b) { return a.id != b.id; }
};

// Hands out spans for byte ranges of a text being lexed.
class SpanMaker {
 public:
  virtual ~SpanMaker() = default;
  virtual Span make(uint32_t begin, uint32_t end) = 0;
};

// Gives every range the same span (quote templates, guard and wrap strings).
class FixedSpan final : public SpanMaker {
 public:
  explicit FixedSpan(Span span) : span_(span) {}
  Span make(uint32_t, uint32_t) override { return span_; }

 private:
  Span span_;
};

}  // namespace velmor::tokens
