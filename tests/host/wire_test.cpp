// The wire format: requests and responses both ways, and every way a buffer
// can be malformed.
#include "codegen/src/host/wire.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmor::host {
namespace {

using tokens::Delimiter;
using tokens::Kind;
using tokens::no_origin;
using tokens::Spacing;
using tokens::Span;
using tokens::Token;
using tokens::TokenStream;

// A stream with every kind of tree: `r#type :: x ! ( 1 [ 'c' ] { } ) "s"`
// plus an invisible group, with distinct spans and origins.
TokenStream sample(uint32_t first_span, uint32_t first_origin) {
  uint32_t span = first_span;
  uint32_t origin = first_origin;
  TokenStream s;
  auto stamp = [&](size_t i) { s.tokens[i].origin = origin++; };
  s.push_ident("type", Span{span++}, true);
  stamp(0);
  s.push_punct(':', Spacing::Joint, Span{span++});
  stamp(1);
  s.push_punct(':', Spacing::Alone, Span{span++});
  stamp(2);
  s.push_ident("x", Span{span++});
  stamp(3);
  s.push_punct('!', Spacing::Alone, Span{span++});
  stamp(4);
  const size_t paren = s.open_group(Delimiter::Parenthesis, Span{span++});
  s.tokens[paren].group_span = Span{span++};
  stamp(paren);
  s.push_literal("1", Span{span++});
  stamp(s.size() - 1);
  const size_t bracket = s.open_group(Delimiter::Bracket, Span{span++});
  stamp(bracket);
  s.push_literal("'c'", Span{span++});
  stamp(s.size() - 1);
  s.close_group(bracket, Span{span++});
  const size_t brace = s.open_group(Delimiter::Brace, Span{span++});
  stamp(brace);
  s.close_group(brace, Span{span++});
  s.close_group(paren, Span{span++});
  s.push_literal("\"s\"", Span{span++});
  stamp(s.size() - 1);
  const size_t none = s.open_group(Delimiter::None, Span{span++});
  stamp(none);
  s.push_ident("é", Span{span++});
  stamp(s.size() - 1);
  s.close_group(none, Span{span++});
  return s;
}

// Index of the first token where the streams differ in anything the wire
// carries, or -1 when they agree.
long first_difference(const TokenStream& a, const TokenStream& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const Token& x = a[i];
    const Token& y = b[i];
    bool same = x.kind == y.kind && x.text == y.text && x.raw == y.raw && x.span == y.span && x.partner == y.partner;
    if (x.kind != Kind::Close) same = same && x.origin == y.origin;
    if (x.kind == Kind::Punct) same = same && x.spacing == y.spacing;
    if (x.kind == Kind::Open || x.kind == Kind::Close) same = same && x.delimiter == y.delimiter;
    if (x.kind == Kind::Open) same = same && x.group_span == y.group_span;
    if (!same) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

void expect_same(const TokenStream& a, const TokenStream& b) {
  EXPECT_EQ(first_difference(a, b), -1) << tokens::to_string(a).substr(0, 200) << "\nvs\n"
                                        << tokens::to_string(b).substr(0, 200);
}

Request sample_request() {
  Request request;
  request.args = sample(1, 0);
  request.item = sample(40, 20);
  request.span_count = 80;
  request.origin_count = 40;
  return request;
}

TEST(Wire, RequestRoundTripKeepsEveryField) {
  const Request request = sample_request();
  auto decoded = decode_request(encode_request(request));
  ASSERT_TRUE(decoded.ok()) << decoded.error().first().text;
  EXPECT_EQ(decoded->span_count, 80u);
  EXPECT_EQ(decoded->origin_count, 40u);
  expect_same(decoded->args, request.args);
  expect_same(decoded->item, request.item);
}

TEST(Wire, EveryTruncationOfARequestIsRejected) {
  const velmor::Vec<uint8_t> bytes = encode_request(sample_request());
  for (size_t len = 0; len < bytes.size(); ++len) {
    auto decoded = decode_request(std::span<const uint8_t>(bytes.data(), len));
    ASSERT_FALSE(decoded.ok()) << "accepted a request cut at byte " << len;
  }
}

// Header + empty args + a one-tree item whose bytes the cases patch.
std::vector<uint8_t> request_with_item(std::vector<uint8_t> tree, uint32_t spans = 4, uint32_t origins = 2) {
  std::vector<uint8_t> b = {wire_version};
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  u32(spans);
  u32(origins);
  u32(0);  // args
  u32(1);  // item: one tree
  b.insert(b.end(), tree.begin(), tree.end());
  return b;
}

std::vector<uint8_t> le(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Wire, MalformedRequestsSayWhatIsWrong) {
  const auto ident = [](uint32_t span, uint32_t origin, uint8_t raw, std::vector<uint8_t> text) {
    return cat({{0}, le(span), le(origin), {raw}, le(static_cast<uint32_t>(text.size())), text});
  };
  const auto punct = [](uint8_t c, uint8_t spacing) { return cat({{1}, le(0), le(no_origin), {c, spacing}}); };
  const auto group = [](uint8_t delimiter, uint32_t count) {
    return cat({{3}, le(0), le(no_origin), {delimiter}, le(0), le(0), le(count)});
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "truncated version at byte 0"},
      {"wrong version", {7, 1, 0, 0, 0, 0, 0, 0, 0}, "wire version 7, expected 1"},
      {"no spans", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "span count 0"},
      {"unknown tag", request_with_item({9, 0, 0, 0, 0}), "unknown tag 9 at byte 17"},
      {"reuse in a request", request_with_item(cat({{4}, le(0)})), "reuse tag in a request at byte 17"},
      {"span out of range", request_with_item(ident(4, no_origin, 0, {'x'})), "span 4 out of range (4 spans)"},
      {"origin out of range", request_with_item(ident(0, 2, 0, {'x'})), "origin 2 out of range (2 input trees)"},
      {"raw flag", request_with_item(ident(0, no_origin, 2, {'x'})), "raw flag 2 is neither 0 nor 1"},
      {"empty identifier", request_with_item(ident(0, no_origin, 0, {})), "empty identifier"},
      {"bad UTF-8", request_with_item(ident(0, no_origin, 0, {0xC3})), "identifier is not valid UTF-8"},
      {"overlong UTF-8", request_with_item(ident(0, no_origin, 0, {0xC0, 0xAF})), "not valid UTF-8"},
      {"surrogate", request_with_item(ident(0, no_origin, 0, {0xED, 0xA0, 0x80})), "not valid UTF-8"},
      {"text past the end", request_with_item(cat({{2}, le(0), le(no_origin), le(100), {'1'}})),
       "truncated literal (length 100)"},
      {"not punctuation", request_with_item(punct('a', 0)), "punct character 97 is not punctuation"},
      {"bad spacing", request_with_item(punct('+', 3)), "spacing 3 is neither 0 nor 1"},
      {"bad delimiter", request_with_item(group(4, 0)), "delimiter 4 out of range"},
      {"group count too large", request_with_item(group(0, 1000)), "tree count 1000 exceeds the bytes left"},
      {"group short of trees", request_with_item(cat({group(0, 2), punct('+', 0)})), "truncated tag"},
      {"trailing bytes", cat({request_with_item(punct('+', 0)), {0}}), "1 bytes after the item"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_request(c.bytes);
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_NE(decoded.error().first().text.find(c.message), std::string::npos)
        << c.what << ": " << decoded.error().first().text;
  }
}

TEST(Wire, UntouchedTreesGoBackAsReuseAndChangedOnesInFull) {
  TokenStream s = sample(1, 0);
  // Change the literal inside the bracket group: it and both groups around
  // it lose their origins; their siblings keep theirs.
  const size_t paren = 5;
  const size_t bracket = 7;
  s.tokens[paren].origin = no_origin;
  s.tokens[bracket].origin = no_origin;
  s.tokens[bracket + 1].origin = no_origin;
  s.tokens[bracket + 1].text = "'d'";
  auto encoded = encode_ok(s);
  ASSERT_TRUE(encoded.ok());
  auto response = decode_response(encoded.value());
  ASSERT_TRUE(response.ok()) << response.error().first().text;
  const TokenStream& out = response->stream;
  std::vector<std::string> shape;
  for (size_t i = 0; i < out.size(); ++i) {
    shape.push_back(response->reused[i] ? "reuse " + std::to_string(out[i].origin) : tokens::token_text(out[i]));
  }
  const std::vector<std::string> expected = {"reuse 0", "reuse 1", "reuse 2", "reuse 3", "reuse 4",
                                             "(",       "reuse 6", "[",       "'d'",     "]",
                                             "reuse 9", ")",       "reuse 10", "reuse 11"};
  EXPECT_EQ(shape, expected);
}

TEST(Wire, HundredThousandNestedGroupsBothWays) {
  constexpr size_t depth = 100000;
  TokenStream s;
  std::vector<size_t> opens;
  for (size_t i = 0; i < depth; ++i) opens.push_back(s.open_group(Delimiter::Bracket, Span{1}));
  s.push_ident("core", Span{2});
  for (size_t i = depth; i-- > 0;) s.close_group(opens[i], Span{3});

  Request request;
  request.item = s;
  request.span_count = 4;
  auto decoded = decode_request(encode_request(request));
  ASSERT_TRUE(decoded.ok()) << decoded.error().first().text;
  expect_same(decoded->item, s);

  auto encoded = encode_ok(decoded->item);
  ASSERT_TRUE(encoded.ok());
  auto response = decode_response(encoded.value());
  ASSERT_TRUE(response.ok());
  expect_same(response->stream, s);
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
  crossing.close_group(a);
  crossing.close_group(b);

  TokenStream wild_partner;
  wild_partner.open_group(Delimiter::Brace, Span{});
  wild_partner.tokens[0].partner = 0xFFFFFFF0u;

  for (const TokenStream* s : {&unclosed, &stray_close, &crossing, &wild_partner}) {
    EXPECT_FALSE(encode_ok(*s).ok()) << tokens::to_string(*s);
  }
}

TEST(Wire, FatalResponsesCarryTheMessage) {
  auto response = decode_response(encode_fatal("pattern \"{id\" contains malformed dynamic segment"));
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, Status::Fatal);
  EXPECT_EQ(response->message, "pattern \"{id\" contains malformed dynamic segment");
}

TEST(Wire, Utf8Validation) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},           {"ascii", true},          {"\xC3\xA9", true},      {"\xF0\x9F\xA6\x80", true},
      {"\xC3", false},      {"\x80", false},          {"\xC1\xBF", false},     {"\xE0\x80\x80", false},
      {"\xED\xBF\xBF", false}, {"\xF4\x90\x80\x80", false}, {"\xF8\x88\x80\x80\x80", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_utf8(text), valid) << text;
}

}  // namespace
}  // namespace velmor::host
