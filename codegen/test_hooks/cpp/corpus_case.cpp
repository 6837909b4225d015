// Test-only C ABI for the glue's corpus test (codegen/src/tests/corpus.rs):
// one case of the fuzz target's corpus, a macro and the texts of its
// arguments and item, as the core sees it. The test runs the glue's own
// session on the same tokens (a model of the compiler's, built from the
// dumps below) and compares its response and its output with these.
//
// A case lexes both texts with the core's lexer, every token with a span of
// its own (1, 2, ... over both texts; 0 is the call site); expands them
// directly with the macro's entry (host::expand_tokens), as the fuzz target does; and runs the
// C++ host on them (local_host.hpp), whose response and reading of a
// response the test compares with the glue's.
//
// The case's info: u8 1 (0: a text does not lex, and nothing follows),
// u32 count and per span from 1 its u32 text (0 arguments, 1 item), u32
// begin and u32 end, the dumps of the arguments and of the item, u8 whether the
// item parses as an item (only then does the compiler call the macro),
// the direct expansion (u8 0 and its dump, or u8 1 and the fatal message
// as a text), and the C++ host's response as a text. A dump is a u32
// count of tokens, each a u8 kind and its fields:
//   0 ident    u8 raw, u32 span, text
//   1 punct    u8 character, u8 joint, u32 span
//   2 literal  u32 span, text
//   3 open     u8 delimiter, u32 span of the group, of its open and of its
//              close delimiter
//   4 close
// and a text a u32 length and its bytes; integers little-endian.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/local_host.hpp"
#include "codegen/src/host/wire.hpp"
#include "codegen/src/lib.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/vec.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"

namespace {

using namespace velmor;
using tokens::Kind;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;

// Spans 1, 2, ... for the byte ranges of the texts lexed, in order.
class Spans final : public tokens::SpanMaker {
 public:
  struct Range {
    uint32_t text;
    uint32_t begin;
    uint32_t end;
  };
  uint32_t text = 0;
  Vec<Range> ranges;
  Span make(uint32_t begin, uint32_t end) override {
    ranges.push_back({text, begin, end});
    return Span{static_cast<uint32_t>(ranges.size())};
  }
};

void dump(host::LevelWriter& w, const TokenStream& s) {
  w.u32(static_cast<uint32_t>(s.size()));
  for (size_t i = 0; i < s.size(); ++i) {
    const Token& t = s[i];
    switch (t.kind) {
      case Kind::Ident:
        w.u8(0);
        w.u8(t.raw ? 1 : 0);
        w.u32(t.span.id);
        w.text(t.text);
        break;
      case Kind::Punct:
        w.u8(1);
        w.u8(static_cast<uint8_t>(t.punct()));
        w.u8(t.spacing == tokens::Spacing::Joint ? 1 : 0);
        w.u32(t.span.id);
        break;
      case Kind::Literal:
        w.u8(2);
        w.u32(t.span.id);
        w.text(t.text);
        break;
      case Kind::Open:
        w.u8(3);
        w.u8(static_cast<uint8_t>(t.delimiter));
        w.u32(t.group_span.id);
        w.u32(t.span.id);
        w.u32(s[i + t.partner].span.id);
        break;
      case Kind::Close:
        w.u8(4);
        break;
      case Kind::Rest:
      case Kind::Run:
        fatal("a dump of a Rest or Run token");
    }
  }
}

struct Case {
  Spans spans;
  TokenStream args;
  TokenStream item;
  Opt<host::LocalHost> local;
  Vec<uint8_t> info;
  std::string message;  // of the last read
};

}  // namespace

extern "C" {

// A case, or null when a text does not lex or the macro index is out of
// range; *info (valid while the case is) is the case's info.
void* velmor_test_case_new(uint32_t macro, const uint8_t* args, size_t args_len, const uint8_t* item, size_t item_len,
                           const uint8_t** info, size_t* info_len) noexcept {
  try {
    const auto table = codegen::declarations();
    if (macro >= table.size()) return nullptr;
    auto* c = new Case;
    auto lexed_args = tokens::lex(std::string_view(reinterpret_cast<const char*>(args), args_len), c->spans);
    c->spans.text = 1;
    auto lexed_item = tokens::lex(std::string_view(reinterpret_cast<const char*>(item), item_len), c->spans);
    host::LevelWriter w;
    if (!lexed_args.ok() || !lexed_item.ok()) {
      w.u8(0);
    } else {
      c->args = std::move(lexed_args).value();
      c->item = std::move(lexed_item).value();
      w.u8(1);
      w.u32(static_cast<uint32_t>(c->spans.ranges.size()));
      for (const Spans::Range& r : c->spans.ranges) {
        w.u32(r.text);
        w.u32(r.begin);
        w.u32(r.end);
      }
      dump(w, c->args);
      dump(w, c->item);
      w.u8(syntax::parse_all(syntax::Cursor::over(c->item), syntax::parse_item).ok() ? 1 : 0);
      auto direct = host::expand_tokens(table[macro], c->args, c->item);
      if (direct.ok()) {
        direct->expand_runs();
        w.u8(0);
        dump(w, *direct);
      } else {
        w.u8(1);
        w.text(direct.error());
      }
      c->local.emplace(c->args, c->item);
      const host::Bytes response = host::expand(table[macro], c->local->request(), c->local->callbacks());
      w.text(std::string_view(reinterpret_cast<const char*>(response.data()), response.size()));
    }
    c->info = std::move(w.bytes);
    *info = c->info.data();
    *info_len = c->info.size();
    return c;
  } catch (...) {
    return nullptr;
  }
}

// The C++ host's reading of `response` for the case: 0 when it reads, 1
// with *message (valid until the next call) saying why not.
int velmor_test_case_read(void* handle, const uint8_t* response, size_t len, const uint8_t** message,
                          size_t* message_len) noexcept {
  auto* c = static_cast<Case*>(handle);
  auto read = c->local->read(std::span<const uint8_t>(response, len));
  c->message = read.ok() ? std::string() : read.error().first().text;
  *message = reinterpret_cast<const uint8_t*>(c->message.data());
  *message_len = c->message.size();
  return read.ok() ? 0 : 1;
}

void velmor_test_case_free(void* handle) noexcept { delete static_cast<Case*>(handle); }

// The dump of `text` lexed with every token at the call site, as the
// compiler's `str::parse::<TokenStream>` gives them, in memory to be
// released with velmor_free; 1 (and nothing) when it does not lex.
int velmor_test_lex(const uint8_t* text, size_t len, uint8_t** out, size_t* out_len) noexcept {
  try {
    auto lexed = tokens::lex(std::string_view(reinterpret_cast<const char*>(text), len), Span::call_site());
    if (!lexed.ok()) return 1;
    host::LevelWriter w;
    dump(w, lexed.value());
    host::Bytes bytes(w.bytes.size());
    if (!w.bytes.empty()) std::memcpy(bytes.data(), w.bytes.data(), w.bytes.size());
    bytes.set_size(w.bytes.size());
    return host::hand_over(std::move(bytes), out, out_len);
  } catch (...) {
    return 1;
  }
}

}  // extern "C"
