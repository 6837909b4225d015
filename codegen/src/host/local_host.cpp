/*
 * Plays the compiler's side of the macro wire in process: it encodes args and item as a request,
 * answers the core's fetches for group contents, and turns response bytes back into tokens. All
 * three share `held_`, a table indexed by a tree's origin: sending a tree appends to it, while
 * span handles, fetches and Reuse or Copy records look trees up in it. A response must therefore
 * be read before `rewind` drops the entries its expansion added, and `rewind` must come before the
 * same request is expanded again.
 */
#include "codegen/src/host/local_host.hpp"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "codegen/src/lib.hpp"
#include "platform/base/concat.hpp"
#include "platform/base/opt.hpp"
#include "platform/base/utf8.hpp"
#include "platform/tokens/lexer.hpp"

namespace velmor::host {

using tokens::Delimiter;
using tokens::Error;
using tokens::Kind;
using tokens::Result;
using tokens::Spacing;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;

// Keeps pointers into both streams, in `held_` and `item_`, so the caller must keep them alive and
// unmoved as long as this host. Args are sent first, so their origins come before the item's.
LocalHost::LocalHost(const TokenStream& args, const TokenStream& item, CallSite site)
    : site_(std::move(site)), item_(&item) {
  LevelWriter w;
  w.u8(wire_version);
  send_level(w, args, 0, static_cast<uint32_t>(args.size()));
  send_level(w, item, 0, static_cast<uint32_t>(item.size()));
  request_ = std::move(w.bytes);
  // Entries from here on are added by fetches; `rewind` cuts the table back to this length.
  request_trees_ = held_.size();
}

// The core numbers trees from 0 again in each expansion, so the first fetched tree must land at
// `request_trees_` again. Entries left from an earlier run would shift every later origin.
void LocalHost::rewind() {
  held_.resize(request_trees_);
  for (size_t origin = 0; origin < held_.size(); ++origin) {
    Held& rest = held_[origin];
    if (!rest.rest) continue;
    // A rest is pushed right after its brace group, so `origin - 1` is that group and a rest can't
    // be at origin 0. A head fetch may have moved the index forward; this puts it back just behind
    // the opening brace.
    rest.index = held_[origin - 1].index + 1;  // all of its group's contents again
    rest.fetched = false;
  }
  fetches_ = 0;
}

Bytes LocalHost::expand(std::string_view name) {
  const codegen::MacroDeclaration* macro = codegen::find_macro(name);
  if (macro == nullptr) return encode_fatal(concat({"internal error: no macro named `", name, "`"}));
  return host::expand(*macro, request_, callbacks());
}

// Writes the count of trees, then the trees. Stepping by `tree_end` makes a group with all its
// contents count as one: `a (b c) d` gives 3.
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
  // The position in `held_` is the tree's origin, so the push must come before any contents are
  // sent and must match the order in which the core decodes. For `a (b) {}` the origins are `a` 0,
  // `(b)` 1, `{}` 2 and the rest of `{}` 3; `b` gets one only when its group is fetched.
  held_.push_back({&stream, i, i + 1, false, false});
  switch (t.kind) {
    case Kind::Ident:
      w.u8(static_cast<uint8_t>(Tag::Ident));
      w.text(t.raw ? concat({"r#", t.text}) : t.text.str());
      return;
    case Kind::Punct:
      w.u8(static_cast<uint8_t>(Tag::Punct));
      w.u8(static_cast<uint8_t>(t.punct()));
      w.u8(t.spacing == Spacing::Joint ? 1 : 0);
      return;
    case Kind::Literal:
      w.u8(static_cast<uint8_t>(Tag::Literal));
      w.text(t.text);
      return;
    case Kind::Open: {
      // `partner` is an offset, not an index: for `(a)` with the open at 4 it is 2, and the close
      // is at 6.
      const uint32_t close = i + t.partner;
      if (t.delimiter == Delimiter::None) {
        w.u8(static_cast<uint8_t>(Tag::Invisible));
        send_level(w, stream, i + 1, close);
        return;
      }
      // Contents of a visible group stay here until fetched; only the delimiter goes out, and for
      // a brace group what is known of its head.
      w.u8(static_cast<uint8_t>(Tag::Group));
      w.u8(static_cast<uint8_t>(t.delimiter));
      if (t.delimiter == Delimiter::Brace) {
        // Its rest, until the head is asked for: all of the contents.
        held_.push_back({&stream, i + 1, close, true, false});
        // Only contents that start with `#` can have inner attributes, so only they are worth a
        // fetch of the head. `{}` is Empty, `{ x }` is Bare, and both `{ #![a] x }` and `{ #[a] x
        // }` are Ask.
        const Head head = close == i + 1 ? Head::Empty : stream[i + 1].is_punct('#') ? Head::Ask : Head::Bare;
        w.u8(static_cast<uint8_t>(head));
      }
      return;
    }
    case Kind::Close:
    case Kind::Rest:
    case Kind::Run:
      return;  // not a tree of a lexed stream
  }
}

// Resolves a span handle of a response: the origin in the high bits, the part of the tree in the
// low `span_bits`. Handle 0 is the call site and is taken before the split, so it isn't looked up
// as origin 0. Returns false, leaving `span` as it was, when the origin is out of range or the
// tree has no such part.
bool LocalHost::span_of(uint32_t handle, Span& span) const {
  if (handle == 0) {
    span = Span::call_site();
    return true;
  }
  const uint32_t origin = handle >> span_bits;
  const auto part = static_cast<SpanPart>(handle & ((uint32_t{1} << span_bits) - 1));
  if (origin >= held_.size()) return false;
  const Held& held = held_[origin];
  const Token& t = (*held.stream)[held.index];
  if (held.rest || t.kind != Kind::Open) {
    // A leaf, or a rest (whose span is that of its first tree).
    if (part != SpanPart::Tree) return false;
    // An empty rest has its index at the group's closing brace, so the token read above is still
    // in the stream, but it is no tree of the rest; the call site stands in.
    span = held.index < held.end ? t.span : Span::call_site();
    return true;
  }
  switch (part) {
    case SpanPart::Tree:
      span = t.group_span;
      return true;
    case SpanPart::Open:
      span = t.span;
      return true;
    case SpanPart::Close:
      span = (*held.stream)[held.index + t.partner].span;
      return true;
  }
  return false;
}

// The `velmor_fetch` callback, with the LocalHost as context. Answers live in `answer_`, which the
// next call overwrites. Every call counts in `fetches_`, refused ones and those for the call site
// included.
int LocalHost::fetch(void* context, uint32_t origin, uint32_t part, const uint8_t** trees, size_t* len) {
  auto& self = *static_cast<LocalHost*>(context);
  ++self.fetches_;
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
  // A copy, because `send_level` appends to `held_` and may move its elements. The rest's entry is
  // looked up afresh below for the same reason.
  const Held held = self.held_[origin];
  uint32_t begin = held.index;
  uint32_t end = held.end;
  if (!held.rest) {
    const Token& open = (*held.stream)[held.index];
    if (open.kind != Kind::Open || open.delimiter == Delimiter::None) return 1;
    if (part == 1 && open.delimiter != Delimiter::Brace) return 1;
    begin = held.index + 1;
    // A rest has no head of its own and can be fetched once; a second request is refused.
    end = held.index + open.partner;
  } else if (part != 0 || held.fetched) {
    return 1;
  } else {
    // Its trees cross anew, with origins of their own, as the glue sends
    // them: this origin is used up.
    self.held_[origin].fetched = true;
  }
  const TokenStream& stream = *held.stream;
  self.answer_.bytes.clear();
  if (part == 0) {
    self.send_level(self.answer_, stream, begin, end);
    // Nothing is left behind the trees sent, unlike after a head, where this byte says whether a
    // rest follows.
    self.answer_.u8(0);
  } else {
    // The leading `# ! [..]`.
    uint32_t head_end = begin;
    // For `{ #![a] fn x }` the loop passes `#`, `!` and `[a]`, so three trees are sent and the
    // rest starts at `fn`. For `{ #[a] x }` it stops at once: no trees, and the rest is
    // everything.
    while (head_end < end && stream[head_end].is_punct('#') && head_end + 1 < end &&
           stream[head_end + 1].is_punct('!') && head_end + 2 < end && stream[head_end + 2].is_open(Delimiter::Bracket))
      head_end = static_cast<uint32_t>(stream.tree_end(head_end + 2));
    self.send_level(self.answer_, stream, begin, head_end);
    // The group's rest (the origin after its own) stands for what follows.
    self.held_[origin + 1].index = head_end;
    self.answer_.u8(head_end < end ? 1 : 0);
  }
  *trees = self.answer_.bytes.data();
  *len = self.answer_.bytes.size();
  return 0;
}

namespace {

// Errors in response bytes have no place in the source, so they all point at the call site.
VELMOR_COLD Error failure(std::string message) { return Error(std::move(message), Span::call_site()); }

// `what` with the record's number, as the glue words it.
std::string in_record(std::string_view what, uint32_t k) { return concat({what, " in record ", Decimal(k)}); }

uint32_t le_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// What the glue's session checks of a response and in what order, with its
// words (Session::build in codegen/host/src/session.rs, and the wire module
// of codegen/host/src/lib.rs): the glue's tests feed both the same
// corrupted responses and compare what they say.
Result<Response> LocalHost::read(std::span<const uint8_t> bytes) {
  item_used_ = false;
  Response response;
  const size_t size = bytes.size();
  if (size < 2) return failure("truncated response at byte 0");
  if (bytes[0] != wire_version)
    return failure(concat({"wire version ", Decimal(bytes[0]), ", expected ", Decimal(wire_version)}));
  if (bytes[1] == static_cast<uint8_t>(Status::Fatal)) {
    response.status = Status::Fatal;
    // Lengths are compared by subtracting what is already known to be there, so a huge `len` can't
    // wrap a sum around. With a 2-byte message the size is 8, and `8 - 6` leaves exactly 2.
    if (size - 2 < 4) return failure("truncated response at byte 2");
    const uint32_t len = le_u32(bytes.data() + 2);
    if (size - 6 < len) return failure("truncated response at byte 6");
    response.message.assign(reinterpret_cast<const char*>(bytes.data() + 6), len);
    if (!utf8::is_utf8(response.message))
      return failure(concat({"text is not valid UTF-8 at byte ", Decimal(6 + static_cast<size_t>(len))}));
    if (size != 6 + static_cast<size_t>(len))
      return failure(concat({Decimal(size - 6 - len), " bytes after the response at byte ", Decimal(6 + len)}));
    return response;
  }
  if (bytes[1] != static_cast<uint8_t>(Status::Ok)) return failure(concat({"unknown status ", Decimal(bytes[1])}));
  if (size < records_offset) return failure("truncated response at byte 2");
  if (bytes[2] != 0 || bytes[3] != 0) return failure("bad padding at byte 2");
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 4, 4);
  // Dividing avoids overflow in `count * sizeof(Record)`. Passing this check also means `text_at`
  // starts at or before `size`, which the subtraction in `text_of` relies on.
  if (count > (size - records_offset) / sizeof(Record))
    return failure(concat({Decimal(count), " records do not fit in ", Decimal(size), " bytes"}));
  // The texts follow the records, in their order.
  size_t text_at = records_offset + static_cast<size_t>(count) * sizeof(Record);
  TokenStream& out = response.stream;
  Vec<size_t> open;
  Vec<bool> taken(held_.size(), false);
  // A rest that was fetched has handed its trees on under new origins, so it counts as used from
  // the start. The marks are local, which lets several responses be read against one table.
  for (size_t k = 0; k < held_.size(); ++k) taken[k] = held_[k].fetched;
  for (uint32_t k = 0; k < count; ++k) {
    Record r;
    std::memcpy(&r, bytes.data() + records_offset + static_cast<size_t>(k) * sizeof(Record), sizeof r);
    Span span;
    const auto span_of = [&](uint32_t handle) { return this->span_of(handle, span); };
    const auto span_error = [&] { return failure(in_record(concat({"span ", Decimal(r.x), " names no tree"}), k)); };
    std::string text;
    // Takes the next `r.len` bytes of the text area. Records carry no offset, so each kind with
    // text must call this exactly once, or later records get the wrong text.
    const auto text_of = [&]() -> Opt<Error> {
      if (size - text_at < r.len) return failure(concat({"truncated text of record ", Decimal(k)}));
      text.assign(reinterpret_cast<const char*>(bytes.data() + text_at), r.len);
      text_at += r.len;
      if (!utf8::is_utf8(text)) return failure(concat({"text of record ", Decimal(k), " is not valid UTF-8"}));
      return none;
    };
    switch (static_cast<Tag>(r.tag)) {
      case Tag::Ident:
        if (!span_of(r.x)) return span_error();
        if (r.a > 1) return failure(in_record(concat({"raw flag ", Decimal(r.a)}), k));
        if (auto e = text_of()) return std::move(*e);
        if (text.empty()) return failure(in_record("empty identifier", k));
        out.push_ident(text, span, r.a == 1);
        break;
      case Tag::Punct:
        if (!span_of(r.x)) return span_error();
        if (r.b > 1) return failure(in_record(concat({"spacing ", Decimal(r.b)}), k));
        if (!tokens::is_punct_char(static_cast<char>(r.a)))
          return failure(in_record(concat({"punct character ", Decimal(r.a), " is not punctuation"}), k));
        out.push_punct(static_cast<char>(r.a), r.b ? Spacing::Joint : Spacing::Alone, span);
        break;
      case Tag::String:
        if (!span_of(r.x)) return span_error();
        if (auto e = text_of()) return std::move(*e);
        // The record leaves out the quotes; what is between them is taken as it stands, with no
        // escaping added.
        out.push_literal(concat({"\"", text, "\""}), span);
        break;
      case Tag::Literal: {
        if (!span_of(r.x)) return span_error();
        if (auto e = text_of()) return std::move(*e);
        // One literal as the lexer reads it, as the glue has the compiler's
        // lexer check.
        auto lexed = tokens::lex(text, span);
        // The text must be one literal and nothing more: `1 2` lexes to two tokens and is refused.
        // The lexed stream serves only as the check.
        if (!lexed.ok() || lexed->size() != 1 || (*lexed)[0].kind != Kind::Literal)
          return failure(concat({"the core produced an invalid literal `", text, "`"}));
        out.push_literal(text, span);
        break;
      }
      case Tag::Open:
        if (r.a > static_cast<uint8_t>(Delimiter::None))
          return failure(in_record(concat({"delimiter ", Decimal(r.a)}), k));
        if (!span_of(r.x)) return span_error();
        // Keeps the index of the Open token in `out`, which the matching Close record needs to
        // pair the two and to take over its span.
        open.push_back(out.open_group(static_cast<Delimiter>(r.a), span));
        break;
      case Tag::Item:
        if (item_used_) return failure(in_record("the item twice", k));
        item_used_ = true;
        out.append(*item_);
        break;
      case Tag::Close:
        if (open.empty()) return failure(in_record("close without a group", k));
        out.close_group(open.back(), out[open.back()].span);
        open.pop_back();
        break;
      case Tag::Reuse:
      case Tag::Copy: {
        const bool reuse = static_cast<Tag>(r.tag) == Tag::Reuse;
        const uint32_t origin = r.x;
        if (origin >= held_.size())
          return failure(concat({"origin ", Decimal(origin), " out of range (", Decimal(held_.size()), " trees)"}));
        if (taken[origin])
          return failure(concat({reuse ? "reuse" : "copy", " of origin ", Decimal(origin), " after its last reuse"}));
        // Copies may come any number of times, but only before the reuse: copy, copy, reuse
        // passes, while reuse, copy fails.
        if (reuse) taken[origin] = true;
        const Held& held = held_[origin];
        // For a group `held.end` covers just the Open token, so `tree_end` is asked for the whole
        // tree. A rest is a run of trees with its true end in `held.end`; an empty one appends
        // nothing.
        const uint32_t end = held.rest ? held.end : static_cast<uint32_t>(held.stream->tree_end(held.index));
        out.append(*held.stream, held.index, end);
        break;
      }
      default:
        return failure(in_record(concat({"unknown tag ", Decimal(r.tag)}), k));
    }
  }
  if (!open.empty()) return failure("group without its close");
  // Each text record moved `text_at` forward, so anything but an exact match means bytes that no
  // record claimed.
  if (text_at != size) return failure(concat({Decimal(size - text_at), " bytes after the texts"}));
  out.source = nullptr;
  return response;
}

}  // namespace velmor::host
