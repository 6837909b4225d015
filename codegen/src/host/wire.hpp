// The wire format between the Rust glue and the core.
//
// All integers are little-endian. A request is
//
//   u8  version (wire_version)
//   u32 span_count     valid span handles are 0 .. span_count-1 (0: call site)
//   u32 origin_count   valid origins are 0 .. origin_count-1, or no_origin
//   stream args
//   stream item
//
// and a response is
//
//   u8  version
//   u8  status         0: ok, followed by one stream
//                      1: fatal, followed by u32 length + UTF-8 message
//
// A stream is a u32 count of trees followed by the trees. A tree is a tag
// byte and its fields:
//
//   Ident    u32 span, u32 origin, u8 raw, u32 length + UTF-8 name (no r#)
//   Punct    u32 span, u32 origin, u8 character, u8 spacing (0 alone, 1 joint)
//   Literal  u32 span, u32 origin, u32 length + UTF-8 text as written
//   Group    u32 span (whole group), u32 origin, u8 delimiter
//            (0 parenthesis, 1 brace, 2 bracket, 3 none), u32 open span,
//            u32 close span, then the inner stream (count + trees)
//   Reuse    u32 origin: "hand back input tree number `origin`" (responses
//            only; the core writes it for every tree that kept its origin)
//
// The origin of a tree is its index in the host's table of input trees, in
// pre-order over both streams. Groups nest by their counts, so neither side
// recurses over nesting depth.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/vec.hpp"
#include "platform/tokens/error.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::host {

inline constexpr uint8_t wire_version = 1;

enum class Tag : uint8_t { Ident = 0, Punct = 1, Literal = 2, Group = 3, Reuse = 4 };
enum class Status : uint8_t { Ok = 0, Fatal = 1 };

struct Request {
  uint32_t span_count = 1;
  uint32_t origin_count = 0;
  tokens::TokenStream args;
  tokens::TokenStream item;
};

// Checks every length, tag, index, text and count of a request. The error
// says what is wrong and at which byte offset.
tokens::Result<Request> decode_request(std::span<const uint8_t> bytes);

// The request encoding of two streams (tests and tools; the host writes its
// own). Trees that carry an origin are written in full with that origin.
Vec<uint8_t> encode_request(const Request& request);

// An ok response with `stream`. A tree that carries an origin becomes Reuse.
// Fails when the stream's group structure is inconsistent.
tokens::Result<Vec<uint8_t>> encode_ok(const tokens::TokenStream& stream);

// A fatal response with `message`.
Vec<uint8_t> encode_fatal(std::string_view message);

// A decoded response, for tests and tools. Reuse trees become tokens with
// kind Ident, empty text and `origin` set: `reused` marks them.
struct Response {
  Status status = Status::Ok;
  std::string message;        // Fatal
  tokens::TokenStream stream;  // Ok
  Vec<bool> reused;    // per token of `stream`
};
tokens::Result<Response> decode_response(std::span<const uint8_t> bytes);

// True when `c` is a punctuation character the compiler accepts.
bool is_punct_char(char c);

// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

}  // namespace velmor::host
