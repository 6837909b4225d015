// C ABI over the path-pattern compiler for the stand-in framework: compile a
// pattern, match a path, read the captures. Nothing here throws across the
// ABI: a malformed pattern comes back as an error text.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "router/src/resource.hpp"

namespace {

// Exposes ResourceDef and its matches to C callers as opaque pointers. One compiled pattern can be
// matched many times, and each successful match yields its own Match, read by index and freed
// separately. Names and values are copied into it, so it stays readable after the path buffer or
// the pattern is gone.
struct Match {
  std::vector<std::pair<std::string, std::string>> captures;
};

// Uses malloc because velmor_web_free releases the text with free. The length leaves out the
// closing NUL: "abc" takes four bytes and reports 3.
void set_error(std::string_view message, char** error, size_t* error_len) noexcept {
  *error = static_cast<char*>(std::malloc(message.size() + 1));
  // The caller then gets a null pattern with a null error text.
  if (*error == nullptr) {
    *error_len = 0;
    return;
  }
  std::memcpy(*error, message.data(), message.size());
  (*error)[message.size()] = '\0';
  *error_len = message.size();
}

}  // namespace

extern "C" {

void* velmor_web_pattern_compile(const char* pattern, size_t len, char** error, size_t* error_len) noexcept {
  *error = nullptr;
  *error_len = 0;
  try {
    auto compiled = velmor::router::ResourceDef::new_(std::string(pattern, len));
    if (compiled.ok()) return new velmor::router::ResourceDef(std::move(compiled).value());
    set_error(compiled.error().message, error, error_len);
  } catch (const std::exception& e) {
    set_error(std::string("internal error: ") + e.what(), error, error_len);
  } catch (...) {
    set_error("internal error: unknown exception", error, error_len);
  }
  return nullptr;
}

void velmor_web_pattern_free(void* pattern) noexcept { delete static_cast<velmor::router::ResourceDef*>(pattern); }

// Null covers both a path that does not match and an exception caught here.
void* velmor_web_pattern_match(const void* pattern, const char* path, size_t len) noexcept {
  try {
    const auto* def = static_cast<const velmor::router::ResourceDef*>(pattern);
    auto found = def->match_path(std::string_view(path, len));
    if (!found) return nullptr;
    auto* m = new Match;
    for (const auto& [name, value] : found->captures) m->captures.emplace_back(name, value);
    return m;
  } catch (...) {
    return nullptr;
  }
}

size_t velmor_web_match_count(const void* m) noexcept { return static_cast<const Match*>(m)->captures.size(); }

// Returns 0 on success, or 1 with the outputs untouched when index is out of range, as index 2 is
// for two captures. The pointers belong to the Match and end with it.
int velmor_web_match_capture(const void* m, size_t index, const char** name, size_t* name_len, const char** value,
                             size_t* value_len) noexcept {
  const auto& captures = static_cast<const Match*>(m)->captures;
  if (index >= captures.size()) return 1;
  *name = captures[index].first.data();
  *name_len = captures[index].first.size();
  *value = captures[index].second.data();
  *value_len = captures[index].second.size();
  return 0;
}

void velmor_web_match_free(void* m) noexcept { delete static_cast<Match*>(m); }

// For error texts only: patterns and matches come from new and have their own free functions.
void velmor_web_free(char* ptr) noexcept { std::free(ptr); }

}  // extern "C"
