/*
 * Plays the host for token streams already in memory: it writes the request, answers fetches for
 * group contents and turns a response back into a token stream. No origin or span handle is
 * written with a tree; both sides count alike, so held_ and spans_ must grow in exactly the order
 * in which the decoder in wire.cpp numbers trees and spans. The request is built once, at
 * construction. Call rewind between two expansions, but read a response first, since it may name
 * trees that only a fetch added.
 */
#include "codegen/src/host/local_host.hpp"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "codegen/src/lib.hpp"
#include "platform/base/concat.hpp"
#include "platform/base/utf8.hpp"

namespace velmor::host {

using tokens::Delimiter;
using tokens::Error;
using tokens::Kind;
using tokens::Result;
using tokens::Spacing;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;

LocalHost::LocalHost(const TokenStream& args, const TokenStream& item, CallSite site)
    : site_(std::move(site)), item_(&item) {
  // Handle 0 is taken here, before any tree is sent, so that the first tree's span gets handle 1.
  spans_.push_back(Span::call_site());
  LevelWriter w;
  w.u8(wire_version);
  // The arguments go first because decode_request reads them first and numbers both levels from
  // the same counters. After three argument trees without invisible groups, the item's first tree
  // has origin 3.
  send_level(w, args, 0, static_cast<uint32_t>(args.size()));
  send_level(w, item, 0, static_cast<uint32_t>(item.size()));
  request_ = std::move(w.bytes);
  request_trees_ = held_.size();
  request_spans_ = spans_.size();
}

// Each expansion starts its counters afresh, so the first fetched tree is again numbered right
// after the request. Entries left from an earlier run would push the new ones to higher indices,
// and origins would then name the wrong trees.
void LocalHost::rewind() {
  held_.resize(request_trees_);
  spans_.resize(request_spans_);
  fetches_ = 0;
}

Bytes LocalHost::expand(std::string_view name) {
  const codegen::MacroDeclaration* macro = codegen::find_macro(name);
  if (macro == nullptr) return encode_fatal(concat({"internal error: no macro named `", name, "`"}));
  return host::expand(*macro, request_, callbacks());
}

// The count precedes the trees, so the range is walked twice. Steps go by tree_end, which makes a
// group one tree: `a (b c) d` is six tokens but a count of 3.
void LocalHost::send_level(LevelWriter& w, const TokenStream& stream, uint32_t begin, uint32_t end) {
  uint32_t count = 0;
  for (uint32_t i = begin; i < end; i = static_cast<uint32_t>(stream.tree_end(i))) ++count;
  w.u32(count);
  for (uint32_t i = begin; i < end; i = static_cast<uint32_t>(stream.tree_end(i))) send_tree(w, stream, i);
}

// The contents of invisible groups go along, so this recurses over their
// nesting; the host of the tests only sends streams the lexer made, which
// have none.
void LocalHost::send_tree(LevelWriter& w, const TokenStream& stream, uint32_t i) {
  const Token& t = stream[i];
  // Pushed before any nested tree, since the decoder takes a group's origin before those of its
  // contents. The end given here is not used: for an entry that is not a rest, the extent comes
  // from the stream.
  held_.push_back({&stream, i, i + 1, false});
  switch (t.kind) {
    case Kind::Ident:
      w.u8(static_cast<uint8_t>(Tag::Ident));
      // The token's text lacks the `r#`; the decoder recognizes a raw identifier by that prefix
      // and strips it again.
      w.text(t.raw ? concat({"r#", t.text}) : t.text.str());
      spans_.push_back(t.span);
      return;
    case Kind::Punct:
      w.u8(static_cast<uint8_t>(Tag::Punct));
      w.u8(static_cast<uint8_t>(t.punct()));
      w.u8(t.spacing == Spacing::Joint ? 1 : 0);
      spans_.push_back(t.span);
      return;
    case Kind::Literal:
      w.u8(static_cast<uint8_t>(Tag::Literal));
      w.text(t.text);
      spans_.push_back(t.span);
      return;
    case Kind::Open: {
      const uint32_t close = i + t.partner;
      // A group takes three handles, for the whole group, its open and its close, in the order the
      // decoder assigns them.
      spans_.push_back(t.group_span);
      spans_.push_back(t.span);
      spans_.push_back(stream[close].span);
      // A visible group crosses as its delimiter alone; its contents get origins only once they
      // are fetched.
      if (t.delimiter != Delimiter::None) {
        w.u8(static_cast<uint8_t>(Tag::Group));
        w.u8(static_cast<uint8_t>(t.delimiter));
        return;
      }
      w.u8(static_cast<uint8_t>(Tag::Invisible));
      send_level(w, stream, i + 1, close);
      return;
    }
    case Kind::Close:
    case Kind::Rest:
    case Kind::Run:
      return;  // not a tree of a lexed stream
  }
}

int LocalHost::fetch(void* context, uint32_t origin, uint32_t part, const uint8_t** trees, size_t* len) {
  auto& self = *static_cast<LocalHost*>(context);
  ++self.fetches_;
  // Tested before the origin is looked at: the call site is asked for with origin 0, which can
  // also be the number of a real tree.
  if (part == static_cast<uint32_t>(Part::CallSite)) {
    self.answer_.bytes.clear();
    self.answer_.text(self.site_.file);
    self.answer_.u32(self.site_.line);
    self.answer_.u32(self.site_.column);
    *trees = self.answer_.bytes.data();
    *len = self.answer_.bytes.size();
    return 0;
  }
  if (origin >= self.held_.size() || part > 1) return 1;
  // Copied rather than referenced, because send_level appends to held_ and may move its storage.
  const Held held = self.held_[origin];
  uint32_t begin = held.index;
  uint32_t end = held.end;
  if (!held.rest) {
    const Token& open = (*held.stream)[held.index];
    if (open.kind != Kind::Open || open.delimiter == Delimiter::None) return 1;
    // The range leaves out both delimiters: an Open at 4 with partner 3 closes at 7, so its
    // contents are [5, 7).
    begin = held.index + 1;
    end = held.index + open.partner;
  } else if (part != 0) {
    // A rest can only be asked for whole; it has no head of its own.
    return 1;
  }
  const TokenStream& stream = *held.stream;
  self.answer_.bytes.clear();
  if (part == 0) {
    self.send_level(self.answer_, stream, begin, end);
    self.answer_.u8(0);
  } else {
    // The leading `# ! [..]`.
    uint32_t head_end = begin;
    // Each round skips one inner attribute. For `#![a] fn f` the head is the first five tokens,
    // while `#[a]` stops the loop at once and gives an empty head.
    while (head_end < end && stream[head_end].is_punct('#') && head_end + 1 < end &&
           stream[head_end + 1].is_punct('!') && head_end + 2 < end && stream[head_end + 2].is_open(Delimiter::Bracket))
      head_end = static_cast<uint32_t>(stream.tree_end(head_end + 2));
    self.send_level(self.answer_, stream, begin, head_end);
    const bool rest = head_end < end;
    self.answer_.u8(rest ? 1 : 0);
    if (rest) {
      // The rest takes one origin and one handle after those of the head's trees, just as
      // decode_fetched numbers its Rest token. A later fetch of that origin sends [head_end, end).
      self.held_.push_back({&stream, head_end, end, true});
      self.spans_.push_back(stream[head_end].span);
    }
  }
  *trees = self.answer_.bytes.data();
  *len = self.answer_.bytes.size();
  return 0;
}

namespace {

// A cursor over response bytes whose reads return false when too few are left. The position moves
// only past bytes that exist, so it stays within the span.
class ResponseBytes {
 public:
  explicit ResponseBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool at_end() const { return pos_ >= bytes_.size(); }
  bool take(size_t n) {
    // Compared with what is left, since adding a large n to the position could wrap around.
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  bool u8(uint8_t& v) {
    if (!take(1)) return false;
    v = bytes_[pos_ - 1];
    return true;
  }
  bool u32(uint32_t& v) {
    if (!take(4)) return false;
    v = 0;
    // Goes from the highest byte down, so the bytes 1, 2, 0, 0 give 513 on any machine.
    for (int k = 3; k >= 0; --k) v = (v << 8) | bytes_[pos_ - 4 + static_cast<size_t>(k)];
    return true;
  }
  bool text(std::string& out) {
    uint32_t n = 0;
    return u32(n) && text_of(n, out);
  }
  // In machine byte order, because encode_ok copies its record count straight from memory.
  bool native_u32(uint32_t& v) {
    if (!take(4)) return false;
    std::memcpy(&v, bytes_.data() + pos_ - 4, 4);
    return true;
  }
  bool record(Record& out) {
    if (!take(sizeof out)) return false;
    std::memcpy(&out, bytes_.data() + pos_ - sizeof out, sizeof out);
    return true;
  }
  // The next `n` bytes as a text.
  bool text_of(size_t n, std::string& out) {
    if (!take(n)) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_ - n), n);
    return utf8::is_utf8(out);
  }
  size_t offset() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

// Walks the records with one cursor and their texts with another, checking every handle, origin
// and length before use. Offsets in most errors are those of the record cursor, even when a text
// is at fault.
Result<Response> LocalHost::read(std::span<const uint8_t> bytes) {
  item_used_ = false;
  ResponseBytes r(bytes);
  Response response;
  auto fail = [&](const std::string& what) -> Result<Response> {
    return Error(concat({what, " at byte ", Decimal(r.offset())}), Span::call_site());
  };
  uint8_t version = 0;
  uint8_t status = 0;
  if (!r.u8(version) || version != wire_version) return fail("bad version");
  if (!r.u8(status) || status > 1) return fail("bad status");
  if (status == static_cast<uint8_t>(Status::Fatal)) {
    response.status = Status::Fatal;
    if (!r.text(response.message) || !r.at_end()) return fail("bad fatal message");
    return response;
  }
  TokenStream& out = response.stream;
  Vec<size_t> open;
  // Counts the copies of each origin; the maximum value marks an origin whose Reuse has been seen.
  Vec<uint32_t> uses(held_.size(), 0);
  auto span_of = [&](uint32_t handle, Span& span) {
    if (handle >= spans_.size()) return false;
    span = spans_[handle];
    return true;
  };
  uint8_t pad_a = 1;
  uint8_t pad_b = 1;
  uint32_t count = 0;
  // The count is bounded by division before it is multiplied, so the texts' subspan begins within
  // the bytes.
  if (!r.u8(pad_a) || !r.u8(pad_b) || pad_a != 0 || pad_b != 0 || !r.native_u32(count) ||
      count > (bytes.size() - records_offset) / sizeof(Record))
    return fail("bad record count");
  // The texts follow the records, in their order.
  ResponseBytes texts(bytes.subspan(records_offset + count * sizeof(Record)));
  for (uint32_t k = 0; k < count; ++k) {
    Record record;
    if (!r.record(record)) return fail("truncated record");
    const uint8_t tag = record.tag;
    std::string text;
    if (record.len != 0 && !texts.text_of(record.len, text)) return fail("bad text");
    Span span;
    switch (static_cast<Tag>(tag)) {
      case Tag::Ident:
        if (!span_of(record.x, span) || record.a > 1 || text.empty()) return fail("bad identifier");
        out.push_ident(text, span, record.a == 1);
        break;
      case Tag::Punct:
        if (!span_of(record.x, span) || !tokens::is_punct_char(static_cast<char>(record.a)) || record.b > 1)
          return fail("bad punct");
        out.push_punct(static_cast<char>(record.a), record.b ? Spacing::Joint : Spacing::Alone, span);
        break;
      case Tag::Literal:
      case Tag::String:
        if (!span_of(record.x, span) || (tag == uint8_t(Tag::Literal) && text.empty())) return fail("bad literal");
        // A String record carries its text without quotes, so they are put back here.
        out.push_literal(tag == uint8_t(Tag::String) ? concat({"\"", text, "\""}) : text, span);
        break;
      case Tag::Open:
        if (record.a > 3 || !span_of(record.x, span)) return fail("bad group");
        open.push_back(out.open_group(static_cast<Delimiter>(record.a), span));
        break;
      case Tag::Close:
        if (open.empty()) return fail("close without a group");
        // The close gets the span of its Open; the record's own x is not read.
        out.close_group(open.back(), out[open.back()].span);
        open.pop_back();
        break;
      case Tag::Reuse:
      case Tag::Copy: {
        const uint32_t origin = record.x;
        if (origin >= held_.size()) return fail("bad origin");
        // Reuse must be the last use of an origin, as encode_ok marks it. Three uses arrive as
        // Copy, Copy, Reuse, and a fourth of either kind is an error.
        if (tag == uint8_t(Tag::Reuse)) {
          if (uses[origin] == std::numeric_limits<uint32_t>::max()) return fail("reuse after the last");
          uses[origin] = std::numeric_limits<uint32_t>::max();
        } else {
          if (uses[origin] == std::numeric_limits<uint32_t>::max()) return fail("copy after the last reuse");
          ++uses[origin];
        }
        const Held& held = held_[origin];
        // A rest covers several trees up to its stored end, while any other entry is the single
        // tree at its index.
        const uint32_t end = held.rest ? held.end : static_cast<uint32_t>(held.stream->tree_end(held.index));
        out.append(*held.stream, held.index, end);
        break;
      }
      case Tag::Item:
        if (item_used_) return fail("the item twice");
        item_used_ = true;
        out.append(*item_);
        break;
      default:
        return fail(concat({"unknown tag ", Decimal(tag)}));
    }
  }
  if (!texts.at_end()) return fail("bytes after the texts");
  if (!open.empty()) return fail("group without its close");
  out.source = nullptr;
  return response;
}

}  // namespace velmor::host
