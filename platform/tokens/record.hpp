// Records: a token the core made, as the fixed-size record in which it
// crosses to the host.
//
// The host bridge's response is a sequence of such records and their texts
// (codegen/src/host/wire.hpp describes the whole format; record.def numbers
// the tags of made tokens). They are defined with the tokens so that a run
// of fixed tokens can carry its records, made once with the template that
// holds it (FixedRun), and the encoder copies them as they are.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/compiler.hpp"
#include "platform/base/fatal.hpp"
#include "platform/tokens/literal.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::tokens {

// The numbers of record.def, which the Rust glue's table is made from.
enum class RecordTag : uint8_t {
#define VELMOR_RECORD(tag, number) tag = number,
#include "platform/tokens/record.def"
};

struct Record {
  uint8_t tag = 0;
  uint8_t a = 0;
  uint8_t b = 0;
  uint8_t unused = 0;
  uint32_t x = 0;
  uint32_t len = 0;  // the size of its text, which is kept apart
};
static_assert(sizeof(Record) == 12, "the glue reads records of 12 bytes");

// The record of `t`, an Ident, Punct, Literal, Open or Close, and in `text`
// the text that goes with it (empty for none).
VELMOR_INLINE Record record_of(const Token& t, std::string_view& text) {
  Record r;
  text = {};
  switch (t.kind) {
    case Kind::Ident:
      r.tag = static_cast<uint8_t>(RecordTag::Ident);
      r.a = t.raw ? 1 : 0;
      r.x = t.span.id;
      text = t.text;
      break;
    case Kind::Punct:
      r.tag = static_cast<uint8_t>(RecordTag::Punct);
      r.a = static_cast<uint8_t>(t.punct());
      r.b = t.spacing == Spacing::Joint ? 1 : 0;
      r.x = t.span.id;
      break;
    case Kind::Literal:
      r.x = t.span.id;
      if (is_plain_string(t.text)) {
        r.tag = static_cast<uint8_t>(RecordTag::String);
        text = std::string_view(t.text).substr(1, t.text.size() - 2);
      } else {
        r.tag = static_cast<uint8_t>(RecordTag::Literal);
        text = t.text;
      }
      break;
    case Kind::Open:
      r.tag = static_cast<uint8_t>(RecordTag::Open);
      r.a = static_cast<uint8_t>(t.delimiter);
      r.x = t.group_span.id;
      break;
    case Kind::Close:
      r.tag = static_cast<uint8_t>(RecordTag::Close);
      break;
    case Kind::Rest:
    case Kind::Run:
      fatal("internal error: a record of a token the core does not make");
  }
  r.len = static_cast<uint32_t>(text.size());
  return r;
}

}  // namespace velmor::tokens
