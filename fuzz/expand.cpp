// libFuzzer target: whole expansions, the way the host runs them. The first
// byte picks the macro; the rest is "ARGS\0ITEM" as Rust text. Both streams
// go through the C++ host (local_host.hpp), which sends what the glue sends
// and answers the core's fetches, and the response is read back with every
// reused tree put back in place, with the glue's checks (a response the
// glue would refuse is a finding).
//
// Findings: a crash; a fatal "internal error" (an exception other than
// velmor::Fatal, or output the encoder refuses); one of the fatal errors no
// input may reach; on an item that parses (the compiler expands no other),
// output or a fatal message that differs from the entry's on the whole
// streams (reading lazily must change nothing); and output that does not
// print and lex back to itself (but for CR LF in a literal, which lexing
// reads as LF once more: a CR stays in a literal only in the whitespace a
// line continuation skips, and `"a\` LF CR CR LF `"` lexes to `"a\` LF CR
// LF `"`, and that to `"a\` LF LF `"`, as the compiler reads them: the same
// value).
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/local_host.hpp"
#include "codegen/src/host/wire.hpp"
#include "codegen/src/lib.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/lexer.hpp"

namespace {

using velmor::tokens::Delimiter;
using velmor::tokens::Kind;
using velmor::tokens::Token;
using velmor::tokens::TokenStream;

// Tokens with invisible delimiters dropped: printing loses them.
std::vector<const Token*> visible(const TokenStream& s) {
  std::vector<const Token*> out;
  for (const Token& t : s.tokens)
    if (!((t.kind == Kind::Open || t.kind == Kind::Close) && t.delimiter == Delimiter::None)) out.push_back(&t);
  return out;
}

// `relexed` is the text of `printed` as lexing it again reads it: CR LF in a literal as LF.
bool same_text(const Token& printed, const Token& relexed) {
  if (printed.kind != Kind::Literal) return printed.text == relexed.text;
  size_t j = 0;
  for (size_t i = 0; i < printed.text.size(); ++i) {
    const bool crlf = printed.text[i] == '\r' && i + 1 < printed.text.size() && printed.text[i + 1] == '\n';
    if (crlf) continue;
    if (j == relexed.text.size() || relexed.text[j] != printed.text[i]) return false;
    ++j;
  }
  return j == relexed.text.size();
}

bool same_visible(const TokenStream& a, const TokenStream& b) {
  const auto x = visible(a), y = visible(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    const Token& p = *x[i];
    const Token& q = *y[i];
    if (p.kind != q.kind || !same_text(p, q) || p.raw != q.raw) return false;
    if ((p.kind == Kind::Open || p.kind == Kind::Close) && p.delimiter != q.delimiter) return false;
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether the expansion through the bridge, which reads only what it parses,
// equals the entry's on the whole streams: token for token, spans included
// (of a group the core made only the span of the whole, which is all the
// bridge carries).
bool same_as_direct(const TokenStream& bridged, const TokenStream& direct) {
  if (bridged.size() != direct.size()) return false;
  for (size_t i = 0; i < direct.size(); ++i) {
    const Token& x = bridged[i];
    const Token& y = direct[i];
    const bool group = x.kind == Kind::Open || x.kind == Kind::Close;
    if (x.kind != y.kind || x.text != y.text || x.raw != y.raw || x.partner != y.partner || x.spacing != y.spacing ||
        x.delimiter != y.delimiter || (!group && x.span != y.span) ||
        (x.kind == Kind::Open && x.group_span != y.group_span))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor;
  if (size == 0) return 0;
  const auto table = codegen::declarations();
  const size_t index = data[0] % table.size();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\0');
  const std::string_view args_text = split == std::string_view::npos ? std::string_view() : rest.substr(0, split);
  const std::string_view item_text = split == std::string_view::npos ? rest : rest.substr(split + 1);
  auto args = tokens::lex(args_text, tokens::Span{1});
  auto item = tokens::lex(item_text, tokens::Span{2});
  if (!args.ok() || !item.ok()) return 0;

  host::LocalHost local(args.value(), item.value());
  auto response = local.read(host::expand(table[index], local.request(), local.callbacks()));
  if (!response.ok()) abort();  // the bridge wrote a response it cannot read back
  TokenStream direct;
  std::string direct_fatal;
  auto made = host::expand_tokens(table[index], args.value(), item.value());
  if (made.ok()) {
    direct = std::move(made).value();
    direct.expand_runs();
  } else {
    direct_fatal = std::move(made).error();
  }
  // The compiler expands an attribute only on an item it parsed; only then
  // must reading lazily (which leaves what the compiler checked unread)
  // change nothing.
  const bool compiler_parses_it = syntax::parse_all(syntax::Cursor::over(item.value()), syntax::parse_item).ok();
  if (response->status == host::Status::Fatal) {
    const std::string& message = response->message;
    if (starts_with(message, "internal error") || message == "empty or_chain passed to multi-guard constructor" ||
        message == "Args::methods should not be empty") {
      abort();
    }
    if (compiler_parses_it && message != direct_fatal) abort();  // reading lazily changed the outcome
    return 0;
  }
  const TokenStream& out = response->stream;
  if (compiler_parses_it && (!direct_fatal.empty() || !same_as_direct(out, direct))) abort();  // ... the output
  auto again = tokens::lex(tokens::to_string(out), tokens::Span{0});
  if (!again.ok() || !same_visible(out, *again)) abort();  // output that does not print back
  return 0;
}
