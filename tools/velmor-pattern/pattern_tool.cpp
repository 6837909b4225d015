// velmor-pattern: compile a path pattern, show its definition, match paths.
//
//   velmor-pattern [OPTIONS] PATTERN [PATH...]
//       Prints the segments, the expression and the capture names, then for
//       each PATH whether it matches and what each named group took. A
//       malformed pattern prints "error: <message>" on stderr, with the
//       pattern and a caret line under the place when the message names
//       one, and exits with status 1.
//   velmor-pattern --tsv [FILE...]
//       Reads patterns from the files (standard input when none, or for
//       `-`), one per line (taken verbatim, without the line break; blank
//       lines are skipped), and prints one line for each:
//         pattern<TAB>ok<TAB>expression<TAB>names   (names comma-joined)
//         pattern<TAB>err<TAB><TAB>message
//
// Warnings of the compiler go to stderr (in the table mode after the
// FILE:LINE of their pattern).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/escape.hpp"
#include "platform/log/log.hpp"
#include "router/src/resource.hpp"
#include "tools/cli/args.hpp"
#include "tools/cli/entry.hpp"
#include "tools/cli/input.hpp"
#include "tools/velmor-pattern/locate.hpp"

namespace velmor::pattern_tool {
namespace {

using router::PatternSegment;
using router::PatternType;
using router::ResourceDef;

// Prints the compiler's warnings to stderr. In the table mode a warning
// says where its pattern is (`FILE:LINE: warning: PATTERN: ...`);
// otherwise the pattern is drawn under it with what an unnamed tail drops
// underlined.
class StderrWarnings : public log::Subscriber {
 public:
  void event(const log::Event& event) override {
    std::cout.flush();
    if (!line_.empty()) std::cerr << line_ << ": ";
    std::cerr << "warning: ";
    if (!line_.empty()) std::cerr << pattern_ << ": ";
    std::cerr << event.message << "\n";
    if (line_.empty()) {
      if (auto dropped = dropped_tail(pattern_))
        std::cerr << underline(pattern_, *dropped, "not part of the definition");
    }
  }
  // `line`: FILE:LINE of a pattern of the table; empty for one pattern.
  void set_pattern(std::string_view pattern, std::string line) {
    pattern_ = pattern;
    line_ = std::move(line);
  }

 private:
  std::string pattern_;
  std::string line_;
};

// Double-quoted, with backslash escapes for quotes, backslashes and control
// characters, so that every byte of a segment or capture is visible.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (append_common_escape(out, c)) continue;
    if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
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

int show(StderrWarnings& warnings, const std::string& pattern, const std::vector<std::string>& paths) {
  warnings.set_pattern(pattern, std::string());
  auto compiled = ResourceDef::new_(pattern);
  if (!compiled.ok()) {
    const std::string& message = compiled.error().message;
    std::cout.flush();
    std::cerr << "error: " << message << "\n";
    if (auto place = locate_error(pattern, message)) std::cerr << underline(pattern, *place);
    return 1;
  }
  const ResourceDef& def = compiled.value();

  const PatternType& type = def.pattern_type;
  std::cout << "pattern:    " << quoted(def.patterns) << "\n";
  std::cout << "kind:       " << (type.kind == PatternType::Kind::Plain ? "plain" : "compiled") << "\n";
  std::cout << "segments:  ";
  if (def.segments.empty()) std::cout << " (none)";
  for (size_t i = 0; i < def.segments.size(); ++i) {
    const PatternSegment& segment = def.segments[i];
    std::cout << (i == 0 ? " " : ", ") << (segment.kind == PatternSegment::Kind::Text ? "text " : "param ")
              << quoted(segment.text);
  }
  std::cout << "\n";
  if (type.kind == PatternType::Kind::Compiled) {
    std::cout << "expression: " << expression_of(type) << "\n";
    std::cout << "names:      " << (type.names.empty() ? "(none)" : joined_names(type)) << "\n";
  }

  for (const std::string& path : paths) {
    Opt<router::PathMatch> found = def.match_path(path);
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

// Whether a line of a table holds nothing but white space.
bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

// One line of the table per line of `text` that is not blank (the last one
// may lack its line break); `name` is the file's, for the warnings.
void tsv(StderrWarnings& warnings, std::string_view text, const std::string& name) {
  for (size_t number = 1; !text.empty(); ++number) {
    const size_t eol = text.find('\n');
    const std::string line(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (is_blank(line)) continue;
    warnings.set_pattern(line, name + ":" + std::to_string(number));
    auto def = ResourceDef::new_(line);
    if (def.ok()) {
      std::cout << line << "\tok\t" << expression_of(def->pattern_type) << "\t" << joined_names(def->pattern_type)
                << "\n";
    } else {
      std::cout << line << "\terr\t\t" << def.error().message << "\n";
    }
  }
}

constexpr cli::Option options[] = {
    {"tsv", 0, "", "read patterns, one per line, from the FILEs (or standard input) and print a table"},
};

constexpr cli::Program program_of(const char* version) {
  return cli::Program{
      "velmor-pattern",
      version,
      "[OPTIONS] PATTERN [PATH...]\n--tsv [FILE...]",
      "Compiles a path pattern as the route macros do and shows its segments, its regular\n"
      "expression and its capture names, then whether each PATH matches and what each\n"
      "capture took. A malformed pattern is reported with the path compiler's message, and\n"
      "with the pattern and a caret line under the place the message is about.",
      options,
      "PATTERN `-` reads the pattern from standard input (all of it, without a final line\n"
      "break); after `--` a PATTERN or PATH may start with `-`.\n"
      "\n"
      "With --tsv, one line per pattern: PATTERN<TAB>ok<TAB>EXPRESSION<TAB>NAMES (names\n"
      "comma-joined) or PATTERN<TAB>err<TAB><TAB>MESSAGE; blank lines are skipped. Every FILE\n"
      "is read; `-` or no FILE reads standard input.\n"
      "\n"
      "The compiler's warnings (a tail without a name) go to standard error; with --tsv as\n"
      "FILE:LINE: warning: PATTERN: MESSAGE.\n"
      "\n"
      "Exit status: 0 when the pattern compiles (with --tsv: when every file was read), 1\n"
      "for a malformed pattern or a file that cannot be read, 2 for wrong usage.",
  };
}

int run(int argc, char** argv, const char* version) {
  const cli::Program program = program_of(version);
  cli::Args args;
  if (auto done = cli::parse(program, argc, argv, args)) return *done;
  std::vector<std::string> operands = args.operands();

  StderrWarnings warnings;
  log::set_subscriber(&warnings);
  int status = 0;
  if (args.has("tsv")) {
    if (operands.empty()) operands.push_back("-");
    for (const std::string& file : operands) {
      cli::Input input;
      std::string error;
      if (!cli::read_input(file, input, error)) {
        cli::report_error(program, error);
        status = 1;
        continue;
      }
      tsv(warnings, input.text, input.name);
    }
  } else if (operands.empty()) {
    status = cli::usage_error(program, "no PATTERN given");
  } else {
    std::string pattern = operands.front();
    if (pattern == "-") {
      cli::Input input;
      std::string error;
      if (!cli::read_input("-", input, error)) {
        cli::report_error(program, error);
        status = 1;
      }
      pattern = std::move(input.text);
      if (pattern.ends_with('\n')) pattern.pop_back();
    }
    if (status == 0) status = show(warnings, pattern, {operands.begin() + 1, operands.end()});
  }
  log::set_subscriber(nullptr);
  return status;
}

}  // namespace
}  // namespace velmor::pattern_tool

int velmor_pattern_main(int argc, char** argv, const char* version) {
  velmor::cli::start_program();
  return velmor::cli::finish_program(velmor::pattern_tool::run(argc, argv, version));
}
