// One expansion through the bridge: every failure of an entry becomes a
// fatal response with the right message, and nothing escapes.
#include "codegen/src/host/expand.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "codegen/src/host/wire.hpp"
#include "platform/base/fatal.hpp"

namespace velmor::host {
namespace {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;

TokenStream echo_item(TokenStream, TokenStream item) { return item; }
TokenStream args_then_item(TokenStream args, TokenStream item) {
  args.push_punct(';', Spacing::Alone, Span::call_site());
  args.append(std::move(item));
  return args;
}
TokenStream throws_fatal(TokenStream, TokenStream) { velmor::fatal("Only 16 dynamic segments are allowed, provided: 17"); }
TokenStream throws_std(TokenStream, TokenStream) { throw std::out_of_range("vector::at"); }
TokenStream throws_alloc(TokenStream, TokenStream) { throw std::bad_alloc(); }
TokenStream throws_int(TokenStream, TokenStream) { throw 7; }
TokenStream broken_output(TokenStream, TokenStream) {
  TokenStream out;
  out.open_group(Delimiter::Brace, Span::call_site());  // never closed
  return out;
}

velmor::Vec<uint8_t> request_of(const TokenStream& args, const TokenStream& item) {
  Request request;
  request.args = args;
  request.item = item;
  request.span_count = 3;
  request.origin_count = 4;
  return encode_request(request);
}

Response run(codegen::Entry entry, const velmor::Vec<uint8_t>& request) {
  auto response = decode_response(expand(entry, request));
  EXPECT_TRUE(response.ok()) << response.error().first().text;
  return response.ok() ? std::move(response).value() : Response{};
}

TEST(Expand, FailuresBecomeFatalMessages) {
  const velmor::Vec<uint8_t> empty = request_of({}, {});
  struct Case {
    codegen::Entry entry;
    velmor::Vec<uint8_t> request;
    std::string message;
  };
  const std::vector<Case> cases = {
      {throws_fatal, empty, "Only 16 dynamic segments are allowed, provided: 17"},
      {throws_std, empty, "internal error: vector::at"},
      {throws_alloc, empty, "internal error: std::bad_alloc"},
      {throws_int, empty, "internal error: unknown exception"},
      {broken_output, empty, "internal error: malformed expansion: group at index 0 has no matching close token"},
      {echo_item, {1, 2, 3}, "internal error: malformed request: truncated span count at byte 1"},
  };
  for (const Case& c : cases) {
    const Response response = run(c.entry, c.request);
    EXPECT_EQ(response.status, Status::Fatal);
    EXPECT_EQ(response.message, c.message);
  }
}

TEST(Expand, EntryGetsArgsAndItemInOrder) {
  TokenStream args;
  args.push_literal("\"/a\"", Span{1});
  args.tokens[0].origin = 0;
  TokenStream item;
  item.push_ident("fn", Span{2});
  item.tokens[0].origin = 1;
  const Response response = run(args_then_item, request_of(args, item));
  ASSERT_EQ(response.status, Status::Ok);
  ASSERT_EQ(response.stream.size(), 3u);
  EXPECT_TRUE(response.reused[0]);
  EXPECT_EQ(response.stream[0].origin, 0u);
  EXPECT_EQ(response.stream[1].text, ";");
  EXPECT_TRUE(response.reused[2]);
  EXPECT_EQ(response.stream[2].origin, 1u);
}

TEST(Expand, HandOverCopiesIntoMemoryTheHostFrees) {
  const velmor::Vec<uint8_t> bytes = encode_fatal("x");
  uint8_t* out = nullptr;
  size_t len = 0;
  ASSERT_EQ(hand_over(bytes, &out, &len), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(velmor::Vec<uint8_t>(out, out + len), bytes);
  std::free(out);
}

}  // namespace
}  // namespace velmor::host
