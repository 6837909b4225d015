/*
 * Parses a command line against a program's table of options and prints its help, version and
 * error texts. The parser looks each option up by long or short name and appends the option's long
 * name with its value to the Args, where the queries later find it; other arguments become
 * operands. Help and version are built in, looked up after the program's own options and answered
 * once the whole line has parsed. The parser's result tells the caller whether to go on or to exit
 * with a status.
 */
#include "tools/cli/args.hpp"

#include <algorithm>
#include <cstdio>

namespace velmor::cli {
namespace {

constexpr Option help_option{"help", 'h', "", "print this help and exit"};
constexpr Option version_option{"version", 'V', "", "print the version and exit"};

// The program's own options come first, so they can take over a built-in name. The same order
// holds for short names: an option using h hides -h, while --help still works.
const Option* find_long(const Program& program, std::string_view name) {
  for (const Option& option : program.options)
    if (option.name == name) return &option;
  if (name == help_option.name) return &help_option;
  if (name == version_option.name) return &version_option;
  return nullptr;
}

const Option* find_short(const Program& program, char name) {
  // A short_name of 0 means the option has only a long form.
  for (const Option& option : program.options)
    if (option.short_name != 0 && option.short_name == name) return &option;
  if (name == help_option.short_name) return &help_option;
  if (name == version_option.short_name) return &version_option;
  return nullptr;
}

void write(FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

std::string quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// "  -r, --raw" / "      --edition EDITION", the left column of --help.
std::string option_head(const Option& option) {
  // The six blanks are as wide as "  -r, ", so the long names line up with or without a short one.
  std::string head = option.short_name ? std::string("  -") + option.short_name + ", " : std::string(6, ' ');
  head += "--";
  head += option.name;
  if (!option.value.empty()) {
    head += ' ';
    head += option.value;
  }
  return head;
}

}  // namespace

bool Args::has(std::string_view name) const {
  for (const auto& [given, value] : given_)
    if (given == name) return true;
  return false;
}

// The last occurrence wins: after --edition a --edition b this points at b. The result is null if
// the option was not given, but points at an empty string for a flag that was. It points into
// given_, so it must not be kept past a change to that list.
const std::string* Args::value(std::string_view name) const {
  const std::string* last = nullptr;
  for (const auto& [given, value] : given_)
    if (given == name) last = &value;
  return last;
}

std::string help_text(const Program& program) {
  std::string text = "usage: ";
  std::string_view usage = program.usage;
  // Each line of the usage text gets the program name, and lines after the first are indented by
  // the width of "usage: ". A trailing newline adds no extra line.
  for (bool first = true; !usage.empty(); first = false) {
    const size_t eol = usage.find('\n');
    if (!first) text += "       ";
    text += program.name;
    text += ' ';
    text += usage.substr(0, eol);
    text += '\n';
    usage = eol == std::string_view::npos ? std::string_view() : usage.substr(eol + 1);
  }
  text += '\n';
  text += program.about;
  text += "\n\nOptions:\n";
  std::vector<const Option*> all;
  for (const Option& option : program.options) all.push_back(&option);
  all.push_back(&help_option);
  all.push_back(&version_option);
  size_t width = 0;
  for (const Option* option : all) width = std::max(width, option_head(*option).size());
  for (const Option* option : all) {
    std::string head = option_head(*option);
    // Pads to the widest head plus two. With only the built-ins the width is 15, from "  -V,
    // --version", so the 12 characters of the help head get 5 blanks.
    head.resize(width + 2, ' ');
    text += head;
    text += option->help;
    text += '\n';
  }
  if (!program.details.empty()) {
    text += '\n';
    text += program.details;
    if (program.details.back() != '\n') text += '\n';
  }
  return text;
}

void report_error(const Program& program, std::string_view message) {
  // Buffered output goes out first, so it precedes the error when both streams share a terminal or
  // file.
  std::fflush(stdout);
  write(stderr, std::string(program.name) + ": error: " + std::string(message) + "\n");
}

int usage_error(const Program& program, std::string_view message) {
  std::fflush(stdout);
  std::string text(program.name);
  text += ": error: ";
  text += message;
  text += "\nTry `";
  text += program.name;
  text += " --help` for more information.\n";
  write(stderr, text);
  return 2;
}

// Returns nullopt to carry on, or the exit status: 0 after help or version, 2 after a usage error.
// An error returns at once, so out may already hold earlier arguments, and a bad option gives 2
// even beside --help.
std::optional<int> parse(const Program& program, int argc, char** argv, Args& out) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone - is an operand, as is everything after --.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      out.operands_.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // The options this argument names, with the value it carries itself.
    if (arg[1] == '-') {
      const size_t eq = arg.find('=');
      // For --edition=a the = is at 9, so the name is the 7 characters from 2. Only the first =
      // splits, so a value may contain more of them.
      const std::string_view name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
      const Option* option = find_long(program, name);
      if (!option) return usage_error(program, "unknown option " + quoted(arg.substr(0, eq)));
      std::string value;
      if (option->value.empty()) {
        if (eq != std::string_view::npos)
          return usage_error(program, "option " + quoted("--" + std::string(name)) + " takes no value");
      } else if (eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, even if it starts with a dash, and
        // the increment keeps it from being parsed again.
        value = argv[++i];
      } else {
        return usage_error(program, "option " + quoted(arg) + " needs a value (" + std::string(option->value) + ")");
      }
      out.given_.emplace_back(option->name, std::move(value));
    } else {
      // -abc: flags a, b, c; or -vVALUE / -v VALUE for an option with a value.
      for (size_t k = 1; k < arg.size(); ++k) {
        const Option* option = find_short(program, arg[k]);
        if (!option) {
          std::string flag = "-";
          flag += arg[k];
          return usage_error(
              program, "unknown option " + quoted(flag) + (arg.size() > 2 ? " in " + quoted(arg) : std::string()));
        }
        std::string value;
        if (!option->value.empty()) {
          if (k + 1 < arg.size()) {
            // The rest of the argument is the value as it stands, so -v=x gives "=x".
            value = arg.substr(k + 1);
          } else if (i + 1 < argc) {
            value = argv[++i];
          } else {
            std::string flag = "-";
            flag += arg[k];
            return usage_error(program,
                               "option " + quoted(flag) + " needs a value (" + std::string(option->value) + ")");
          }
          out.given_.emplace_back(option->name, std::move(value));
          // The value has used up the rest of the argument, so no letters are left to read as
          // flags.
          break;
        }
        out.given_.emplace_back(option->name, std::string());
      }
    }
  }
  // --help wins over everything else on the line, then --version.
  if (out.has(help_option.name)) {
    write(stdout, help_text(program));
    return 0;
  }
  if (out.has(version_option.name)) {
    write(stdout, std::string(program.name) + " " + std::string(program.version) + "\n");
    return 0;
  }
  return std::nullopt;
}

}  // namespace velmor::cli
