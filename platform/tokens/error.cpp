/*
 * Keeps the messages of an error in a heap list that the Error owns, where a null pointer stands
 * for no messages, and turns them into tokens that make the compiler report them. Errors are
 * merged by moving messages from one list to the other, so their order is kept. Writing puts one
 * `compile_error` call per message into a stream, and the reader of that layout depends on its
 * exact token offsets, so the two must change together.
 */
#include "platform/tokens/error.hpp"

#include "platform/tokens/literal.hpp"
#include "platform/tokens/token.hpp"

namespace velmor::tokens {

Error::Error(std::string text, Span span) : Error(std::move(text), span, span) {}

Error::Error(std::string text, Span start, Span end) : messages_(new Vec<Message>) {
  messages_->push_back({std::move(text), start, end});
}

Error::Error(const Error& other) {
  if (other.messages_) messages_ = new Vec<Message>(*other.messages_);
}

Error& Error::operator=(const Error& other) {
  if (this != &other) {
    // The copy is made before anything changes, so a failed allocation leaves this error as it
    // was.
    Error copy(other);
    std::swap(messages_, copy.messages_);
  }
  return *this;
}

void Error::release() noexcept {
  delete messages_;
  messages_ = nullptr;
}

// Own messages stay first, so `first()` gives the same one after merging. An error without
// messages takes over the other list whole.
void Error::combine(Error other) {
  if (!other.messages_) return;
  if (!messages_) {
    std::swap(messages_, other.messages_);
    return;
  }
  for (Message& m : *other.messages_) messages_->push_back(std::move(m));
}

// Needs at least one message; `messages()` also works on an empty error.
const Message& Error::first() const {
  VELMOR_DCHECK(messages_ != nullptr);
  return messages_->front();
}

const Vec<Message>& Error::messages() const {
  static const Vec<Message> none;
  return messages_ ? *messages_ : none;
}

void Error::to_compile_error(TokenStream& out) const {
  out.tokens.reserve(out.size() + kCompileErrorTokens * messages().size());
  for (const Message& message : messages()) {
    // The path and `!` carry the start span, the braces and text the end span, so the report can
    // cover the whole range. The leading `::` keeps a local item named `core` from being picked
    // up.
    out.push_punct(':', Spacing::Joint, message.start);
    out.push_punct(':', Spacing::Alone, message.start);
    out.push_ident("core", message.start);
    out.push_punct(':', Spacing::Joint, message.start);
    out.push_punct(':', Spacing::Alone, message.start);
    out.push_ident("compile_error", message.start);
    out.push_punct('!', Spacing::Alone, message.start);
    const size_t open = out.open_group(Delimiter::Brace, message.end);
    out.push_literal(write_str_literal(message.text), message.end);
    out.close_group(open, message.end);
  }
}

const Token* Error::compile_error_literal(const TokenStream& out, size_t at) {
  // The layout to_compile_error writes: `:: core :: compile_error ! { "text" }`.
  if (out.size() < at + kCompileErrorTokens) return nullptr;
  // A partner of 2 puts the Close right after offset 8, so the literal is all the braces hold.
  if (!(out[at].is_punct(':') && out[at + 1].is_punct(':') && out[at + 2].is_ident("core") &&
        out[at + 3].is_punct(':') && out[at + 4].is_punct(':') && out[at + 5].is_ident("compile_error") &&
        out[at + 6].is_punct('!') && out[at + 7].is_open(Delimiter::Brace) && out[at + 7].partner == 2 &&
        out[at + 8].kind == Kind::Literal))
    return nullptr;
  return &out[at + 8];
}

TokenStream input_and_compile_error(const TokenStream& input, const Error& error) {
  TokenStream out;
  out.tokens.reserve(input.size() + Error::kCompileErrorTokens * error.messages().size());
  out.append(input);
  error.to_compile_error(out);
  return out;
}

}  // namespace velmor::tokens
