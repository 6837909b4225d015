// The wire format: requests, fetched levels and responses, the numbering of
// origins and spans both sides share, and every way a buffer can be
// malformed.
#include "codegen/src/host/wire.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/src/host/local_host.hpp"
#include "platform/base/utf8.hpp"
#include "platform/quote/quote.hpp"
#include "platform/tokens/lexer.hpp"

namespace velmor::host {
namespace {

using tokens::Delimiter;
using tokens::Kind;
using tokens::no_origin;
using tokens::Spacing;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;

// The whole text is lexed with one span handle, 7 by default, so the distinct handles in a decoded
// stream (1, 5, 9 and so on) come from the decoder's own numbering. Pass text that lexes: there is
// no value to take otherwise.
TokenStream lexed(std::string_view text, uint32_t span = 7) { return tokens::lex(text, Span{span}).value(); }

// Tokens as "I:name", "I:r#name", "P:+J", "L:text", "(" ... ")", "lazy(" for a
// lazy group and "rest"; each followed by "@origin/span" (a group's Open by
// both of its spans, its Close by its span).
std::string shape(const TokenStream& s) {
  std::string out;
  for (const Token& t : s.tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case Kind::Ident:
        out += "I:" + tokens::token_text(t);
        break;
      case Kind::Punct:
        out += "P:" + t.text + (t.spacing == Spacing::Joint ? "J" : "A");
        break;
      case Kind::Literal:
        out += "L:" + t.text;
        break;
      case Kind::Open:
        // An invisible delimiter has no text, so « and » stand for it. The lazy mark goes on the
        // Open alone, so `lazy(` directly followed by `)` means contents that were not sent, not
        // an empty group.
        out += (t.lazy ? "lazy" : "") + (t.delimiter == Delimiter::None ? "«" : tokens::token_text(t));
        break;
      case Kind::Close:
        out += t.delimiter == Delimiter::None ? "»" : tokens::token_text(t);
        break;
      case Kind::Rest:
        out += "rest";
        break;
      case Kind::Run:
        out += "run";
        break;
    }
    // An Open has two spans, the whole group's and its delimiter's: origin 12 gives
    // `lazy(@12/49,50`, from 4 * 12 + 1 and 4 * 12 + 2. Its Close prints just 4 * 12 + 3 = 51,
    // because the origin is kept on the Open.
    if (t.kind == Kind::Open) {
      out += "@" + std::to_string(t.origin) + "/" + std::to_string(t.group_span.id) + "," + std::to_string(t.span.id);
    } else if (t.kind == Kind::Close) {
      out += "@" + std::to_string(t.span.id);
    } else {
      out += "@" + std::to_string(t.origin) + "/" + std::to_string(t.span.id);
    }
  }
  return out;
}

// `mark` ( `inner` ) with the group invisible.
TokenStream with_invisible(std::string_view before, std::string_view inner, std::string_view after) {
  // Source text cannot spell an invisible group, so it is built by hand around parts that must
  // each lex alone. open_group returns the position close_group needs to link the two ends.
  TokenStream s = lexed(before);
  const size_t open = s.open_group(Delimiter::None, Span{7});
  s.append(lexed(inner));
  s.close_group(open, Span{7});
  s.append(lexed(after));
  return s;
}

// LocalHost writes the request and decode_request reads it back, each counting origins on its own.
// The args come first, so their five trees take 0 to 4 and the item starts at 5. What a lazy group
// holds gets no number yet: `(a, b)` is 12 and the `-` after it 13.
TEST(Wire, RequestsCarryTheTopLevelAndNumberAsTheGlueDoes) {
  const TokenStream args = lexed("\"/a\", name = \"x\"");
  const TokenStream item = with_invisible("pub r#fn f", "x ::", "(a, b) -> [u8; 2] { a } {} { #![x] }");
  LocalHost host(args, item);
  Counters counters;
  auto request = decode_request(host.request(), counters);
  ASSERT_TRUE(request.ok()) << request.error().first().text;
  // A tree's spans are 4 origin + 1 (a leaf's, a group's as a whole), + 2
  // (the opening delimiter's) and + 3 (the closing one's).
  EXPECT_EQ(shape(request->args), "L:\"/a\"@0/1 P:,A@1/5 I:name@2/9 P:=A@3/13 L:\"x\"@4/17");
  // An invisible group comes with its contents, every other group without;
  // a brace group takes the origin after its own for its rest.
  EXPECT_EQ(shape(request->item),
            "I:pub@5/21 I:r#fn@6/25 I:f@7/29 «@8/33,34 I:x@9/37 P::J@10/41 P::A@11/45 »@35 "
            "lazy(@12/49,50 )@51 P:-J@13/53 P:>A@14/57 lazy[@15/61,62 ]@63 lazy{@16/65,66 }@67 "
            "lazy{@18/73,74 }@75 lazy{@20/81,82 }@83");
  // Both ends must stop at the same count, or an origin sent back later would name another tree on
  // the host. Five trees of args, fourteen of the item and one rest for each of the three brace
  // groups make 22.
  EXPECT_EQ(counters.origin, host.trees_sent());
  EXPECT_EQ(counters.origin, 22u);
  // The heads the host knew: none leads `{ a }`, `{}` is empty, and it asks
  // nothing of a `#` (the core asks for that head).
  ASSERT_EQ(counters.heads.size(), 2u);
  EXPECT_EQ(counters.heads[0].origin, 16u);
  EXPECT_FALSE(counters.heads[0].empty);
  EXPECT_EQ(counters.heads[1].origin, 18u);
  EXPECT_TRUE(counters.heads[1].empty);
}

// Fetched trees carry no numbers on the wire: the decoder hands them out from the counters, so
// levels have to be decoded in the order the host numbered them.
TEST(Wire, FetchedLevelsContinueTheNumbering) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool head;
    std::string shape;  // or the error
  };
  // A level is a four-byte tree count, the trees, then a flag that is 1 when more of the group
  // remains. With no trees the flag is byte 4, the position the flag errors below name.
  auto level = [](std::initializer_list<std::vector<uint8_t>> trees, uint8_t rest) {
    LevelWriter w;
    w.u32(static_cast<uint32_t>(trees.size()));
    for (const auto& t : trees) w.bytes.insert(w.bytes.end(), t.begin(), t.end());
    w.u8(rest);
    return std::vector<uint8_t>(w.bytes.begin(), w.bytes.end());
  };
  // A punct is its tag, its character and its spacing, 1 for joint. The bracket group is a tag and
  // a delimiter and no more: its contents stay with the host, and the head that follows a brace
  // delimiter is not sent for it.
  const std::vector<uint8_t> hash = {1, '#', 1};
  const std::vector<uint8_t> bang = {1, '!', 0};
  const std::vector<uint8_t> bracket = {3, 2};
  // The rest is the group's (origin 30, before those of its head).
  const std::vector<Case> cases = {
      {level({hash, bang, bracket}, 0), true, "P:#J@40/161 P:!A@41/165 lazy[@42/169,170 ]@171"},
      {level({hash, bang, bracket}, 1), true, "P:#J@40/161 P:!A@41/165 lazy[@42/169,170 ]@171 rest@30/121"},
      {level({}, 1), true, "rest@30/121"},
      {level({}, 1), false, "rest flag 1 on all of a group at byte 4"},
      {level({}, 2), true, "rest flag 2 is neither 0 nor 1 at byte 4"},
      {level({}, 0), false, ""},
      {{0, 0, 0, 0}, false, "truncated rest flag at byte 4"},
  };
  for (const Case& c : cases) {
    // New counters for each case start at 40, so `#` has span 4 * 40 + 1 = 161 whatever ran
    // before. The last argument is the group whose head was fetched, and a rest token keeps its
    // origin, 30, with span 121. With no_origin the level is the whole group, so a flag of 1 is
    // refused.
    Counters counters{40, {}};
    auto fetched = decode_fetched(c.bytes, counters, c.head ? 30 : no_origin);
    EXPECT_EQ(fetched.ok() ? shape(fetched.value()) : fetched.error().first().text, c.shape);
  }
  // Origins end where span handles do.
  Counters full{origin_limit - 2, {}};
  // This call uses origin_limit - 2 and moves the shared counters on by one, so the next line
  // depends on it. There the tree is refused at byte 4, right after the count.
  EXPECT_TRUE(decode_fetched(level({hash}, 0), full, no_origin).ok());
  EXPECT_EQ(decode_fetched(level({hash}, 0), full, no_origin).error().first().text, "too many trees at byte 4");
}

// The file name is a four-byte length and 11 bytes, and line and column take four each: 4 + 11 + 4
// + 4 = 23. The extra byte is therefore reported at 23, and a cut to 20 bytes leaves one byte of
// the column, which starts at 19.
TEST(Wire, CallSitesAsTheHostAnswers) {
  LevelWriter w;
  w.text("src/main.rs");
  w.u32(3);
  w.u32(5);
  auto site = decode_call_site(w.bytes);
  ASSERT_TRUE(site.ok());
  EXPECT_EQ(site->file, "src/main.rs");
  EXPECT_EQ(site->line, 3u);
  EXPECT_EQ(site->column, 5u);
  w.u8(0);
  EXPECT_EQ(decode_call_site(w.bytes).error().first().text, "1 bytes after the call site at byte 23");
  EXPECT_EQ(decode_call_site(std::span<const uint8_t>(w.bytes.data(), 20)).error().first().text,
            "truncated column at byte 19");
}

// Cuts a valid request at each length short of the whole, so no prefix may pass for a shorter
// request. The invisible group puts some of the cuts inside nested trees.
TEST(Wire, EveryTruncationOfARequestIsRejected) {
  LocalHost host(lexed("\"/a\""), with_invisible("fn f", "'a x", "() { 1 }"));
  const Vec<uint8_t>& bytes = host.request();
  for (size_t len = 0; len < bytes.size(); ++len) {
    Counters counters;
    ASSERT_FALSE(decode_request(std::span<const uint8_t>(bytes.data(), len), counters).ok())
        << "accepted a request cut at byte " << len;
  }
}

// A request with empty args and an item of the given trees.
std::vector<uint8_t> request_with_item(std::initializer_list<std::vector<uint8_t>> trees) {
  // The header is 9 bytes: the version, a count of 0 for the args and the item's tree count. The
  // first tree so starts at byte 9, as the unknown tag case expects. Trees are copied unchecked,
  // which lets a case send a malformed one under a correct count.
  LevelWriter w;
  w.u8(wire_version);
  w.u32(0);
  w.u32(static_cast<uint32_t>(trees.size()));
  for (const auto& t : trees) w.bytes.insert(w.bytes.end(), t.begin(), t.end());
  return std::vector<uint8_t>(w.bytes.begin(), w.bytes.end());
}

// The length written is true of the bytes, so bad text such as a lone 0xC3 reaches the check of
// the text itself instead of failing as truncated.
std::vector<uint8_t> text_tree(uint8_t tag, std::vector<uint8_t> text) {
  LevelWriter w;
  w.u8(tag);
  w.u32(static_cast<uint32_t>(text.size()));
  w.bytes.insert(w.bytes.end(), text.begin(), text.end());
  return std::vector<uint8_t>(w.bytes.begin(), w.bytes.end());
}

TEST(Wire, MalformedRequestsSayWhatIsWrong) {
  const uint8_t ident = static_cast<uint8_t>(Tag::Ident);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The item is complete after its one `+`, so what refuses the added byte is the check that a
  // request ends there.
  std::vector<uint8_t> trailing = request_with_item({{1, '+', 0}});
  trailing.push_back(0);
  // The raw trees start with their tag: 1 a punct, 2 a literal, 3 a group sent without its
  // contents, 4 an invisible group with its tree count. Numbers have their low byte first: 0xE8,
  // 3, 0, 0 is 232 + 3 * 256 = 1000. The version message spells out 4, so it has to change
  // together with wire_version.
  const std::vector<Case> cases = {
      {"empty", {}, "truncated version at byte 0"},
      {"wrong version", {7}, "wire version 7, expected 4"},
      {"unknown tag", request_with_item({{9, 0}}), "unknown tag 9 at byte 9"},
      {"a response tag", request_with_item({{static_cast<uint8_t>(Tag::Reuse), 0, 0, 0, 0}}), "unknown tag 8"},
      {"empty identifier", request_with_item({text_tree(ident, {})}), "empty identifier"},
      {"raw prefix alone", request_with_item({text_tree(ident, {'r', '#'})}), "empty identifier"},
      {"bad UTF-8", request_with_item({text_tree(ident, {0xC3})}), "identifier is not valid UTF-8"},
      {"overlong UTF-8", request_with_item({text_tree(ident, {0xC0, 0xAF})}), "not valid UTF-8"},
      {"surrogate", request_with_item({text_tree(ident, {0xED, 0xA0, 0x80})}), "not valid UTF-8"},
      {"empty literal", request_with_item({text_tree(2, {})}), "empty literal"},
      {"text past the end", request_with_item({{2, 100, 0, 0, 0, '1'}}), "truncated literal (length 100)"},
      {"not punctuation", request_with_item({{1, 'a', 0}}), "punct character 97 is not punctuation"},
      {"bad spacing", request_with_item({{1, '+', 3}}), "spacing 3 is neither 0 nor 1"},
      {"lazy invisible group", request_with_item({{3, 3}}), "delimiter 3 out of range"},
      {"brace group without its head", request_with_item({{3, 1}}), "truncated head"},
      {"unknown head", request_with_item({{3, 1, 3}}), "head 3 out of range"},
      {"count too large", request_with_item({{4, 0xE8, 3, 0, 0}}), "tree count 1000 exceeds the bytes left"},
      {"invisible group short of trees", request_with_item({{4, 2, 0, 0, 0, 1, '+', 0, 1}}),
       "truncated punct character"},
      {"trailing bytes", trailing, "1 bytes after the item"},
  };
  for (const Case& c : cases) {
    Counters counters;
    auto decoded = decode_request(c.bytes, counters);
    ASSERT_FALSE(decoded.ok()) << c.what;
    // A case may give just part of the message, mostly leaving out the byte position, so this
    // looks for a substring.
    EXPECT_NE(decoded.error().first().text.find(c.message), std::string::npos)
        << c.what << ": " << decoded.error().first().text;
  }
}

// A decoder that called itself for each nested group could run out of stack at this depth.
TEST(Wire, DeepInvisibleGroupsInARequestCostNoStack) {
  constexpr uint32_t depth = 100000;
  LevelWriter w;
  w.u8(wire_version);
  w.u32(0);
  // Each turn writes the tree count of the level it is in, then opens a group there; the count of
  // the innermost group follows the loop. Nothing marks a group's end on the wire: it ends when
  // its counted trees are read.
  for (uint32_t i = 0; i < depth; ++i) {
    w.u32(1);
    w.u8(static_cast<uint8_t>(Tag::Invisible));
  }
  w.u32(1);
  w.u8(static_cast<uint8_t>(Tag::Punct));
  w.u8('+');
  w.u8(0);
  Counters counters;
  auto decoded = decode_request(w.bytes, counters);
  ASSERT_TRUE(decoded.ok()) << decoded.error().first().text;
  const TokenStream& item = decoded->item;
  // Every group gives an Open and a Close around the single `+`, so there are 200001 tokens with
  // the `+` at index 100000. tree_end(0) shows that the outermost pair is linked. A Close takes no
  // origin, so the counter ends at 100001.
  ASSERT_EQ(item.size(), 2 * depth + 1);
  EXPECT_EQ(item.tree_end(0), item.size());
  EXPECT_TRUE(item[depth].is_punct('+'));
  EXPECT_EQ(counters.origin, depth + 1);
}

// Each response tree as text: "reuse N", "copy N", "str text", or the token.
std::vector<std::string> response_shape(std::span<const uint8_t> bytes) {
  std::vector<std::string> out;
  uint32_t count = 0;
  // Records have a fixed size and hold just the length of their text; the texts lie end to end
  // after the last record. They must be read in record order, adding up the lengths, to find where
  // each begins. memcpy avoids relying on the buffer's alignment.
  std::memcpy(&count, bytes.data() + 4, 4);
  size_t text_at = records_offset + count * sizeof(Record);
  for (uint32_t k = 0; k < count; ++k) {
    Record r;
    std::memcpy(&r, bytes.data() + records_offset + k * sizeof(Record), sizeof r);
    const std::string text(reinterpret_cast<const char*>(bytes.data() + text_at), r.len);
    text_at += r.len;
    switch (static_cast<Tag>(r.tag)) {
      case Tag::Ident:
      case Tag::Literal:
        out.push_back(text);
        break;
      case Tag::Punct:
        out.push_back(std::string(1, static_cast<char>(r.a)));
        break;
      case Tag::String:
        out.push_back("str " + text);
        break;
      case Tag::Open:
        // The delimiter's number picks one character of the string: 0 is `(`, 1 is `{`, 2 is `[`
        // and 3, an invisible group, is `-`.
        out.push_back(std::string("open ") + "({[-"[r.a]);
        break;
      case Tag::Close:
        out.push_back("close");
        break;
      case Tag::Reuse:
        out.push_back("reuse " + std::to_string(r.x));
        break;
      case Tag::Copy:
        out.push_back("copy " + std::to_string(r.x));
        break;
      case Tag::Item:
        out.push_back("item");
        break;
      default:
        out.push_back("?");
        return out;
    }
  }
  // The lengths must use up the buffer exactly, with no stray text at the end. This is an EXPECT
  // because a failing ASSERT returns without a value, which a function with a result cannot do.
  EXPECT_EQ(text_at, bytes.size());
  return out;
}

TEST(Wire, UntouchedTreesGoBackAsReuseTheLastTimeAndAsCopyBefore) {
  // `x ( 1 [ 'c' ] ) x "s"` as the host sent it (origins 0..), then the
  // literal inside the brackets changed: it and the groups around it lose
  // their origins, their siblings keep theirs.
  TokenStream s = lexed("x (1 ['c']) \"s\"");
  uint32_t origin = 0;
  // A Close gets no number, as in a request: `x` is 0, `(` 1, `1` 2, `[` 3, `'c'` 4 and `"s"` 5,
  // although `"s"` is the token at index 7.
  for (Token& t : s.tokens)
    if (t.kind != Kind::Close) t.origin = origin++;
  // Both groups have to lose their origins along with the literal: sent back by origin, either one
  // would bring the old `'c'` with it.
  s[1].origin = no_origin;
  s[3].origin = no_origin;
  s[4].origin = no_origin;
  s[4].text = "\"d\"";
  TokenStream out;
  out.append(s, 0, 1);  // x, used twice
  out.append(s);
  out.push_literal("1u8", Span{});
  out.push_literal("\"a\\n\"", Span{});
  const std::vector<std::string> expected = {"copy 0", "reuse 0", "open (",  "reuse 2", "open [",  "str d",
                                             "close",  "close",   "reuse 5", "1u8",     "\"a\\n\""};
  auto encoded = encode_ok(out);
  ASSERT_TRUE(encoded.ok()) << encoded.error().first().text;
  EXPECT_EQ(response_shape(encoded.value()), expected);
}

TEST(Wire, TheWholeItemGoesBackAsTheCompilersStreamWhenNothingIsLost) {
  // The item as decoded (origins 0..), and outputs that hold it: whole, with
  // its name used again after it, changed, or twice. An item with an
  // attribute at its top level goes back tree by tree (a doc comment would
  // come back as an attribute otherwise).
  auto decoded = [](std::string_view text) {
    LocalHost host(TokenStream(), lexed(text));
    Counters counters;
    return decode_request(host.request(), counters)->item;
  };
  const TokenStream plain = decoded("fn f() {}");
  const TokenStream attributed = decoded("#[inline] fn f() {}");
  TokenStream changed = plain;
  changed[1].origin = no_origin;
  changed[1].text = "g";
  struct Case {
    const TokenStream* item;
    TokenStream out;
    std::vector<std::string> shape;
  };
  auto then = [](const TokenStream& a, const TokenStream& b) {
    TokenStream out = a;
    out.append(b);
    return out;
  };
  // The range is [1, 2), so this is `f` alone, origin 1. Placed before the item it must go as a
  // copy, since the item still to come holds the same tree; placed after, it is the tree's last
  // use.
  TokenStream name;
  name.append(plain, 1, 2);
  TokenStream inside;  // the item inside a new group
  const size_t open = inside.open_group(Delimiter::Brace, Span{});
  inside.append(plain);
  inside.close_group(open);
  const std::vector<Case> cases = {
      {&plain, plain, {"item"}},
      {&plain, inside, {"open {", "item", "close"}},
      {&plain, then(plain, name), {"item", "reuse 1"}},
      {&plain, then(name, plain), {"copy 1", "item"}},
      {&plain, then(plain, plain), {"item", "reuse 0", "reuse 1", "reuse 2", "reuse 3"}},
      {&plain, changed, {"reuse 0", "g", "reuse 2", "reuse 3"}},
      {&attributed, attributed, {"reuse 0", "reuse 1", "reuse 2", "reuse 3", "reuse 4", "reuse 5"}},
  };
  for (const Case& c : cases) {
    // The shape comes from the item as decoded, not from the output, so a change can be told:
    // `changed` lacks origin 1 and goes back tree by tree. Of two items in a row, the first is
    // sent whole and the second as its four trees.
    const ItemShape shape = ItemShape::of(*c.item);
    auto encoded = encode_ok(c.out, &shape);
    ASSERT_TRUE(encoded.ok()) << encoded.error().first().text;
    EXPECT_EQ(response_shape(encoded.value()), c.shape) << tokens::to_string(c.out);
  }
}

// A template adds its fixed runs by reference (the `,` is a run of one);
// the response is the one the same tokens copied out would give, byte for
// byte, and expanding the runs gives those tokens with every group around
// them relinked.
TEST(Wire, TemplateRunsEncodeAsTheirTokensWould) {
  // The output refers to the template's fixed runs, so the template has to outlive it, as a static
  // one does.
  static const quote::Template t("#[a(b)] struct #name; impl X { fn f() { #body g(\"s\", 'c') } } (#name, #name)");
  TokenStream held = lexed("h [1]");  // trees of the request: one origin each
  held[0].origin = 0;
  held[1].origin = 1;
  TokenStream out;
  // This token shifts what follows, so positions in the output differ from those in the template
  // and groups have to be linked by where they land.
  out.push_ident("before", Span{});
  t.expand_into(out, {{"name", held[0]}, {"body", quote::Piece(held, 1, held.size())}});
  // Without Run tokens in the output the two encodings below would start from the same plain
  // tokens and prove nothing.
  size_t runs = 0;
  for (const Token& token : out.tokens) runs += token.kind == Kind::Run ? 1 : 0;
  EXPECT_GT(runs, 2u);
  TokenStream flat = out;
  flat.expand_runs();
  EXPECT_TRUE(
      tokens::same_tokens(flat, lexed("before #[a(b)] struct h; impl X { fn f() { [1] g(\"s\", 'c') } } (h, h)")))
      << tokens::to_string(flat);
  EXPECT_EQ(tokens::to_string(out), tokens::to_string(flat));
  auto by_reference = encode_ok(out);
  auto copied = encode_ok(flat);
  ASSERT_TRUE(by_reference.ok() && copied.ok());
  const std::span<const uint8_t> a = by_reference.value(), b = copied.value();
  EXPECT_TRUE(a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0);
  EXPECT_EQ(response_shape(by_reference.value()).front(), "before");

  static const quote::Template pair("#name, #name");  // its one run is a token long
  TokenStream two;
  pair.expand_into(two, {{"name", held[0]}});
  two.expand_runs();
  EXPECT_TRUE(tokens::same_tokens(two, lexed("h, h"))) << tokens::to_string(two);
}

// Printable ASCII in plain quotes is sent as its contents without the quotes. An escape, another
// character, a prefix or a suffix makes the literal go as its source text.
TEST(Wire, StringLiteralsTheGlueCanMakeWithoutTheLexer) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"handler_0\"", "str handler_0"},
      {"\"/items/{id}\"", "str /items/{id}"},
      {"\"\"", "str "},
      {"\"it's\"", "str it's"},
      {"\"a\\\"b\"", "\"a\\\"b\""},    // an escape
      {"\"a\\\\b\"", "\"a\\\\b\""},    // a backslash
      {"\"é\"", "\"é\""},              // not ASCII
      {"\"a\tb\"", "\"a\tb\""},        // a control character
      {"\"x\"suffix", "\"x\"suffix"},  // a suffix
      {"r\"x\"", "r\"x\""},            // raw
      {"b\"x\"", "b\"x\""},            // bytes
      {"'x'", "'x'"},
  };
  for (const auto& [text, expected] : cases) {
    TokenStream s;
    s.push_literal(text, Span{});
    auto encoded = encode_ok(s);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(response_shape(encoded.value()), std::vector<std::string>{expected}) << text;
  }
}

TEST(Wire, WhatTheHostKeptCannotBeSentWithoutItsOrigin) {
  Counters counters;
  LocalHost host(TokenStream(), lexed("f() { 1 } 2"));
  auto item = decode_request(host.request(), counters)->item;
  auto lazy = item;
  // Index 1 is the `(` group, which came without its contents. Its origin is what says where they
  // are, so with that cleared it cannot be written as a new group without losing them.
  lazy[1].origin = no_origin;
  TokenStream rest;
  rest.tokens.push_back(Token{});
  rest[0].kind = Kind::Rest;
  for (const TokenStream* s : {&lazy, &rest}) {
    auto encoded = encode_ok(*s);
    ASSERT_FALSE(encoded.ok()) << shape(*s);
    EXPECT_EQ(encoded.error().first().text.rfind("internal error: contents the host kept lost their origin", 0), 0u);
  }
  // The same item with its origins intact does encode, which pins the failures above on the lost
  // origin.
  EXPECT_TRUE(encode_ok(item).ok());
}

TEST(Wire, InconsistentGroupStructureIsNotEncoded) {
  TokenStream unclosed;
  unclosed.open_group(Delimiter::Brace, Span{});
  unclosed.push_ident("x", Span{});

  TokenStream stray_close;
  const size_t open = stray_close.open_group(Delimiter::Brace, Span{});
  stray_close.close_group(open);
  stray_close.tokens.push_back(stray_close.tokens.back());

  TokenStream crossing;  // ( [ ) ] with partners that overlap
  const size_t a = crossing.open_group(Delimiter::Parenthesis, Span{});
  const size_t b = crossing.open_group(Delimiter::Bracket, Span{});
  // Closing `a` first makes the pairs overlap: `(` at 0 is linked to 2 and `[` at 1 to 3.
  crossing.close_group(a);
  crossing.close_group(b);

  TokenStream wild_partner;
  wild_partner.open_group(Delimiter::Brace, Span{});
  // The stream has one token, so this partner is far past its end and has to be refused before it
  // serves as an index.
  wild_partner.tokens[0].partner = 0xFFFFFFF0u;

  for (const TokenStream* s : {&unclosed, &stray_close, &crossing, &wild_partner}) {
    EXPECT_FALSE(encode_ok(*s).ok()) << tokens::to_string(*s);
  }
}

TEST(Wire, HundredThousandNestedNewGroupsEncodeAndReadBack) {
  constexpr size_t depth = 100000;
  TokenStream s;
  std::vector<size_t> opens;
  for (size_t i = 0; i < depth; ++i) opens.push_back(s.open_group(Delimiter::Bracket, Span::call_site()));
  s.push_ident("core", Span::call_site());
  // The last group opened is closed first; another order would give crossing pairs. `i-- > 0`
  // compares before it decrements, so the body sees 99999 down to 0 and the unsigned index does
  // not wrap there.
  for (size_t i = depth; i-- > 0;) s.close_group(opens[i]);
  auto encoded = encode_ok(s);
  ASSERT_TRUE(encoded.ok());
  LocalHost host{TokenStream(), TokenStream()};
  auto response = host.read(encoded.value());
  ASSERT_TRUE(response.ok()) << response.error().first().text;
  EXPECT_TRUE(tokens::same_tokens(response->stream, s));
}

TEST(Wire, FatalResponsesCarryTheMessage) {
  LocalHost host{TokenStream(), TokenStream()};
  auto response = host.read(encode_fatal("pattern \"{id\" contains malformed dynamic segment"));
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, Status::Fatal);
  EXPECT_EQ(response->message, "pattern \"{id\" contains malformed dynamic segment");
}

// The rejected inputs are, in order, a sequence cut short, a lone continuation byte, 0x7F in two
// bytes, U+0000 in three, the surrogate U+DFFF, U+110000 just above the last code point, and a
// five-byte form.
TEST(Wire, Utf8Validation) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"ascii", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\xA6\x80", true},
      {"\xC3", false},
      {"\x80", false},
      {"\xC1\xBF", false},
      {"\xE0\x80\x80", false},
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(utf8::is_utf8(text), valid) << text;
}

}  // namespace
}  // namespace velmor::host
