/*
 * Turns the text of a Cargo.toml and the files around it into the list of crate roots that
 * Crate::load reads. read_tables goes through the text once, line by line, and collects raw
 * fields; read_manifest then fills the gaps from defaults and from the directory layout. The
 * scanning helpers take a line and a position and move the position past what they accept, so
 * their calls must follow the order of the text. join_path and parent_path work on text alone,
 * while is_file and is_directory ask the disk.
 */
#include "tools/velmor-routes/manifest.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace velmor::routes_tool {
namespace {

// The tables of the manifest that name targets.
enum class Section : unsigned char { Other, Package, Lib, Bin };

// An unset field means that no readable string was given for the key. Only then does read_manifest
// use a default; an empty string counts as given.
struct TargetFields {
  std::optional<std::string> name;
  std::optional<std::string> path;
};

struct ManifestRead {
  bool has_package = false;
  std::optional<std::string> package_name;
  bool autobins = true;
  bool has_lib = false;
  TargetFields lib;
  std::vector<TargetFields> bins;
};

// The dot is not among them: in `name.workspace = true` the key read is `name`, no `=` follows it,
// and read_tables passes the line over.
bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void skip_spaces(std::string_view line, size_t& i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
}

// A basic ("..") or literal ('..') string starting at `i`, on one line.
std::optional<std::string> read_string(std::string_view line, size_t& i) {
  if (i >= line.size() || (line[i] != '"' && line[i] != '\'')) return std::nullopt;
  const char quote = line[i++];
  std::string out;
  while (i < line.size() && line[i] != quote) {
    char c = line[i++];
    // Only basic strings have escapes; in a literal string the backslash stays. The character
    // after a backslash is consumed here, so an escaped quote does not end the loop.
    if (quote == '"' && c == '\\' && i < line.size()) {
      c = line[i++];
      switch (c) {
        case 'n':
          out += '\n';
          continue;
        case 't':
          out += '\t';
          continue;
        case 'r':
          out += '\r';
          continue;
        default:
          break;  // \" \\ and the rest stand for themselves here
      }
    }
    out += c;
  }
  // The line ended before the closing quote, so there is no value.
  if (i >= line.size()) return std::nullopt;
  ++i;
  return out;
}

std::optional<std::string> read_key(std::string_view line, size_t& i) {
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) return read_string(line, i);
  const size_t start = i;
  while (i < line.size() && is_bare_key_char(line[i])) ++i;
  if (i == start) return std::nullopt;
  return std::string(line.substr(start, i - start));
}

// How much the brackets outside strings open (or close) on the line.
int bracket_balance(std::string_view line) {
  int depth = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '#') break;
    if (c == '"' || c == '\'') {
      // Brackets in strings do not count. j stops after the closing quote and the loop adds one,
      // hence j - 1: in `["a]",` the string spans 1 to 4, j is 5, i becomes 4, and the balance is
      // 1.
      size_t j = i;
      if (!read_string(line, j)) break;
      i = j - 1;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return depth;
}

ManifestRead read_tables(std::string_view text) {
  ManifestRead read;
  Section table = Section::Other;
  std::string_view open_multiline;  // the quotes of a multi-line string being stepped over
  int open_brackets = 0;            // of a multi-line array or inline table
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!open_multiline.empty()) {
      if (line.find(open_multiline) != std::string_view::npos) open_multiline = {};
      continue;
    }
    if (open_brackets > 0) {
      // After `features = [` the count is 1, a line `"a",` leaves it there, and `]` brings it to
      // 0, so the next line is read as usual.
      open_brackets += bracket_balance(line);
      continue;
    }
    size_t i = 0;
    skip_spaces(line, i);
    if (i >= line.size() || line[i] == '#') continue;
    if (line[i] == '[') {
      const bool array = line.substr(i).starts_with("[[");
      size_t k = i + (array ? 2 : 1);
      skip_spaces(line, k);
      const std::optional<std::string> name = read_key(line, k);
      skip_spaces(line, k);
      const bool plain = name && line.substr(k).starts_with(array ? "]]" : "]");
      // Each header first drops the table before it, so that a `name` under `[package.metadata]`
      // is not taken for the package's: there read_key stops at the dot, no `]` follows, and
      // `plain` is false.
      table = Section::Other;
      if (plain && !array && *name == "package") {
        table = Section::Package;
        read.has_package = true;
      } else if (plain && !array && *name == "lib") {
        table = Section::Lib;
        read.has_lib = true;
      } else if (plain && array && *name == "bin") {
        table = Section::Bin;
        // Section::Bin is set only together with a new entry, which keeps bins.back() valid below.
        read.bins.emplace_back();
      }
      continue;
    }
    const std::optional<std::string> key = read_key(line, i);
    skip_spaces(line, i);
    if (!key || i >= line.size() || line[i] != '=') continue;
    ++i;
    skip_spaces(line, i);
    const std::string_view rest = line.substr(i);
    // This test must come before read_string, which would take the first two of the three quotes
    // for an empty string.
    if (rest.starts_with("\"\"\"") || rest.starts_with("'''")) {
      const std::string_view quotes = rest.substr(0, 3);
      if (rest.substr(3).find(quotes) == std::string_view::npos) open_multiline = quotes;
      continue;
    }
    if (rest.starts_with("[") || rest.starts_with("{")) {
      open_brackets = bracket_balance(rest);
      continue;
    }
    std::optional<std::string> value = read_string(line, i);
    switch (table) {
      case Section::Package:
        if (*key == "name" && value) read.package_name = value;
        // A boolean has no quotes, so `value` is unset for it and the raw text decides.
        if (*key == "autobins") read.autobins = !rest.starts_with("false");
        break;
      case Section::Lib:
        if (*key == "name" && value) read.lib.name = value;
        if (*key == "path" && value) read.lib.path = value;
        break;
      case Section::Bin:
        if (*key == "name" && value) read.bins.back().name = value;
        if (*key == "path" && value) read.bins.back().path = value;
        break;
      case Section::Other:
        break;
    }
  }
  return read;
}

std::string crate_name(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The names in `dir` (sorted), or none when it cannot be listed.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(dir.c_str());
  if (!handle) return names;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(handle);
  // readdir promises no order. Sorted, `foo` comes before `foo.rs`, so when both give a binary
  // `foo`, read_manifest keeps the directory's.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool is_file(const std::string& path) {
  // stat follows links, so a link to a regular file counts; a failed stat counts as no file.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string join_path(const std::string& dir, const std::string& path) {
  if (path.starts_with('/') || dir.empty() || dir == ".") return path;
  // Repeats for `././b`. A `..` is kept as written.
  if (path.starts_with("./")) return join_path(dir, path.substr(2));
  return dir.ends_with('/') ? dir + path : dir + "/" + path;
}

std::string parent_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool read_manifest(const std::string& dir, const std::string& manifest, Manifest& out, std::string& error) {
  const std::string manifest_path = join_path(dir, "Cargo.toml");
  const ManifestRead read = read_tables(manifest);
  if (!read.has_package || !read.package_name) {
    error = manifest_path + " has no [package] with a name (a workspace's manifest? give the directory of a member)";
    return false;
  }
  const std::string package = *read.package_name;

  // The library: [lib]'s path, or src/lib.rs.
  const std::string lib_root = join_path(dir, read.lib.path.value_or("src/lib.rs"));
  // A path given in [lib] is taken without a look at the disk, and a missing file is then reported
  // by Crate::load. Only the default path has to exist, since a package may have no library.
  if (read.lib.path || is_file(lib_root))
    out.targets.push_back(Target{Target::Kind::Lib, crate_name(read.lib.name.value_or(package)), lib_root});

  // The binaries: each [[bin]], where its path or its name puts it, then
  // what cargo finds by the layout (unless autobins is off): src/main.rs,
  // src/bin/NAME.rs and src/bin/NAME/main.rs, when no [[bin]] has their
  // name or path.
  std::vector<Target> bins;
  // Names are compared as crate names, the form `bins` holds: `my-tool` meets `my_tool`. Roots are
  // compared as text. The list is captured by reference and grows between calls, so the first of
  // two matching entries stays.
  auto declared = [&](const std::string& name, const std::string& root) {
    for (const Target& bin : bins)
      if (bin.name == crate_name(name) || bin.root == root) return true;
    return false;
  };
  for (const TargetFields& bin : read.bins) {
    const std::string name = bin.name.value_or(package);
    std::string root;
    if (bin.path) {
      root = join_path(dir, *bin.path);
    } else if (is_file(join_path(dir, "src/bin/" + name + ".rs"))) {
      root = join_path(dir, "src/bin/" + name + ".rs");
    } else if (is_file(join_path(dir, "src/bin/" + name + "/main.rs"))) {
      root = join_path(dir, "src/bin/" + name + "/main.rs");
    } else {
      root = join_path(dir, "src/main.rs");
    }
    if (!declared(name, root)) bins.push_back(Target{Target::Kind::Bin, crate_name(name), root});
  }
  if (read.autobins) {
    const std::string main = join_path(dir, "src/main.rs");
    if (is_file(main) && !declared(package, main)) bins.push_back(Target{Target::Kind::Bin, crate_name(package), main});
    const std::string bin_dir = join_path(dir, "src/bin");
    for (const std::string& entry : entries(bin_dir)) {
      const std::string path = join_path(bin_dir, entry);
      std::string name;
      std::string root;
      if (entry.ends_with(".rs") && is_file(path)) {
        name = entry.substr(0, entry.size() - 3);
        root = path;
      } else if (is_file(join_path(path, "main.rs"))) {
        name = entry;
        root = join_path(path, "main.rs");
      } else {
        continue;
      }
      if (!declared(name, root)) bins.push_back(Target{Target::Kind::Bin, crate_name(name), root});
    }
  }
  // No two entries share a name by now, so the name alone gives a fixed order.
  std::sort(bins.begin(), bins.end(), [](const Target& a, const Target& b) { return a.name < b.name; });
  // The library has to stay in front: Crate::load skips a root it has already read, so a file
  // shared with a binary is read as the library's.
  out.targets.insert(out.targets.end(), bins.begin(), bins.end());
  // Targets are appended to `out`, so this test relies on the caller passing an empty Manifest.
  if (out.targets.empty()) {
    error = manifest_path + " declares no library or binary target (no src/lib.rs, src/main.rs or [[bin]])";
    return false;
  }
  return true;
}

}  // namespace velmor::routes_tool
