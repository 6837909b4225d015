// The entry layer: declaration table, compile-error output, main and test.
#include <gtest/gtest.h>

#include "codegen/src/lib.hpp"
#include "platform/tokens/literal.hpp"
#include "tests/codegen/source.hpp"

namespace velmor::codegen {
namespace {

using testing::same_as;
using testing::Source;
using tokens::Kind;
using tokens::Span;

// Looks macros up by name, runs their entry functions on lexed text and checks the token streams
// that come back, in places down to the spans. An entry takes the argument tokens and the item
// tokens and returns the output. On failure input_and_compile_error puts the item first and
// appends one invocation per message. The Source that lexed a text also turns its spans back into
// line:col positions. Expected output is written as source text, in which line breaks and
// indentation do not count.
TEST(DeclarationTable, FindsEveryMacroByItsExactName) {
  for (const MacroDeclaration& declaration : declarations()) {
    // Comparing addresses also catches a name declared twice: the lookup can return just one of
    // the two entries, so the other fails here.
    EXPECT_EQ(find_macro(declaration.name), &declaration) << declaration.name;
    EXPECT_EQ(declaration.kind, MacroKind::Attribute) << declaration.name;
  }
  for (const char* unknown : {"", "Get", "get ", "rt::main", "delete_", "mains"})
    EXPECT_EQ(find_macro(unknown), nullptr) << unknown;
}

// A method's macro expands as `route` with that one method, options and
// errors included.
TEST(DeclarationTable, EachMethodMacroIsRouteWithItsMethod) {
  struct Method {
    const char* attribute;
    const char* name;
  };
  // The rows come from methods.def, so a method added there is tested without a change here.
  // `#attribute` turns the macro's identifier into the text that find_macro looks up.
  const Method methods[] = {
#define VELMOR_METHOD(variant, name, attribute) {#attribute, name},
#include "codegen/src/route/methods.def"
#undef VELMOR_METHOD
  };
  Source src;
  for (const Method& m : methods) {
    const MacroDeclaration* declaration = find_macro(m.attribute);
    ASSERT_NE(declaration, nullptr) << m.attribute;
    // The second form misspells `name` as `nmae`, so the equality covers the failing expansion as
    // well as the successful one.
    for (const std::string args : {"\"/a/{id}\", name = \"n\"", "\"/a/{id}\", nmae = \"n\""}) {
      const std::string item = "async fn f() -> u8 { 1 }";
      TokenStream out = declaration->entry(src.lex(args), src.lex(item));
      TokenStream routed = entry::route(src.lex(args + ", method = \"" + m.name + "\""), src.lex(item));
      out.expand_runs();
      routed.expand_runs();
      EXPECT_TRUE(tokens::same_tokens(out, routed)) << m.attribute << ": " << tokens::to_string(out);
    }
  }
}

TEST(InputAndCompileError, ItemFirstThenOneInvocationPerMessage) {
  Source src;
  TokenStream item = src.lex("fn f() -> u8 {\n    1\n}");
  const TokenStream original = item;
  const Span a = item[0].span;  // `fn`
  const Span b = item[1].span;  // `f`
  // `fn` is at 1:1 and `f` at 1:4, so the first error has different start and end positions. The
  // second has a single span, and combine must keep it after the first.
  Error error("first", a, b);
  error.combine(Error("second", b));

  TokenStream out = input_and_compile_error(item, error);
  EXPECT_TRUE(same_as(out,
                      "fn f() -> u8 { 1 } ::core::compile_error! { \"first\" } "
                      "::core::compile_error! { \"second\" }"));
  // The item comes back token for token, spans included.
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(out[i].span, original[i].span) << i;
    EXPECT_EQ(out[i].origin, original[i].origin) << i;
  }
  // Start span on `::core::compile_error!`, end span on the braces and the literal.
  const size_t first = original.size();
  // One invocation is ten tokens: each `::` counts as two, so offsets 0 to 6 run up to the `!`, 7
  // is the opening brace, 8 the literal and 9 the closing brace.
  for (size_t i = first; i < first + 7; ++i) EXPECT_EQ(src.at(out[i].span), "1:1") << i;
  for (size_t i = first + 7; i < first + 10; ++i) EXPECT_EQ(src.at(out[i].span), "1:4") << i;
  EXPECT_EQ(out[first + 7].group_span, b);
  EXPECT_EQ(out[first].spacing, tokens::Spacing::Joint);
  EXPECT_EQ(out[first + 1].spacing, tokens::Spacing::Alone);
  EXPECT_EQ(out[first + 6].spacing, tokens::Spacing::Alone);
}

TEST(InputAndCompileError, MessageTextSurvivesEscaping) {
  const std::string text = "say \"hi\" \\ now\nnext\tline";
  TokenStream out = input_and_compile_error(TokenStream(), Error(text, Span::call_site()));
  // With an empty item the output is the ten tokens of one invocation, which puts the literal at
  // index 8. The assertion stops the test before a shorter stream is indexed.
  ASSERT_EQ(out.size(), 10u);
  ASSERT_EQ(out[8].kind, Kind::Literal);
  auto read = tokens::read_str_literal(out[8].text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->value, text);
}

TEST(RuntimeEntries, AttributeThenTheUntouchedItem) {
  Source src;
  const char* forms[] = {"", "()", "worker_threads = 4, \"x\""};
  TokenStream item = src.lex("async fn main() { run().await }");
  TokenStream first_output;
  for (const char* args : forms) {
    TokenStream out = entry::main(src.lex(args), item);
    EXPECT_TRUE(same_as(out,
                        "#[::velmor_web::rt::main(system = \"::velmor_web::rt::System\")] "
                        "async fn main() { run().await }"));
    if (first_output.empty()) first_output = out;
    EXPECT_TRUE(tokens::same_tokens(out, first_output)) << "arguments must not change the output";
    // Two attribute trees at the call site, then the item with its own spans.
    EXPECT_EQ(out.tree_count(), 2 + item.tree_count());
    // `#` is one tree and the bracketed group the next, so two steps of tree_end give the index
    // where the item begins.
    const size_t attr_end = out.tree_end(out.tree_end(0));
    for (size_t i = 0; i < attr_end; ++i) EXPECT_EQ(out[i].span, Span::call_site()) << i;
    for (size_t i = 0; i < item.size(); ++i) EXPECT_EQ(out[attr_end + i].span, item[i].span);
  }
}

TEST(RuntimeEntries, TestDiffersFromMainInOneIdentifier) {
  Source src;
  // A struct shows that neither entry parses the item: it passes through even where a function
  // would be expected.
  TokenStream item = src.lex("struct NotAFunction;");
  TokenStream m = entry::main(TokenStream(), item);
  TokenStream t = entry::test(TokenStream(), item);
  ASSERT_EQ(m.size(), t.size());
  size_t differences = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].text != t[i].text) {
      ++differences;
      EXPECT_EQ(m[i].text, "main");
      EXPECT_EQ(t[i].text, "test");
    }
  }
  EXPECT_EQ(differences, 1u);
  EXPECT_TRUE(same_as(t, "#[::velmor_web::rt::test(system = \"::velmor_web::rt::System\")] struct NotAFunction;"));
}

}  // namespace
}  // namespace velmor::codegen
