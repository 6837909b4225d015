/*
 * Renders the route table as aligned text or as JSON and returns it as a string that ends in a
 * newline. Both forms start from the same sorted list of pointers into the table, so they agree on
 * the order of routes, and both find a route's handler by its index, which must be within
 * table.handlers. The text form gathers all its cells before writing, because a column's width is
 * known only after the last row.
 */
#include "tools/velmor-routes/output.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "codegen/src/route/method.hpp"
#include "platform/base/escape.hpp"
#include "platform/base/utf8.hpp"

namespace velmor::routes_tool {
namespace {

using codegen::route::MethodType;

// The nine methods in their order (GET first), then custom ones by name.
std::pair<size_t, std::string> method_key(const Resource& r) {
  // A route is placed by its first method. With nine variants GET has key 0, a custom method 9 and
  // a route without methods 10, so the latter comes last on its path.
  if (r.methods.empty()) return {MethodType::count + 1, {}};
  const std::string& first = r.methods.front();
  for (uint8_t v = 0; v < MethodType::count; ++v)
    if (MethodType(static_cast<MethodType::Variant>(v)).method_name() == first) return {v, first};
  return {MethodType::count, first};
}

std::vector<const Resource*> sorted(const Table& table) {
  std::vector<const Resource*> rows;
  for (const Resource& r : table.resources) rows.push_back(&r);
  std::stable_sort(rows.begin(), rows.end(), [](const Resource* a, const Resource* b) {
    // The tuples only refer to the keys, which are temporaries that live until the end of this
    // full expression, so the comparison has to stay in one statement.
    return std::forward_as_tuple(a->path, method_key(*a), a->at.file_order, a->at.line, a->at.column) <
           std::forward_as_tuple(b->path, method_key(*b), b->at.file_order, b->at.line, b->at.column);
  });
  return rows;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// Characters, not bytes: a column of names with accents stays aligned.
size_t width(const std::string& text) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: `é` is two bytes and adds
  // 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// `text` with control characters as escapes, so that a row stays one line.
std::string one_line(const std::string& text) {
  std::string out;
  // As unsigned values, bytes from 0x80 up fail the `< 0x20` test below; as negative chars they
  // would pass it, and accented letters would be escaped.
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string note_of(const Table& table, const Resource& r) {
  // The error goes first, so a route that is also unregistered shows only its error; table_json
  // gives both.
  if (!r.error.empty()) return "error: " + r.error;
  if (!table.handlers[r.handler].registered) return "not registered";
  return {};
}

// A JSON string: quotes, backslashes and control characters escaped, and
// every byte that is not part of well-formed UTF-8 written as U+FFFD.
void json_string(std::string& out, const std::string& text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    char32_t code;
    const size_t length = utf8::decode(text, i, code);
    if (length == 0) {
      out += "\\ufffd";
      // Moves on by a single byte, so two stray bytes give two replacement characters and a valid
      // character after them is still read.
      ++i;
      continue;
    }
    if (!append_common_escape(out, code)) {
      if (code < 0x20 || code == 0x7f) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
        out += escape;
      } else {
        out.append(text, i, length);
      }
    }
    i += length;
  }
  out += '"';
}

void json_strings(std::string& out, const std::vector<std::string>& values) {
  out += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    json_string(out, values[i]);
  }
  out += ']';
}

}  // namespace

std::string table_text(const Table& table) {
  const std::vector<const Resource*> rows = sorted(table);
  if (rows.empty()) return "no routes\n";
  // The optional columns are settled over all rows before a line is built: every line needs the
  // same cells in the same order as the head, since `widths` is sized by the head and indexed by
  // column.
  bool guards = false;
  bool wraps = false;
  bool notes = false;
  for (const Resource* r : rows) {
    guards = guards || !r->guards.empty();
    wraps = wraps || !r->wraps.empty();
    notes = notes || !note_of(table, *r).empty();
  }
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> head = {"METHOD", "PATH", "NAME", "HANDLER"};
  if (guards) head.push_back("GUARD");
  head.push_back("LOCATION");
  if (notes) head.push_back("NOTE");
  if (wraps) head.push_back("WRAP");
  cells.push_back(head);
  const auto cell = [](std::string text) { return text.empty() ? std::string("-") : one_line(text); };
  for (const Resource* r : rows) {
    std::vector<std::string> line = {cell(joined(r->methods, ",")), cell(r->path), cell(r->name),
                                     cell(table.handlers[r->handler].path)};
    if (guards) line.push_back(cell(joined(r->guards, ", ")));
    line.push_back(r->at.text());
    if (notes) line.push_back(cell(note_of(table, *r)));
    if (wraps) line.push_back(cell(joined(r->wraps, ", ")));
    cells.push_back(std::move(line));
  }
  std::vector<size_t> widths(head.size(), 0);
  for (const auto& line : cells)
    for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], width(line[c]));
  std::string out;
  for (const auto& line : cells) {
    for (size_t c = 0; c < line.size(); ++c) {
      out += line[c];
      // Two spaces part the columns: where METHOD is the widest cell, GET is followed by 6 - 3 + 2
      // = 5. The last cell gets no padding, so it adds no spaces at the line's end.
      if (c + 1 < line.size()) out.append(widths[c] - width(line[c]) + 2, ' ');
    }
    out += '\n';
  }
  return out;
}

std::string table_json(const Table& table) {
  const std::vector<const Resource*> rows = sorted(table);
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Resource& r = *rows[i];
    const Handler& handler = table.handlers[r.handler];
    out += i == 0 ? "\n  {" : ",\n  {";
    out += "\"methods\": ";
    json_strings(out, r.methods);
    out += ", \"path\": ";
    json_string(out, r.path);
    out += ", \"name\": ";
    json_string(out, r.name);
    out += ", \"handler\": ";
    json_string(out, handler.path);
    out += ", \"guards\": ";
    json_strings(out, r.guards);
    out += ", \"wraps\": ";
    json_strings(out, r.wraps);
    out += ", \"file\": ";
    json_string(out, r.at.file);
    out += ", \"line\": " + std::to_string(r.at.line);
    out += ", \"column\": " + std::to_string(r.at.column);
    out += ", \"registered\": ";
    out += handler.registered ? "true" : "false";
    out += ", \"registered_by\": ";
    out += !handler.registered ? "null" : handler.registered_by_path ? "\"path\"" : "\"name\"";
    // Unlike the other keys, `error` is left out when there is none, so a consumer has to test for
    // its presence.
    if (!r.error.empty()) {
      out += ", \"error\": ";
      json_string(out, r.error);
    }
    out += '}';
  }
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace velmor::routes_tool
