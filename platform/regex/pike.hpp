// The matcher: a Pike VM over the program of compile.hpp.
//
// Runs all threads in lock step over the text, so the time is linear in the
// length of the text (times the size of the program). Threads are kept in
// priority order, which gives leftmost-first matches as Rust's crate finds
// them, with the capture positions of the preferred thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/base/opt.hpp"
#include "platform/base/vec.hpp"
#include "platform/regex/compile.hpp"

namespace velmor::regex {

// Slot 2k and 2k+1 are the start and end of group k, or kNoPosition.
inline constexpr size_t kNoPosition = static_cast<size_t>(-1);

// Searches `text` for the leftmost-first match; returns its slots.
Opt<Vec<size_t>> pike_search(const Program& program, std::string_view text);

// Whether `look` holds at byte position `at` of `text`.
bool look_holds(Look look, std::string_view text, size_t at);

}  // namespace velmor::regex
