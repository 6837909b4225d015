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
// each tree the next origin and span handles. Invisible groups nest on an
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
        t.span = Span{counters.span++};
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
        t.span = Span{counters.span++};
        break;
      }
      case Tag::Literal: {
        const std::string_view text = r.text("literal");
        if (!r.failed() && text.empty()) r.fail("empty literal");
        Token& t = out.tokens.emplace_back();
        t.kind = Kind::Literal;
        t.origin = origin;
        t.text.assign(text);
        t.span = Span{counters.span++};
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
        }
        t.group_span = Span{counters.span++};
        t.span = Span{counters.span++};
        const Span close_span{counters.span++};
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

Result<TokenStream> decode_fetched(std::span<const uint8_t> bytes, Counters& counters, bool head) {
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
    Token t;
    t.kind = Kind::Rest;
    t.origin = counters.origin++;
    t.span = Span{counters.span++};
    out.tokens.push_back(std::move(t));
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

// Writes the records of an ok response and, apart from them, their texts,
// into memory sized beforehand.
struct RecordWriter {
  uint8_t* record_at;
  uint8_t* text_at;
  VELMOR_INLINE void put(const Record& r, std::string_view text = {}) {
    std::memcpy(record_at, &r, sizeof(Record));
    record_at += sizeof(Record);
    if (!text.empty()) std::memcpy(text_at, text.data(), text.size());
    text_at += text.size();
  }
  // A record of the response's own (Copy, Item): a tag and its x.
  VELMOR_INLINE void put(Tag tag, uint32_t x) {
    // Built where it goes (the records lie at multiples of 4 in memory from
    // malloc), not copied there.
    new (record_at) Record{static_cast<uint8_t>(tag), 0, 0, 0, x, 0};
    record_at += sizeof(Record);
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
    std::memcpy(record_at, run.records, run.count * sizeof(Record));
    record_at += run.count * sizeof(Record);
    if (run.text_bytes != 0) std::memcpy(text_at, run.record_texts, run.text_bytes);
    text_at += run.text_bytes;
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

Result<Bytes> encode_ok(const TokenStream& stream, const ItemShape* item_in) {
  const Vec<Token>& tokens = stream.tokens;
  const size_t size = tokens.size();
  const Token* const first = tokens.data();
  const ItemShape* item = item_in != nullptr && item_in->whole ? item_in : nullptr;
  // At most one run goes back whole: the glue holds the item's stream once.
  size_t whole_at = size;
  if (item != nullptr) {
    for (size_t i = 0; i < size && whole_at == size;
         i = tokens[i].kind == Kind::Open && tokens[i].origin != no_origin ? i + tokens[i].partner + 1 : i + 1) {
      if (tokens[i].kind != Kind::Close && tokens[i].origin == item->origins[0] && is_whole_item(tokens, i, *item))
        whole_at = i;
    }
  }
  // Room enough: a record per token at most, and every text (those inside
  // reused groups too, which are not written). The origins seen, so that
  // each one's last use can be found.
  size_t text_bytes = 0;
  size_t most_records = size;
  uint32_t origins = 0;
  for (const Token* t = first; t != first + size; ++t) {
    if (t->kind == Kind::Ident || t->kind == Kind::Literal) text_bytes += t->text.size();
    if (t->origin != no_origin && t->origin >= origins) origins = t->origin + 1;
    if (t->kind == Kind::Run) {
      text_bytes += t->run->text_bytes;
      most_records += t->run->count;
    }
  }
  if (item != nullptr)
    for (const uint32_t origin : item->trees)
      if (origin != no_origin && origin >= origins) origins = origin + 1;

  // One pass writes the records, each use of an origin as Copy; the last
  // use of each becomes Reuse at the end (unless the whole item was it).
  constexpr uint32_t none = 0xffffffff;
  constexpr uint32_t in_item = 0xfffffffe;
  Vec<uint32_t> last_use(origins, none);  // by origin: the record of its last use
  Vec<size_t> open;                       // the Close indices of the groups being written
  Bytes bytes(records_offset + most_records * sizeof(Record) + text_bytes);
  uint8_t* const head = bytes.data();
  head[0] = wire_version;
  head[1] = static_cast<uint8_t>(Status::Ok);
  head[2] = 0;
  head[3] = 0;
  Record* const records = reinterpret_cast<Record*>(head + records_offset);
  uint8_t* const texts = head + records_offset + most_records * sizeof(Record);
  RecordWriter w{head + records_offset, texts};
  uint32_t written = 0;  // records so far
  size_t i = 0;
  while (i < size) {
    const Token& t = first[i];
    if (i == whole_at) {
      for (const uint32_t origin : item->trees)
        if (origin < origins) last_use[origin] = in_item;
      w.put(Tag::Item, 0);
      ++written;
      i += item->origins.size();
      continue;
    }
    if (t.kind == Kind::Open) {
      const size_t close = i + t.partner;
      if (t.partner == 0 || close >= size || first[close].kind != Kind::Close || first[close].partner != t.partner)
        return Error(concat({"group at index ", Decimal(i), " has no matching close token"}), Span::call_site());
    }
    if (t.origin != no_origin && t.kind != Kind::Close) {
      last_use[t.origin] = written++;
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
  if (!open.empty()) return Error("group without its close token", Span::call_site());
  for (const uint32_t at : last_use)
    if (at < in_item) records[at].tag = static_cast<uint8_t>(Tag::Reuse);
  std::memcpy(head + 4, &written, 4);
  const size_t text_size = static_cast<size_t>(w.text_at - texts);
  if (w.record_at != texts) std::memmove(w.record_at, texts, text_size);
  bytes.set_size(static_cast<size_t>(w.record_at - head) + text_size);
  return bytes;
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
