// Command-line arguments of the tools, read the way most programs read
// theirs:
//
//   --name, --name=VALUE, --name VALUE   long options (a unique prefix
//                                         is not enough: names are exact)
//   -x, -xyz, -v VALUE, -vVALUE           short options, flags bundled
//   --                                    ends the options
//   -                                     an operand (standard input)
//
// Options may stand before, between and after the operands. `--help`/`-h`
// and `--version`/`-V` are built in; --help lists every option of the
// program's table, so the table is the one place an option is declared.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::cli {

struct Option {
  std::string_view name;   // long name without the dashes: "raw"
  char short_name = 0;     // 'q', or 0 for none
  std::string_view value;  // the value's placeholder ("EDITION"); empty for a flag
  std::string_view help;   // one line
};

struct Program {
  std::string_view name;     // "velmor-expand"
  std::string_view version;  // "0.1.0"
  std::string_view usage;    // usage lines after the name, '\n' between forms
  std::string_view about;    // what the program does, before the options
  std::span<const Option> options;
  std::string_view details;  // after the options: operands, exit status
};

class Args {
 public:
  // Whether the flag or option was given at least once.
  bool has(std::string_view name) const;
  // The value of the option's last occurrence, or nullptr.
  const std::string* value(std::string_view name) const;
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  friend std::optional<int> parse(const Program&, int, char**, Args&);
  std::vector<std::pair<std::string_view, std::string>> given_;  // (long name, value)
  std::vector<std::string> operands_;
};

// Reads argv[1..argc). Returns the exit status when the program is done at
// once: 0 after --help or --version (printed on standard output), 2 after
// a usage error (printed on standard error by usage_error).
std::optional<int> parse(const Program& program, int argc, char** argv, Args& out);

// "NAME: error: MESSAGE" and a pointer to --help on standard error;
// returns 2, the exit status of a usage error.
int usage_error(const Program& program, std::string_view message);

// "NAME: error: MESSAGE" on standard error, for a failure that is no
// usage error (a file that cannot be read).
void report_error(const Program& program, std::string_view message);

// The --help text.
std::string help_text(const Program& program);

}  // namespace velmor::cli
