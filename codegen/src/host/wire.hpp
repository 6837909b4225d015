// The wire format between the Rust glue and the core.
//
// The glue sends what the core reads and no more: a request holds the
// top-level trees of the attribute's arguments and of the item; the contents
// of a group cross only when the core parses inside it (a fetch, through the
// callback of velmor_expand); everything the core leaves untouched goes back
// as "reuse" of the tree the glue holds. Integers are little-endian (but
// for the records of a response); a text is a u32 length and that many
// bytes of UTF-8. The numbers (version, tags, delimiters, parts, statuses,
// heads, the parts of span handles, the characters of a Punct) are those of
// wire.def and
// platform/tokens/record.def, the one definition of them: the core
// includes them, and the glue's codegen/host/src/wire_table.rs is
// generated from them (a test of the glue fails when it is not).
//
// Request:
//   u8    version (wire_version)
//   level args
//   level item
//
// Level: the trees of a stream, or of a group's contents, in order:
//   u32 count, then count trees, each a tag and its fields:
//   Ident      u8 tag, text: the name as it displays (a raw one with `r#`)
//   Punct      u8 tag, u8 character, u8 spacing (0 alone, 1 joint)
//   Literal    u8 tag, text: the literal as written
//   Group      u8 tag, u8 delimiter (0 parenthesis, 1 brace, 2 bracket): a
//              lazy group, whose contents the core fetches when it needs
//              them; a brace group then has u8 head, what the host knows of
//              the head of its contents (wire.def's heads): 0 nothing (the
//              core asks for it), 1 no inner attribute leads them (the head
//              is empty), 2 they are empty
//   Invisible  u8 tag, then a level: a None-delimited group, sent with its
//              contents (the parser looks through those groups)
//
// Every tree sent takes the next origin (0, 1, 2, ... over the whole
// expansion, in the order sent, the trees inside an invisible group after
// the group itself), and a lazy brace group the one after its own as well:
// that of its rest, the trees of its contents after the head (the core's
// Rest token), whether or not they are ever asked for. The spans of a tree
// are named by its origin: span handle origin << 2 | 1 is a leaf's, a
// group's as a whole or a rest's, | 2 a group's opening delimiter and | 3
// its closing one; handle 0 is the call site (wire.def's spans). So neither
// side writes origins or spans into a request: both count, and origins end
// below 2^30.
//
// Fetch (the core asks, the glue answers):
//   All       a level with every tree of the contents of the group with the
//             given origin (or the trees the rest with that origin stands
//             for), then u8 rest 0.
//   Head      a level with the leading inner attributes of the contents of
//             a brace group (`#`, `!` and a bracket group, as often as they
//             repeat), then u8 rest: 1 when more trees follow, which the
//             glue keeps under the group's rest origin, where All finds
//             them. Asked only of a group whose head its level left unknown.
//   CallSite  where the macro was called: text file, u32 line, u32 column
//             (the file empty where the compiler says nothing). Asked only
//             when a message needs it.
//
// Response:
//   u8 version
//   u8 status   0: ok, followed by the trees (below)
//               1: fatal, followed by a text: the message
// An ok response goes on with u8 0, u8 0, then u32 count, count records
// (`Record`, 12 bytes each) and the texts of the records that have one, in
// the records' order, each its record's `len` bytes of UTF-8. The count and
// the records are in the machine's own byte order: the glue, in the same
// process, reads the records where they lie (this is the one part of the
// format it reads per output tree, at a user's opt-level 0).
//   Ident    a: raw (0 or 1), x: span, len: the name (no `r#`)
//   Punct    a: the character, b: spacing, x: span
//   Literal  x: span, len: the literal as written
//   String   x: span, len: the contents of the plain string literal
//            "text", which need no escaping (the glue makes it without the
//            lexer)
//   Open     a: delimiter (3: none), x: span: a new group, whose trees
//            follow up to its Close
//   Close    nothing
//   Reuse    x: origin: the tree the glue holds under that origin (for a
//            Rest origin: the trees it stands for), for the last time
//   Copy     x: origin: the same, used again further on
//   Item     nothing: the item's stream as the compiler gave it, for a run
//            of trees that is the whole item unchanged, written only for an
//            item without an attribute at its top level (the compiler
//            hands a doc comment over as `#` and a bracket group, and takes
//            those back as an attribute, not as the comment)
// Fields a record's tag does not use are 0.
//
// The decoders check every length, tag, text and count. The glue's
// (codegen/host/src/session.rs) is the one that ships; the C++ host of the
// tests and the fuzz target (local_host.hpp) reads a response with the
// same checks and the same words, which the glue's tests compare on
// corrupted responses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/vec.hpp"
#include "platform/tokens/error.hpp"
#include "platform/tokens/record.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::host {

// The numbers of wire.def and platform/tokens/record.def, which the Rust
// glue's table is made from.
inline constexpr uint8_t wire_version =
#define VELMOR_WIRE_VERSION(number) number
#include "codegen/src/host/wire.def"
    ;

// The tags of a request's and a response's trees: the records of made
// tokens and the bridge's own, in one space.
enum class Tag : uint8_t {
#define VELMOR_RECORD(tag, number) tag = number,
#include "platform/tokens/record.def"
#define VELMOR_WIRE_TAG(tag, number) tag = number,
#include "codegen/src/host/wire.def"
};
enum class Status : uint8_t {
#define VELMOR_WIRE_STATUS(status, number) status = number,
#include "codegen/src/host/wire.def"
};

namespace detail {
constexpr uint8_t all_tags[] = {
#define VELMOR_RECORD(tag, number) number,
#include "platform/tokens/record.def"
#define VELMOR_WIRE_TAG(tag, number) number,
#include "codegen/src/host/wire.def"
};
constexpr bool distinct_tags() {
  for (size_t i = 0; i < sizeof(all_tags); ++i)
    for (size_t j = 0; j < i; ++j)
      if (all_tags[i] == all_tags[j]) return false;
  return true;
}
static_assert(distinct_tags(), "record.def and wire.def give two tags one number");
}  // namespace detail

using tokens::Record;
// Where an ok response's records begin.
inline constexpr size_t records_offset = 8;

// Where the macro was called, as the compiler says (file empty and line 0
// where it says nothing).
struct CallSite {
  std::string file;
  uint32_t line = 0;
  uint32_t column = 0;
};

// The parts of a tree a span handle names.
enum class SpanPart : uint32_t {
#define VELMOR_WIRE_SPAN(part, number) part = number,
#include "codegen/src/host/wire.def"
};
inline constexpr uint32_t span_bits =
#define VELMOR_WIRE_SPAN_BITS(number) number
#include "codegen/src/host/wire.def"
    ;
// Origins from here on have no span handles.
inline constexpr uint32_t origin_limit = uint32_t{1} << (32 - span_bits);

// The handle of a part of the tree with `origin` (below origin_limit).
constexpr tokens::Span span_of(uint32_t origin, SpanPart part) {
  return tokens::Span{origin << span_bits | static_cast<uint32_t>(part)};
}

// What a level may say of the head of a lazy brace group's contents.
enum class Head : uint8_t {
#define VELMOR_WIRE_HEAD(head, number) head = number,
#include "codegen/src/host/wire.def"
};

// A lazy brace group whose head its level gave: the core needs not ask.
struct KnownHead {
  uint32_t origin;  // the group's (its rest's is the next)
  bool empty;       // the contents are empty (else they begin with no inner attribute)
};

// What the decoders of one expansion count and learn, the same way on both
// sides: the next origin, and the groups whose heads are known, in the
// order read (so by origin).
struct Counters {
  uint32_t origin = 0;
  Vec<KnownHead> heads;
};

struct Request {
  tokens::TokenStream args;
  tokens::TokenStream item;
};

// The parts of a fetch.
enum class Part : uint32_t {
#define VELMOR_WIRE_PART(part, number) part = number,
#include "codegen/src/host/wire.def"
};

// Reads a request, numbering its trees from `counters` on. The error says
// what is wrong and at which byte.
tokens::Result<Request> decode_request(std::span<const uint8_t> bytes, Counters& counters);

// Reads the answer to a fetch: a level and its rest flag. A Head answer may
// set it (then the stream ends in a Rest token with `rest_origin`, that of
// the group's rest); an All answer (`rest_origin` no_origin) may not.
tokens::Result<tokens::TokenStream> decode_fetched(std::span<const uint8_t> bytes, Counters& counters,
                                                   uint32_t rest_origin);

// Reads the answer to a CallSite fetch.
tokens::Result<CallSite> decode_call_site(std::span<const uint8_t> bytes);

// The request and fetch encodings from the glue's side, for the C++ host of
// tests and tools (local_host.hpp).
class LevelWriter {
 public:
  Vec<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u32(uint32_t v);
  void text(std::string_view s);
};

// A response: bytes in memory from malloc, written once, where the host
// reads them and releases them with velmor_free (or this object does, when
// they were not handed over).
class Bytes {
 public:
  Bytes() = default;
  // Room for `capacity` bytes, none written yet. Throws std::bad_alloc.
  explicit Bytes(size_t capacity);
  Bytes(Bytes&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
  Bytes& operator=(Bytes&& other) noexcept;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void set_size(size_t size) { size_ = size; }
  operator std::span<const uint8_t>() const { return {data_, size_}; }  // NOLINT: a view of them
  // Hands the memory over (to be freed with std::free).
  uint8_t* release();
  // Takes over `size` bytes at `data`, from malloc.
  static Bytes adopt(uint8_t* data, size_t size);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// What the encoder needs to know of the request's item to give it back
// whole (Item). When it may not, the origins are not gathered.
struct ItemShape {
  Vec<uint32_t> origins;  // per token: its origin (a Close: no_origin)
  Vec<uint32_t> trees;    // the origins of its top-level trees
  bool whole = false;     // it may go back whole: no attribute at its top level
  static ItemShape of(const tokens::TokenStream& item);
};

// An ok response with `stream`: a tree that carries an origin becomes Reuse
// (Copy when the same origin comes again later). With `item` (that of the
// request), a run of trees that is the whole of it becomes Item where the
// format allows. Fails when the stream's group structure is inconsistent,
// or when a lazy group or a Rest token has lost its origin (its contents
// are with the host: the core cannot send them). `origins`, how many the
// expansion handed out (all of them are below it), only saves growing a
// table of them.
tokens::Result<Bytes> encode_ok(const tokens::TokenStream& stream, const ItemShape* item = nullptr,
                                uint32_t origins = 0);

// A fatal response with `message`.
Bytes encode_fatal(std::string_view message);

}  // namespace velmor::host
