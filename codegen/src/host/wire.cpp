#include "codegen/src/host/wire.hpp"

#include <cstring>
#include <limits>
#include <utility>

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

bool is_punct_char(char c) {
  static constexpr std::string_view chars = "=<>!~+-*/%^&|@.,;:#$?'";
  return c != '\0' && chars.find(c) != std::string_view::npos;
}

bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    static constexpr uint32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

namespace {

// Smallest encoded tree: a Reuse (tag + origin). Used to reject counts that
// cannot fit in the bytes left before anything is built from them.
constexpr size_t min_tree_bytes = 5;

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t offset() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void fail(std::string what) { fail_at(pos_, std::move(what)); }
  void fail_at(size_t offset, std::string what) {
    if (error_.empty()) error_ = std::move(what) + " at byte " + std::to_string(offset);
  }

  uint8_t u8(const char* what) {
    if (failed()) return 0;
    if (remaining() < 1) {
      fail(std::string("truncated ") + what);
      return 0;
    }
    return bytes_[pos_++];
  }

  uint32_t u32(const char* what) {
    if (failed()) return 0;
    if (remaining() < 4) {
      fail(std::string("truncated ") + what);
      return 0;
    }
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | bytes_[pos_ + static_cast<size_t>(k)];
    pos_ += 4;
    return v;
  }

  // A u32 length followed by that many bytes of UTF-8.
  std::string text(const char* what) {
    const uint32_t len = u32(what);
    if (failed()) return {};
    if (remaining() < len) {
      fail(std::string("truncated ") + what + " (length " + std::to_string(len) + ")");
      return {};
    }
    std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
    if (!is_utf8(out)) {
      fail(std::string(what) + " is not valid UTF-8");
      return {};
    }
    pos_ += len;
    return out;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::string error_;
};

class Writer {
 public:
  Vec<uint8_t> bytes;

  void u8(uint8_t v) { bytes.push_back(v); }
  void u32(uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  void text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // Reserves a u32 to be filled in later; returns its position.
  size_t placeholder() {
    const size_t at = bytes.size();
    u32(0);
    return at;
  }
  void patch(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
  }
};

struct Limits {
  uint32_t span_count;
  uint32_t origin_count;
  bool allow_reuse;
};

// One open group while a stream is read: where its Open token is, how many
// trees it still expects, and the span its Close token gets.
struct ReadFrame {
  size_t open_index;
  uint32_t remaining;
  Span close_span;
};

Span read_span(Reader& r, const Limits& limits, const char* what) {
  const size_t at = r.offset();
  const uint32_t id = r.u32(what);
  if (!r.failed() && id >= limits.span_count) {
    r.fail_at(at, std::string(what) + " " + std::to_string(id) + " out of range (" +
                      std::to_string(limits.span_count) + " spans)");
  }
  return Span{id};
}

uint32_t read_origin(Reader& r, const Limits& limits) {
  const size_t at = r.offset();
  const uint32_t origin = r.u32("origin");
  if (!r.failed() && origin != no_origin && origin >= limits.origin_count) {
    r.fail_at(at, "origin " + std::to_string(origin) + " out of range (" +
           std::to_string(limits.origin_count) + " input trees)");
  }
  return origin;
}

uint32_t read_count(Reader& r) {
  const size_t at = r.offset();
  const uint32_t count = r.u32("tree count");
  if (!r.failed() && count > r.remaining() / min_tree_bytes) {
    r.fail_at(at, "tree count " + std::to_string(count) + " exceeds the bytes left");
  }
  return count;
}

// Reads one stream (count + trees) and appends its tokens to `out`. Groups
// are tracked on an explicit stack, so nesting depth costs heap, not stack.
void read_stream(Reader& r, const Limits& limits, TokenStream& out, Vec<bool>* reused) {
  Vec<ReadFrame> stack;
  uint32_t top_remaining = read_count(r);
  auto push = [&](Token&& t, bool is_reuse) {
    out.tokens.push_back(std::move(t));
    if (reused) reused->push_back(is_reuse);
  };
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
      close.delimiter = out.tokens[frame.open_index].delimiter;
      close.span = frame.close_span;
      close.partner = static_cast<uint32_t>(offset);
      out.tokens[frame.open_index].partner = static_cast<uint32_t>(offset);
      push(std::move(close), false);
      continue;
    }
    --remaining;
    const size_t tag_at = r.offset();
    const uint8_t tag = r.u8("tag");
    if (r.failed()) return;
    Token t;
    switch (static_cast<Tag>(tag)) {
      case Tag::Ident: {
        t.kind = Kind::Ident;
        t.span = read_span(r, limits, "span");
        t.origin = read_origin(r, limits);
        const uint8_t raw = r.u8("raw flag");
        if (!r.failed() && raw > 1) r.fail("raw flag " + std::to_string(raw) + " is neither 0 nor 1");
        t.raw = raw == 1;
        t.text = r.text("identifier");
        if (!r.failed() && t.text.empty()) r.fail("empty identifier");
        push(std::move(t), false);
        break;
      }
      case Tag::Punct: {
        t.kind = Kind::Punct;
        t.span = read_span(r, limits, "span");
        t.origin = read_origin(r, limits);
        const char c = static_cast<char>(r.u8("punct character"));
        if (!r.failed() && !is_punct_char(c)) {
          r.fail("punct character " + std::to_string(static_cast<unsigned char>(c)) + " is not punctuation");
        }
        const uint8_t spacing = r.u8("spacing");
        if (!r.failed() && spacing > 1) r.fail("spacing " + std::to_string(spacing) + " is neither 0 nor 1");
        t.spacing = spacing == 1 ? Spacing::Joint : Spacing::Alone;
        t.text.assign(1, c);
        push(std::move(t), false);
        break;
      }
      case Tag::Literal: {
        t.kind = Kind::Literal;
        t.span = read_span(r, limits, "span");
        t.origin = read_origin(r, limits);
        t.text = r.text("literal");
        if (!r.failed() && t.text.empty()) r.fail("empty literal");
        push(std::move(t), false);
        break;
      }
      case Tag::Group: {
        t.kind = Kind::Open;
        t.group_span = read_span(r, limits, "group span");
        t.origin = read_origin(r, limits);
        const uint8_t delimiter = r.u8("delimiter");
        if (!r.failed() && delimiter > 3) r.fail("delimiter " + std::to_string(delimiter) + " out of range");
        t.delimiter = static_cast<Delimiter>(delimiter);
        t.span = read_span(r, limits, "open span");
        const Span close_span = read_span(r, limits, "close span");
        const uint32_t count = read_count(r);
        if (r.failed()) return;
        const size_t open_index = out.tokens.size();
        push(std::move(t), false);
        stack.push_back({open_index, count, close_span});
        break;
      }
      case Tag::Reuse: {
        if (!limits.allow_reuse) {
          r.fail_at(tag_at, "reuse tag in a request");
          return;
        }
        t.kind = Kind::Ident;
        t.origin = r.u32("origin");
        push(std::move(t), true);
        break;
      }
      default: {
        r.fail_at(tag_at, "unknown tag " + std::to_string(tag));
        return;
      }
    }
  }
}

void write_token_fields(Writer& w, const Token& t) {
  w.u32(t.span.id);
  w.u32(t.origin);
}

// Writes the trees in [begin, end) of `stream` as one wire stream. When
// `reuse` is set, a tree that carries an origin becomes a Reuse. Checks the
// group structure as it goes and returns an error text on inconsistency.
std::string write_stream(Writer& w, const TokenStream& stream, bool reuse) {
  const Vec<Token>& tokens = stream.tokens;
  const size_t size = tokens.size();

  // Index of the Close of the Open at `i`, or size on inconsistency.
  auto close_of = [&](size_t i) -> size_t {
    const uint32_t partner = tokens[i].partner;
    if (partner == 0 || partner >= size - i) return size;
    const size_t c = i + partner;
    if (tokens[c].kind != Kind::Close || tokens[c].partner != partner) return size;
    return c;
  };
  // Counts the trees in [begin, end) and checks that every group in it closes
  // inside it.
  std::string error;
  auto count_trees = [&](size_t begin, size_t end) -> uint32_t {
    uint32_t count = 0;
    size_t j = begin;
    while (j < end) {
      const Token& t = tokens[j];
      if (t.kind == Kind::Close) {
        error = "unmatched close token at index " + std::to_string(j);
        return 0;
      }
      if (t.kind == Kind::Open) {
        const size_t c = close_of(j);
        if (c >= end) {
          error = "group at index " + std::to_string(j) + " has no matching close token";
          return 0;
        }
        j = c + 1;
      } else {
        ++j;
      }
      ++count;
    }
    return count;
  };

  w.u32(count_trees(0, size));
  if (!error.empty()) return error;
  Vec<size_t> closes;  // Close indexes of the groups being written
  size_t i = 0;
  while (true) {
    while (!closes.empty() && i == closes.back()) {
      closes.pop_back();
      ++i;
    }
    if (i >= size) break;
    const Token& t = tokens[i];
    if (reuse && t.origin != no_origin) {
      w.u8(static_cast<uint8_t>(Tag::Reuse));
      w.u32(t.origin);
      i = t.kind == Kind::Open ? close_of(i) + 1 : i + 1;  // checked by count_trees
      continue;
    }
    switch (t.kind) {
      case Kind::Ident:
        w.u8(static_cast<uint8_t>(Tag::Ident));
        write_token_fields(w, t);
        w.u8(t.raw ? 1 : 0);
        w.text(t.text);
        ++i;
        break;
      case Kind::Punct:
        w.u8(static_cast<uint8_t>(Tag::Punct));
        write_token_fields(w, t);
        w.u8(static_cast<uint8_t>(t.punct()));
        w.u8(t.spacing == Spacing::Joint ? 1 : 0);
        ++i;
        break;
      case Kind::Literal:
        w.u8(static_cast<uint8_t>(Tag::Literal));
        write_token_fields(w, t);
        w.text(t.text);
        ++i;
        break;
      case Kind::Open: {
        const size_t c = close_of(i);
        w.u8(static_cast<uint8_t>(Tag::Group));
        w.u32(t.group_span.id);
        w.u32(t.origin);
        w.u8(static_cast<uint8_t>(t.delimiter));
        w.u32(t.span.id);
        w.u32(tokens[c].span.id);
        w.u32(count_trees(i + 1, c));
        if (!error.empty()) return error;
        closes.push_back(c);
        ++i;
        break;
      }
      case Kind::Close:
        return "unmatched close token at index " + std::to_string(i);
    }
  }
  return {};
}

}  // namespace

Result<Request> decode_request(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  const uint8_t version = r.u8("version");
  if (!r.failed() && version != wire_version) {
    r.fail("wire version " + std::to_string(version) + ", expected " + std::to_string(wire_version));
  }
  Request request;
  request.span_count = r.u32("span count");
  request.origin_count = r.u32("origin count");
  if (!r.failed() && request.span_count == 0) r.fail("span count 0 (span 0 is the call site)");
  const Limits limits{request.span_count, request.origin_count, false};
  if (!r.failed()) read_stream(r, limits, request.args, nullptr);
  if (!r.failed()) read_stream(r, limits, request.item, nullptr);
  if (!r.failed() && r.remaining() != 0) r.fail(std::to_string(r.remaining()) + " bytes after the item");
  if (r.failed()) return Error(r.error(), Span::call_site());
  return request;
}

Vec<uint8_t> encode_request(const Request& request) {
  Writer w;
  w.u8(wire_version);
  w.u32(request.span_count);
  w.u32(request.origin_count);
  write_stream(w, request.args, false);
  write_stream(w, request.item, false);
  return std::move(w.bytes);
}

Result<Vec<uint8_t>> encode_ok(const TokenStream& stream) {
  Writer w;
  w.u8(wire_version);
  w.u8(static_cast<uint8_t>(Status::Ok));
  std::string error = write_stream(w, stream, true);
  if (!error.empty()) return Error(std::move(error), Span::call_site());
  return std::move(w.bytes);
}

Vec<uint8_t> encode_fatal(std::string_view message) {
  Writer w;
  w.u8(wire_version);
  w.u8(static_cast<uint8_t>(Status::Fatal));
  w.text(message);
  return std::move(w.bytes);
}

Result<Response> decode_response(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  const uint8_t version = r.u8("version");
  if (!r.failed() && version != wire_version) {
    r.fail("wire version " + std::to_string(version) + ", expected " + std::to_string(wire_version));
  }
  const uint8_t status = r.u8("status");
  Response response;
  if (!r.failed()) {
    if (status == static_cast<uint8_t>(Status::Ok)) {
      const Limits limits{std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max(), true};
      read_stream(r, limits, response.stream, &response.reused);
    } else if (status == static_cast<uint8_t>(Status::Fatal)) {
      response.status = Status::Fatal;
      response.message = r.text("message");
    } else {
      r.fail("unknown status " + std::to_string(status));
    }
  }
  if (!r.failed() && r.remaining() != 0) r.fail(std::to_string(r.remaining()) + " bytes after the response");
  if (r.failed()) return Error(r.error(), Span::call_site());
  return response;
}

}  // namespace velmor::host
