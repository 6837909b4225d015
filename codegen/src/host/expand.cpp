#include "codegen/src/host/expand.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "codegen/src/host/wire.hpp"
#include "codegen/src/messages.hpp"
#include "platform/base/concat.hpp"
#include "platform/base/fatal.hpp"
#include "platform/log/log.hpp"

namespace velmor::host {

namespace {

using tokens::GroupSource;
using tokens::Kind;
using tokens::Token;
using tokens::TokenStream;
using Buffer = Shared<const TokenStream>;

// The source of the lazy groups of one expansion: asks the host for a
// group's contents the first time the parser enters it and keeps them, so
// that every later entry into the same group walks the same buffer. It is
// also where the macro was called, for the log records of the expansion,
// asked of the host when a record needs it.
class Expansion final : public GroupSource, public log::Location {
 public:
  explicit Expansion(Host host) : host_(host) {}

  std::string describe() override {
    if (!site_asked_) {
      site_asked_ = true;
      const uint8_t* bytes = nullptr;
      size_t len = 0;
      if (host_.fetch != nullptr &&
          host_.fetch(host_.context, 0, static_cast<uint32_t>(host::Part::CallSite), &bytes, &len) == 0 &&
          bytes != nullptr) {
        auto site = decode_call_site(std::span<const uint8_t>(bytes, len));
        if (site.ok() && !site->file.empty())
          site_ = concat({site->file, ":", Decimal(site->line), ":", Decimal(site->column)});
      }
    }
    return site_;
  }

  Counters counters;

  Buffer contents(const Token& open, Part part) override {
    if (open.origin == tokens::no_origin) fatal("internal error: a lazy group without its origin");
    // Only a brace group has a rest, whose origin is the one after its own.
    if (part == Part::Head && open.delimiter != tokens::Delimiter::Brace)
      fatal("internal error: the head of a group that is not a brace group");
    // Origins are numbered densely as the trees are decoded, so the groups
    // fetched are kept by origin, in a table as long as the largest one
    // (which resize grows geometrically).
    if (open.origin >= fetched_.size()) fetched_.resize(open.origin + 1);
    Fetched* known = &fetched_[open.origin];
    if (!known->buffer) {
      Fetched& added = *known;
      added.buffer = part == Part::Head ? head(open.origin) : fetch(open.origin, Part::All);
      added.whole = part == Part::All || added.buffer->empty() ||
                    (*added.buffer)[added.buffer->size() - 1].kind != Kind::Rest;
      return added.buffer;
    }
    if (part == Part::Head || known->whole) return known->buffer;
    // All after Head: the head read before, then the trees the host kept.
    const TokenStream& head = *known->buffer;
    const Token& rest = head[head.size() - 1];
    Buffer kept = fetch(rest.origin, Part::All);
    TokenStream whole;
    whole.source = this;
    whole.tokens.reserve(head.size() - 1 + kept->size());
    whole.append(head, 0, head.size() - 1);
    whole.append(*kept);
    known->buffer = share<const TokenStream>(std::move(whole));
    known->whole = true;
    return known->buffer;
  }

 private:
  struct Fetched {
    Buffer buffer;
    bool whole = false;
  };

  // The head of the brace group with `origin`: as its level said, or as
  // the host answers.
  Buffer head(uint32_t origin) {
    const Vec<KnownHead>& heads = counters.heads;
    size_t lo = 0;
    size_t hi = heads.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (heads[mid].origin < origin) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == heads.size() || heads[lo].origin != origin) return fetch(origin, Part::Head);
    // An empty head, and the whole of the contents behind the rest.
    TokenStream stream;
    stream.source = this;
    if (!heads[lo].empty) {
      Token& rest = stream.tokens.emplace_back();
      rest.kind = Kind::Rest;
      rest.origin = origin + 1;
      rest.span = span_of(origin + 1, SpanPart::Tree);
    }
    return share<const TokenStream>(std::move(stream));
  }

  Buffer fetch(uint32_t origin, Part part) {
    const uint8_t* bytes = nullptr;
    size_t len = 0;
    const uint32_t code = static_cast<uint32_t>(part);
    if (host_.fetch == nullptr || host_.fetch(host_.context, origin, code, &bytes, &len) != 0 || bytes == nullptr)
      fatal(concat({"internal error: the host could not give the contents of input tree ", Decimal(origin)}));
    const uint32_t rest_origin = part == Part::Head ? origin + 1 : tokens::no_origin;
    auto decoded = decode_fetched(std::span<const uint8_t>(bytes, len), counters, rest_origin);
    if (!decoded)
      fatal(concat(
          {"internal error: malformed contents of input tree ", Decimal(origin), ": ", decoded.error().first().text}));
    TokenStream stream = std::move(decoded).value();
    stream.source = this;
    return share<const TokenStream>(std::move(stream));
  }

  Host host_;
  Vec<Fetched> fetched_;  // by origin; null buffers for the groups not fetched
  bool site_asked_ = false;
  std::string site_;
};

}  // namespace

std::string out_of_memory_message(std::string_view macro_name) {
  return codegen::messages::fill(codegen::messages::kOutOfMemory, macro_name);
}

namespace {

// The message of the fatal response for the exception being handled (call
// it in a catch block): a velmor::Fatal's own, running out of memory, or
// "internal error: ..." for anything else.
std::string message_of_exception(const codegen::MacroDeclaration& macro) {
  try {
    throw;
  } catch (const Fatal& fatal) {
    return fatal.message();
  } catch (const std::bad_alloc&) {
    return out_of_memory_message(macro.name);
  } catch (const std::exception& e) {
    return std::string("internal error: ") + e.what();
  } catch (...) {
    return "internal error: unknown exception";
  }
}

}  // namespace

Bytes expand(const codegen::MacroDeclaration& macro, std::span<const uint8_t> request, Host host) {
  try {
    Expansion expansion(host);
    tokens::Result<Request> decoded = decode_request(request, expansion.counters);
    if (!decoded) return encode_fatal(concat({"internal error: malformed request: ", decoded.error().first().text}));
    decoded->args.source = &expansion;
    decoded->item.source = &expansion;
    const ItemShape item = ItemShape::of(decoded->item);
    const log::LocationScope located(&expansion);
    TokenStream result = macro.entry(std::move(decoded->args), std::move(decoded->item));
    tokens::Result<Bytes> encoded = encode_ok(result, &item, expansion.counters.origin);
    if (!encoded) return encode_fatal(concat({"internal error: malformed expansion: ", encoded.error().first().text}));
    return std::move(encoded).value();
  } catch (...) {
    return encode_fatal(message_of_exception(macro));
  }
}

velmor::Result<TokenStream, std::string> expand_tokens(const codegen::MacroDeclaration& macro, TokenStream args,
                                                       TokenStream item) {
  try {
    return macro.entry(std::move(args), std::move(item));
  } catch (...) {
    return message_of_exception(macro);
  }
}

int hand_over(Bytes response, uint8_t** out, size_t* out_len) noexcept {
  *out_len = response.size();
  *out = response.release();
  return 0;
}

}  // namespace velmor::host
