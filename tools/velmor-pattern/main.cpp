// velmor-pattern: compile a path pattern, show its definition, match paths.
//
//   velmor-pattern PATTERN [PATH...]
//       Prints the segments, the expression and the capture names, then for
//       each PATH whether it matches and what each named group took. A
//       malformed pattern prints "error: <message>" and exits with status 1.
//   velmor-pattern --tsv
//       Reads patterns from stdin, one per line (taken verbatim, without the
//       line break), and prints one line for each:
//         pattern<TAB>ok<TAB>expression<TAB>names   (names comma-joined)
//         pattern<TAB>err<TAB><TAB>message
//
// Warnings of the compiler go to stderr.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/base/fatal.hpp"
#include "platform/log/log.hpp"
#include "router/src/resource.hpp"

namespace {

using velmor::router::PatternSegment;
using velmor::router::PatternType;
using velmor::router::ResourceDef;

// Prints the compiler's warnings to stderr, naming the pattern being read.
class StderrWarnings : public velmor::log::Subscriber {
 public:
  void event(const velmor::log::Event& event) override {
    std::cout.flush();
    std::cerr << "warning: ";
    if (!pattern_.empty()) std::cerr << pattern_ << ": ";
    std::cerr << "[" << event.target << "] " << event.message << "\n";
  }
  void set_pattern(std::string_view pattern) { pattern_ = pattern; }

 private:
  std::string pattern_;
};

// Double-quoted, with backslash escapes for quotes, backslashes and control
// characters, so that every byte of a segment or capture is visible.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string joined_names(const PatternType& type) {
  std::string out;
  for (size_t i = 0; i < type.names.size(); ++i) {
    if (i > 0) out += ',';
    out += type.names[i];
  }
  return out;
}

std::string expression_of(const PatternType& type) {
  return type.kind == PatternType::Kind::Compiled && type.regex ? type.regex->pattern() : std::string();
}

int show(const std::string& pattern, int path_count, char** paths) {
  ResourceDef def;
  try {
    def = ResourceDef::new_(pattern);
  } catch (const velmor::Fatal& error) {
    std::cout << "error: " << error.message() << "\n";
    return 1;
  }

  const PatternType& type = def.pattern_type;
  std::cout << "pattern:    " << quoted(def.patterns) << "\n";
  std::cout << "kind:       " << (type.kind == PatternType::Kind::Plain ? "plain" : "compiled") << "\n";
  std::cout << "segments:  ";
  if (def.segments.empty()) std::cout << " (none)";
  for (size_t i = 0; i < def.segments.size(); ++i) {
    const PatternSegment& segment = def.segments[i];
    std::cout << (i == 0 ? " " : ", ")
              << (segment.kind == PatternSegment::Kind::Text ? "text " : "param ") << quoted(segment.text);
  }
  std::cout << "\n";
  if (type.kind == PatternType::Kind::Compiled) {
    std::cout << "expression: " << expression_of(type) << "\n";
    std::cout << "names:      " << (type.names.empty() ? "(none)" : joined_names(type)) << "\n";
  }

  for (int i = 0; i < path_count; ++i) {
    std::string_view path = paths[i];
    velmor::Opt<velmor::router::PathMatch> found = def.match_path(path);
    std::cout << quoted(path) << ": ";
    if (!found) {
      std::cout << "no match\n";
      continue;
    }
    std::cout << "match";
    for (const auto& [name, value] : found->captures) std::cout << " " << name << "=" << quoted(value);
    std::cout << "\n";
  }
  return 0;
}

int tsv(StderrWarnings& warnings) {
  std::string line;
  while (std::getline(std::cin, line)) {
    warnings.set_pattern(line);
    try {
      ResourceDef def = ResourceDef::new_(line);
      std::cout << line << "\tok\t" << expression_of(def.pattern_type) << "\t"
                << joined_names(def.pattern_type) << "\n";
    } catch (const velmor::Fatal& error) {
      std::cout << line << "\terr\t\t" << error.message() << "\n";
    }
  }
  return 0;
}

int usage(std::ostream& out = std::cerr) {
  out << "usage: velmor-pattern PATTERN [PATH...]\n"
         "       velmor-pattern --tsv < patterns\n";
  return &out == &std::cerr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view first = argv[1];

  StderrWarnings warnings;
  velmor::log::set_subscriber(&warnings);
  int status = 0;
  if (first == "--tsv") {
    status = argc == 2 ? tsv(warnings) : usage();
  } else if (first == "--help" || first == "-h") {
    status = usage(std::cout);
  } else {
    // "--" lets a pattern start with "-".
    int index = first == "--" ? 2 : 1;
    if (index >= argc) {
      status = usage();
    } else {
      status = show(argv[index], argc - index - 1, argv + index + 1);
    }
  }
  velmor::log::set_subscriber(nullptr);
  std::cout.flush();
  return status;
}
