// libFuzzer target: whole expansions, the way the host runs them. The first
// byte picks the macro; the rest is "ARGS\0ITEM" as Rust text. Both streams
// are numbered as the host numbers its input trees, sent through the wire
// format into the bridge, and the response is read back with every reused
// tree put back in place.
//
// Findings: a crash; a fatal "internal error" (an exception other than
// velmor::Fatal, or output the encoder refuses); one of the fatal errors no
// input may reach; and output that does not print and lex back to itself
// (but for CR LF in a literal, which lexing reads as LF once more: a CR
// stays in a literal only in the whitespace a line continuation skips, and
// `"a\` LF CR CR LF `"` lexes to `"a\` LF CR LF `"`, and that to `"a\` LF LF
// `"`, as the compiler reads them: the same value).
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/wire.hpp"
#include "codegen/src/lib.hpp"
#include "platform/tokens/lexer.hpp"

namespace {

using velmor::tokens::Delimiter;
using velmor::tokens::Kind;
using velmor::tokens::Token;
using velmor::tokens::TokenStream;

struct Tree {
  const TokenStream* stream;
  size_t index;
};

// Gives every tree of `stream` the next origin, in pre-order, as the host does.
void number_trees(TokenStream& stream, std::vector<Tree>& table) {
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i].kind == Kind::Close) continue;
    stream[i].origin = static_cast<uint32_t>(table.size());
    table.push_back({&stream, i});
  }
}

// The response stream with each reused tree replaced by the input tree it names.
bool resolve(const velmor::host::Response& response, const std::vector<Tree>& table, TokenStream& out) {
  for (size_t i = 0; i < response.stream.size(); ++i) {
    const Token& t = response.stream[i];
    if (i < response.reused.size() && response.reused[i]) {
      if (t.origin >= table.size()) return false;
      const Tree& tree = table[t.origin];
      out.append(*tree.stream, tree.index, tree.stream->tree_end(tree.index));
    } else {
      out.tokens.push_back(t);
      const size_t at = out.size() - 1;
      if (t.kind == Kind::Close) {
        // partners are relative; the open's position moved with the replacements
        size_t depth = 0, open = at;
        while (open > 0) {
          --open;
          if (out[open].kind == Kind::Close) ++depth;
          if (out[open].kind == Kind::Open && depth-- == 0) break;
        }
        out[at].partner = static_cast<uint32_t>(at - open);
        out[open].partner = static_cast<uint32_t>(at - open);
      }
    }
  }
  return true;
}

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

  host::Request request;
  request.args = std::move(args).value();
  request.item = std::move(item).value();
  std::vector<Tree> trees;
  number_trees(request.args, trees);
  number_trees(request.item, trees);
  request.span_count = 3;
  request.origin_count = static_cast<uint32_t>(trees.size());

  auto response = host::decode_response(host::expand(table[index].entry, host::encode_request(request)));
  if (!response.ok()) abort();  // the bridge wrote a response it cannot read back
  if (response->status == host::Status::Fatal) {
    const std::string& message = response->message;
    if (starts_with(message, "internal error") || message == "empty or_chain passed to multi-guard constructor" ||
        message == "Args::methods should not be empty") {
      abort();
    }
    return 0;
  }
  TokenStream out;
  if (!resolve(*response, trees, out)) abort();
  auto again = tokens::lex(tokens::to_string(out), tokens::Span{0});
  if (!again.ok() || !same_visible(out, *again)) abort();  // output that does not print back
  return 0;
}
