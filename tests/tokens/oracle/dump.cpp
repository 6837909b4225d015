// Our lexer's answer in the format of probe.rs, for compare.py.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/tokens/lexer.hpp"

using namespace velmor::tokens;

// Takes one path and exits with 2 on any other argument count. The file holds texts separated by
// the byte 0x1E, and each yields a === line followed by ERR or its tokens on the next.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Binary mode keeps CR LF and control bytes as they are, since the lexer's answer depends on
  // them.
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();
  size_t start = 0;
  for (;;) {
    // The text after the last separator counts too, so an empty file still gives one empty record.
    const size_t end = data.find('\x1e', start);
    const std::string_view text =
        std::string_view(data).substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::cout << "===\n";
    auto lexed = lex(text, Span::call_site());
    if (!lexed.ok()) {
      std::cout << "ERR\n";
    } else {
      std::string out;
      for (const Token& t : lexed->tokens) {
        switch (t.kind) {
          case Kind::Ident: {
            // Names and literals carry their byte length because a literal may itself contain
            // spaces or newlines: a+1 prints as I1:a P:+A L1:1.
            const std::string name = token_text(t);
            out += "I" + std::to_string(name.size()) + ":" + name + " ";
            break;
          }
          case Kind::Punct:
            out += "P:" + t.text + (t.spacing == Spacing::Joint ? "J " : "A ");
            break;
          case Kind::Literal:
            out += "L" + std::to_string(t.text.size()) + ":" + t.text + " ";
            break;
          case Kind::Open:
          case Kind::Close:
            out += token_text(t) + " ";
            break;
          case Kind::Rest:
          case Kind::Run:
            break;  // only a host or a template makes these, never the lexer
        }
      }
      std::cout << out << "\n";
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}
