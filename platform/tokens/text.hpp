// Text: the characters of a token (an identifier's name, a punct character,
// a literal as written).
//
// Tokens are copied often (from templates into every expansion, from the
// item into the output), and nearly all their texts are short, so a text of
// up to kInline bytes lives in the object itself and copies with a few
// moves, without a call. A longer one is on the heap and copied with it, as
// a std::string would. A Text is immutable but for assignment; it reads as
// a std::string_view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/check.hpp"
#include "platform/base/compiler.hpp"

namespace velmor::tokens {

class Text {
 public:
  static constexpr size_t kInline = 20;

  Text() noexcept : inline_{}, size_(0) {}
  Text(std::string_view s) { init(s.data(), s.size()); }  // NOLINT: reads as its characters
  VELMOR_INLINE Text(const Text& other) {
    if (other.size_ <= kInline) {
      size_ = other.size_;
      std::memcpy(inline_, other.inline_, kInline);
    } else {
      init(other.heap_, other.size_);
    }
  }
  VELMOR_INLINE Text(Text&& other) noexcept : size_(other.size_) {
    std::memcpy(inline_, other.inline_, kInline);  // the characters, or the heap pointer and spare bytes
    other.size_ = 0;
  }
  Text& operator=(const Text& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      release();
      size_ = other.size_;
      std::memcpy(inline_, other.inline_, kInline);
      other.size_ = 0;
    }
    return *this;
  }
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  VELMOR_INLINE ~Text() { release(); }

  void assign(std::string_view s);
  // `count` copies of `c`.
  void assign(size_t count, char c) {
    if (size_ > kInline || count > kInline) return assign(std::string(count, c));
    size_ = static_cast<uint32_t>(count);
    std::memset(inline_, c, count);
  }

  VELMOR_INLINE size_t size() const { return size_; }
  VELMOR_INLINE bool empty() const { return size_ == 0; }
  VELMOR_INLINE const char* data() const { return size_ <= kInline ? inline_ : heap_; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }
  VELMOR_INLINE char operator[](size_t i) const {
    VELMOR_DCHECK(i < size_);
    return data()[i];
  }
  char front() const {
    VELMOR_DCHECK(size_ > 0);
    return data()[0];
  }
  char back() const {
    VELMOR_DCHECK(size_ > 0);
    return data()[size_ - 1];
  }

  VELMOR_INLINE std::string_view view() const { return std::string_view(data(), size_); }
  VELMOR_INLINE operator std::string_view() const { return view(); }  // NOLINT: reads as its characters
  std::string str() const { return std::string(data(), size_); }
  std::string_view substr(size_t pos, size_t count = std::string_view::npos) const { return view().substr(pos, count); }
  size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }

  // Most comparisons are with a keyword or a punct character and fail on the
  // size, which is compared in line; the characters are compared out of
  // line, in a call rather than the dozen instructions of the compare at
  // each of the parser's hundreds of comparisons (g++ compiles them into
  // code that is most of what the parser's keyword tests cost it).
  VELMOR_INLINE friend bool operator==(const Text& a, std::string_view b) {
    return a.size_ == b.size() && a.same_chars(b.data());
  }
  // With a literal (`t.text == "self"`) without a string_view in between:
  // an unoptimised build gives every such temporary a stack slot of its own,
  // and the parser's frames are its nesting limit.
  VELMOR_INLINE friend bool operator==(const Text& a, const char* b) {
    return a.size_ == std::strlen(b) && a.same_chars(b);
  }
  friend bool operator==(const Text& a, const Text& b) { return a == b.view(); }
  // Whether the text is the NUL-terminated `s`: one pass over the shorter,
  // no strlen first.
  bool is(const char* s) const;
  friend std::string operator+(std::string_view a, const Text& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b.view());
    return out;
  }
  friend std::string operator+(const Text& a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a.view());
    out.append(b);
    return out;
  }

 private:
  void init(const char* s, size_t size);
  // Whether the text's characters are the first size() characters of `s`.
  bool same_chars(const char* s) const;
  VELMOR_INLINE void release() {
    if (size_ > kInline) release_heap();
  }
  void release_heap();

  union {
    char inline_[kInline];
    char* heap_;
  };
  uint32_t size_;
};

}  // namespace velmor::tokens
