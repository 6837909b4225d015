// The host's side of the bridge in C++, over streams the core lexed: it does
// what the Rust glue does with the compiler's streams (sends the top level,
// answers fetches, puts reused trees back), so that tests, benchmarks and
// the fuzzer run expansions exactly as the compiler does. The macro library
// leaves it out (codegen/build.rs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/wire.hpp"
#include "platform/base/vec.hpp"
#include "platform/tokens/error.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::host {

// A decoded response: for ok, the stream the glue would build, with every
// reused tree put back as it came and every span handle mapped back to the
// span it stands for.
struct Response {
  Status status = Status::Ok;
  std::string message;         // Fatal
  tokens::TokenStream stream;  // Ok
};

class LocalHost {
 public:
  // The streams must outlive the host; origins and spans of their tokens
  // are not looked at (the host numbers what it sends, as the glue does).
  // `site` is where the macro was called, for messages that ask. The head
  // of a brace group's contents it says from their tokens (where the glue
  // reads the compiler's source text, and says nothing when that does not
  // tell).
  LocalHost(const tokens::TokenStream& args, const tokens::TokenStream& item, CallSite site = {});
  LocalHost(const LocalHost&) = delete;
  LocalHost& operator=(const LocalHost&) = delete;

  const Vec<uint8_t>& request() const { return request_; }
  // Forgets what fetches sent, so that the same request can be expanded
  // again (each expansion numbers from the request on).
  void rewind();
  Host callbacks() { return Host{&LocalHost::fetch, this}; }
  // Runs macro `name` through velmor::host::expand.
  Bytes expand(std::string_view name);

  // The stream the glue builds of `response`, or what the glue says is
  // wrong with it: the glue's checks, in its order and its words.
  tokens::Result<Response> read(std::span<const uint8_t> response);

  // How many fetches the core made, and how many trees crossed in all.
  size_t fetches() const { return fetches_; }
  size_t trees_sent() const { return held_.size(); }

 private:
  // What an origin stands for: the tree at `index` of `stream`, or (rest)
  // the trees from `index` up to `end`, which a brace group's head leaves
  // (all of its contents until the head is asked for); `fetched`, a rest
  // whose trees went to the core anew.
  struct Held {
    const tokens::TokenStream* stream;
    uint32_t index;
    uint32_t end;
    bool rest;
    bool fetched;
  };
  // The span with `handle`, if it names one.
  bool span_of(uint32_t handle, tokens::Span& span) const;
  static int fetch(void* context, uint32_t origin, uint32_t part, const uint8_t** trees, size_t* len);
  // Writes the trees in [begin, end) of `stream` as a level.
  void send_level(LevelWriter& w, const tokens::TokenStream& stream, uint32_t begin, uint32_t end);
  void send_tree(LevelWriter& w, const tokens::TokenStream& stream, uint32_t i);

  CallSite site_;
  const tokens::TokenStream* item_;
  bool item_used_ = false;
  Vec<uint8_t> request_;
  size_t request_trees_ = 0;
  Vec<Held> held_;  // by origin
  LevelWriter answer_;
  size_t fetches_ = 0;
};

}  // namespace velmor::host
