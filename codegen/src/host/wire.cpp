// The readers and writers of the wire format (wire.hpp describes it).
//
// Every decoder reads through a Reader, which keeps a sticky error rather
// than returning a Result per field: the first failure (a field cut short,
// a length past the end, text that is not UTF-8, a count, tag or delimiter
// out of range) is kept with its byte offset, and every read after it gives
// 0 or empty text. So a record's fields are read one after the other and the
// error is tested only where the decoder must not go on (before it acts on
// a tag, opens a group or takes a count, and at the end), which keeps the
// reading of every request a straight run of loads. The decoders give the
// kept error back as their Result's Error; nothing read after it is used.
// Invisible groups nest on an explicit stack (read_level).
#include "codegen/src/host/wire.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/base/compiler.hpp"
#include "platform/base/concat.hpp"
#include "platform/base/utf8.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::host {

using tokens::Delimiter;
using tokens::Error;
using tokens::Kind;
using tokens::no_origin;
using tokens::Result;
using tokens::Spacing;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;

namespace {

// Smallest tree of a level: a lazy group (tag and delimiter). Used to
// reject counts that cannot fit in the bytes left before anything is built
// from them.
constexpr size_t min_tree_bytes = 2;

// `v` little-endian, as memcpy puts it in memory.
constexpr uint32_t little_endian(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
}

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t offset() const { return pos_; }
  VELMOR_INLINE size_t remaining() const { return bytes_.size() - pos_; }
  VELMOR_INLINE bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void fail(std::string what) { fail_at(pos_, std::move(what)); }
  void fail_at(size_t offset, std::string what) {
    if (error_.empty()) error_ = concat({what, " at byte ", Decimal(offset)});
  }

  VELMOR_INLINE uint8_t u8(const char* what) {
    if (failed() || remaining() < 1) return truncated(what);
    return bytes_[pos_++];
  }

  VELMOR_INLINE uint32_t u32(const char* what) {
    if (failed() || remaining() < 4) return truncated(what);
    uint32_t le = 0;
    std::memcpy(&le, bytes_.data() + pos_, 4);
    pos_ += 4;
    return little_endian(le);
  }

  // A field that is not there (or one after a failure): 0.
  VELMOR_COLD uint8_t truncated(const char* what) {
    if (!failed()) fail(concat({"truncated ", what}));
    return 0;
  }

  // A u32 length followed by that many bytes of UTF-8, as a view into the
  // bytes.
  std::string_view text(const char* what) {
    const uint32_t len = u32(what);
    if (failed()) return {};
    if (remaining() < len) {
      fail(concat({"truncated ", what, " (length ", Decimal(len), ")"}));
      return {};
    }
    const std::string_view out(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
    if (!utf8::is_utf8(out)) {
      fail(concat({what, " is not valid UTF-8"}));
      return {};
    }
    pos_ += len;
    return out;
  }

  uint32_t count() {
    const size_t at = pos_;
    const uint32_t n = u32("tree count");
    if (!failed() && n > remaining() / min_tree_bytes)
      fail_at(at, concat({"tree count ", Decimal(n), " exceeds the bytes left"}));
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::string error_;
};

// One open invisible group while a level is read: where its Open token is,
// how many trees it still holds, and the span its Close token gets.
struct ReadFrame {
  size_t open_index;
  uint32_t remaining;
  Span close_span;
};

// Reads one level (count + trees) and appends its tokens to `out`, giving
// each tree the next origin (a brace group two) and the span handles made
// of it, and noting the heads the level gives. Invisible groups nest on an
// explicit stack, so their depth costs heap, not stack.
void read_level(Reader& r, Counters& counters, TokenStream& out) {
  Vec<ReadFrame> stack;
  uint32_t top_remaining = r.count();
  if (!r.failed()) out.tokens.reserve(out.size() + 2 * static_cast<size_t>(top_remaining));
  while (!r.failed()) {
    uint32_t& remaining = stack.empty() ? top_remaining : stack.back().remaining;
    if (remaining == 0) {
      if (stack.empty()) return;
      const ReadFrame frame = stack.back();
      stack.pop_back();
      const size_t offset = out.tokens.size() - frame.open_index;
      if (offset > std::numeric_limits<uint32_t>::max()) {
        r.fail("group too large");
        return;
      }
      Token close;
      close.kind = Kind::Close;
      close.delimiter = Delimiter::None;
      close.span = frame.close_span;
      close.partner = static_cast<uint32_t>(offset);
      out.tokens[frame.open_index].partner = static_cast<uint32_t>(offset);
      out.tokens.push_back(std::move(close));
      continue;
    }
    --remaining;
    const size_t tag_at = r.offset();
    const uint8_t tag = r.u8("tag");
    if (r.failed()) return;
    // One origin more than the tree's own stays below the limit, for a
    // brace group's rest.
    if (counters.origin >= origin_limit - 1) {
      r.fail_at(tag_at, "too many trees");
      return;
    }
    const uint32_t origin = counters.origin++;
    switch (static_cast<Tag>(tag)) {
      case Tag::Ident: {
        std::string_view name = r.text("identifier");
        bool raw = false;
        if (name.size() >= 2 && name[0] == 'r' && name[1] == '#') {
          raw = true;
          name.remove_prefix(2);
        }
        if (!r.failed() && name.empty()) r.fail("empty identifier");
        Token& t = out.tokens.emplace_back();
        t.kind = Kind::Ident;
        t.raw = raw;
        t.origin = origin;
        t.text.assign(name);
        t.span = span_of(origin, SpanPart::Tree);
        break;
      }
      case Tag::Punct: {
        const char c = static_cast<char>(r.u8("punct character"));
        if (!r.failed() && !tokens::is_punct_char(c)) {
          r.fail(concat({"punct character ", Decimal(static_cast<unsigned char>(c)), " is not punctuation"}));
        }
        const uint8_t spacing = r.u8("spacing");
        if (!r.failed() && spacing > 1) r.fail(concat({"spacing ", Decimal(spacing), " is neither 0 nor 1"}));
        Token& t = out.tokens.emplace_back();
        t.kind = Kind::Punct;
        t.origin = origin;
        t.spacing = spacing == 1 ? Spacing::Joint : Spacing::Alone;
        t.text.assign(1, c);
        t.span = span_of(origin, SpanPart::Tree);
        break;
      }
      case Tag::Literal: {
        const std::string_view text = r.text("literal");
        if (!r.failed() && text.empty()) r.fail("empty literal");
        Token& t = out.tokens.emplace_back();
        t.kind = Kind::Literal;
        t.origin = origin;
        t.text.assign(text);
        t.span = span_of(origin, SpanPart::Tree);
        break;
      }
      case Tag::Group:
      case Tag::Invisible: {
        const bool lazy = static_cast<Tag>(tag) == Tag::Group;
        Token t;
        t.origin = origin;
        t.kind = Kind::Open;
        t.delimiter = Delimiter::None;
        if (lazy) {
          const uint8_t delimiter = r.u8("delimiter");
          if (!r.failed() && delimiter > 2) r.fail(concat({"delimiter ", Decimal(delimiter), " out of range"}));
          t.delimiter = static_cast<Delimiter>(delimiter);
          if (!r.failed() && t.delimiter == Delimiter::Brace) {
            const uint8_t head = r.u8("head");
            if (!r.failed() && head > static_cast<uint8_t>(Head::Empty))
              r.fail(concat({"head ", Decimal(head), " out of range"}));
            if (!r.failed() && head != static_cast<uint8_t>(Head::Ask))
              counters.heads.push_back({origin, head == static_cast<uint8_t>(Head::Empty)});
            ++counters.origin;  // the rest's
          }
        }
        t.group_span = span_of(origin, SpanPart::Tree);
        t.span = span_of(origin, SpanPart::Open);
        const Span close_span = span_of(origin, SpanPart::Close);
        if (r.failed()) return;
        const size_t open_index = out.tokens.size();
        t.lazy = lazy;
        if (lazy) {
          t.partner = 1;
          out.tokens.push_back(std::move(t));
          Token close;
          close.kind = Kind::Close;
          close.delimiter = out.tokens[open_index].delimiter;
          close.span = close_span;
          close.partner = 1;
          out.tokens.push_back(std::move(close));
        } else {
          out.tokens.push_back(std::move(t));
          const uint32_t count = r.count();
          if (r.failed()) return;
          stack.push_back({open_index, count, close_span});
        }
        break;
      }
      default: {
        r.fail_at(tag_at, concat({"unknown tag ", Decimal(tag)}));
        return;
      }
    }
  }
}

void write_u32(Vec<uint8_t>& bytes, uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void write_text(Vec<uint8_t>& bytes, std::string_view s) {
  write_u32(bytes, static_cast<uint32_t>(s.size()));
  bytes.insert(bytes.end(), s.begin(), s.end());
}

}  // namespace

Result<Request> decode_request(std::span<const uint8_t> bytes, Counters& counters) {
  Reader r(bytes);
  const uint8_t version = r.u8("version");
  if (!r.failed() && version != wire_version) {
    r.fail(concat({"wire version ", Decimal(version), ", expected ", Decimal(wire_version)}));
  }
  Request request;
  if (!r.failed()) read_level(r, counters, request.args);
  if (!r.failed()) read_level(r, counters, request.item);
  if (!r.failed() && r.remaining() != 0) r.fail(concat({Decimal(r.remaining()), " bytes after the item"}));
  if (r.failed()) return Error(r.error(), Span::call_site());
  return request;
}

Result<TokenStream> decode_fetched(std::span<const uint8_t> bytes, Counters& counters, uint32_t rest_origin) {
  const bool head = rest_origin != no_origin;
  Reader r(bytes);
  TokenStream out;
  read_level(r, counters, out);
  const size_t rest_at = r.offset();
  const uint8_t rest = r.u8("rest flag");
  if (!r.failed() && rest > (head ? 1 : 0))
    r.fail_at(rest_at, concat({"rest flag ", Decimal(rest), head ? " is neither 0 nor 1" : " on all of a group"}));
  if (!r.failed() && r.remaining() != 0) r.fail(concat({Decimal(r.remaining()), " bytes after the trees"}));
  if (r.failed()) return Error(r.error(), Span::call_site());
  if (rest == 1) {
    Token& t = out.tokens.emplace_back();
    t.kind = Kind::Rest;
    t.origin = rest_origin;
    t.span = span_of(rest_origin, SpanPart::Tree);
  }
  return out;
}

Result<CallSite> decode_call_site(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  CallSite site;
  site.file.assign(r.text("file"));
  site.line = r.u32("line");
  site.column = r.u32("column");
  if (!r.failed() && r.remaining() != 0) r.fail(concat({Decimal(r.remaining()), " bytes after the call site"}));
  if (r.failed()) return Error(r.error(), Span::call_site());
  return site;
}

void LevelWriter::u32(uint32_t v) { write_u32(bytes, v); }
void LevelWriter::text(std::string_view s) { write_text(bytes, s); }
namespace {

// Memory from malloc that a response is written into, grown (to twice the
// size) when a write would not fit; `at` is the end of what is written.
class Growing {
 public:
  explicit Growing(size_t capacity) : data_(static_cast<uint8_t*>(std::malloc(capacity))), end_(data_ + capacity) {
    if (data_ == nullptr) throw std::bad_alloc();
    at = data_;
  }
  Growing(const Growing&) = delete;
  Growing& operator=(const Growing&) = delete;
  ~Growing() { std::free(data_); }

  uint8_t* at;
  uint8_t* data() { return data_; }
  size_t size() const { return static_cast<size_t>(at - data_); }
  VELMOR_INLINE void room(size_t n) {
    if (static_cast<size_t>(end_ - at) < n) grow(n);
  }
  // Hands the memory over (to be freed with std::free).
  uint8_t* release() {
    uint8_t* out = data_;
    data_ = nullptr;
    return out;
  }

 private:
  VELMOR_COLD void grow(size_t n) {
    const size_t used = size();
    const size_t capacity = std::max(2 * static_cast<size_t>(end_ - data_), used + n);
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    at = grown + used;
    end_ = grown + capacity;
  }

  uint8_t* data_;
  uint8_t* end_;
};

// Writes the records of an ok response and, apart from them, their texts.
struct RecordWriter {
  Growing records;
  Growing texts;
  VELMOR_INLINE void put(const Record& r, std::string_view text = {}) {
    records.room(sizeof(Record));
    std::memcpy(records.at, &r, sizeof(Record));
    records.at += sizeof(Record);
    if (!text.empty()) {
      texts.room(text.size());
      std::memcpy(texts.at, text.data(), text.size());
      texts.at += text.size();
    }
  }
  // A record of the response's own (Copy, Item): a tag and its x.
  VELMOR_INLINE void put(Tag tag, uint32_t x) {
    records.room(sizeof(Record));
    // Built where it goes (the records lie at multiples of 4 in memory from
    // malloc), not copied there.
    new (records.at) Record{static_cast<uint8_t>(tag), 0, 0, 0, x, 0};
    records.at += sizeof(Record);
  }
  // A token the core made (an Ident, Punct, Literal, Open or Close without
  // an origin).
  VELMOR_INLINE void put_made(const Token& t) {
    std::string_view text;
    const Record r = tokens::record_of(t, text);
    put(r, text);
  }
  // A run of fixed tokens, whose records and texts are made: as they are.
  VELMOR_INLINE void put_run(const tokens::FixedRun& run) {
    records.room(run.count * sizeof(Record));
    std::memcpy(records.at, run.records, run.count * sizeof(Record));
    records.at += run.count * sizeof(Record);
    if (run.text_bytes != 0) {
      texts.room(run.text_bytes);
      std::memcpy(texts.at, run.record_texts, run.text_bytes);
      texts.at += run.text_bytes;
    }
  }
};

VELMOR_COLD Error lost_origin(size_t i) {
  return Error(concat({"internal error: contents the host kept lost their origin at index ", Decimal(i)}),
               Span::call_site());
}

// Whether tokens[at, ...) begins with the whole item, each tree with its
// origin.
bool is_whole_item(const Vec<Token>& tokens, size_t at, const ItemShape& item) {
  if (tokens.size() - at < item.origins.size()) return false;
  for (size_t k = 0; k < item.origins.size(); ++k) {
    const Token& t = tokens[at + k];
    const uint32_t origin = item.origins[k];
    if (origin == no_origin ? t.kind != Kind::Close : (t.kind == Kind::Close || t.origin != origin)) return false;
  }
  return true;
}

// Makes `last_use[origin]` a place, the new ones `none`.
VELMOR_INLINE uint32_t& use_of(Vec<uint32_t>& last_use, uint32_t origin, uint32_t none) {
  if (origin >= last_use.size()) last_use.resize(std::max<size_t>(origin + 1, 2 * last_use.size()), none);
  return last_use[origin];
}

}  // namespace

Bytes::Bytes(size_t capacity) : data_(static_cast<uint8_t*>(std::malloc(capacity == 0 ? 1 : capacity))) {
  if (data_ == nullptr) throw std::bad_alloc();
}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  std::free(data_);
  data_ = other.data_;
  size_ = other.size_;
  other.data_ = nullptr;
  return *this;
}

Bytes::~Bytes() { std::free(data_); }

uint8_t* Bytes::release() {
  uint8_t* out = data_;
  data_ = nullptr;
  return out;
}

Bytes Bytes::adopt(uint8_t* data, size_t size) {
  Bytes bytes;
  bytes.data_ = data;
  bytes.size_ = size;
  return bytes;
}

ItemShape ItemShape::of(const TokenStream& item) {
  ItemShape shape;
  // An attribute at the top level (a doc comment is one) keeps the item
  // from going back whole: then nothing else is needed.
  size_t trees = 0;
  for (size_t i = 0; i < item.size(); i = item.tree_end(i), ++trees)
    if (item[i].is_punct('#')) return shape;
  shape.whole = trees > 0;
  shape.origins.resize(item.size());
  uint32_t* origin = shape.origins.data();
  for (const Token& t : item.tokens) *origin++ = t.kind == Kind::Close ? no_origin : t.origin;
  shape.trees.resize(trees);
  uint32_t* tree = shape.trees.data();
  for (size_t i = 0; i < item.size(); i = item.tree_end(i)) *tree++ = item[i].origin;
  return shape;
}

Result<Bytes> encode_ok(const TokenStream& stream, const ItemShape* item_in, uint32_t origins) {
  const Vec<Token>& tokens = stream.tokens;
  const size_t size = tokens.size();
  const Token* const first = tokens.data();
  const ItemShape* item = item_in != nullptr && item_in->whole ? item_in : nullptr;
  // One pass writes the records, each use of an origin as Copy; the last
  // use of each becomes Reuse at the end (unless the whole item was it).
  // The records go after the head, their texts apart until the end, both
  // in memory that grows as they are written.
  constexpr uint32_t none = 0xffffffff;
  constexpr uint32_t in_item = 0xfffffffe;
  Vec<uint32_t> last_use(origins, none);  // by origin: the record of its last use
  Vec<size_t> open;                       // the Close indices of the groups being written
  // Room for what an expansion usually holds: fixed runs stand for many
  // records each.
  RecordWriter w{Growing(records_offset + (2 * size + 64) * sizeof(Record)), Growing(8 * size + 256)};
  w.records.at += records_offset;
  uint32_t written = 0;  // records so far
  // At most one run goes back whole (Item): the glue holds the item's stream
  // once.
  bool whole_written = false;
  size_t i = 0;
  while (i < size) {
    const Token& t = first[i];
    if (t.kind == Kind::Open) {
      const size_t close = i + t.partner;
      if (t.partner == 0 || close >= size || first[close].kind != Kind::Close || first[close].partner != t.partner)
        return Error(concat({"group at index ", Decimal(i), " has no matching close token"}), Span::call_site());
    }
    if (t.origin != no_origin && t.kind != Kind::Close) {
      if (item != nullptr && !whole_written && t.origin == item->origins[0] && is_whole_item(tokens, i, *item)) {
        whole_written = true;
        for (const uint32_t origin : item->trees) use_of(last_use, origin, none) = in_item;
        w.put(Tag::Item, 0);
        ++written;
        i += item->origins.size();
        continue;
      }
      use_of(last_use, t.origin, none) = written++;
      w.put(Tag::Copy, t.origin);
      i = t.kind == Kind::Open ? i + t.partner + 1 : i + 1;
      continue;
    }
    switch (t.kind) {
      case Kind::Ident:
      case Kind::Punct:
      case Kind::Literal:
        break;
      case Kind::Run:
        // Whole trees without origins: written as they are.
        w.put_run(*t.run);
        written += t.run->count;
        ++i;
        continue;
      case Kind::Open:
        if (t.lazy) return lost_origin(i);
        open.push_back(i + t.partner);
        break;
      case Kind::Close:
        if (open.empty() || open.back() != i)
          return Error(concat({"unmatched close token at index ", Decimal(i)}), Span::call_site());
        open.pop_back();
        break;
      case Kind::Rest:
        return lost_origin(i);
    }
    w.put_made(t);
    ++written;
    ++i;
  }
  if (!open.empty()) return Error("group without its close", Span::call_site());
  uint8_t* const head = w.records.data();
  head[0] = wire_version;
  head[1] = static_cast<uint8_t>(Status::Ok);
  head[2] = 0;
  head[3] = 0;
  std::memcpy(head + 4, &written, 4);
  auto* const records = reinterpret_cast<Record*>(head + records_offset);
  for (const uint32_t at : last_use)
    if (at < in_item) records[at].tag = static_cast<uint8_t>(Tag::Reuse);
  const size_t text_size = w.texts.size();
  w.records.room(text_size);
  if (text_size != 0) std::memcpy(w.records.at, w.texts.data(), text_size);
  const size_t total = w.records.size() + text_size;
  return Bytes::adopt(w.records.release(), total);
}

Bytes encode_fatal(std::string_view message) {
  Bytes bytes(6 + message.size());
  uint8_t* const at = bytes.data();
  at[0] = wire_version;
  at[1] = static_cast<uint8_t>(Status::Fatal);
  const uint32_t length = little_endian(static_cast<uint32_t>(message.size()));
  std::memcpy(at + 2, &length, 4);
  if (!message.empty()) std::memcpy(at + 6, message.data(), message.size());
  bytes.set_size(6 + message.size());
  return bytes;
}

}  // namespace velmor::host
