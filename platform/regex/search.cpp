// Searching with a compiled Regex: the Pike VM's slots turned into the
// groups' ranges. Only the router's matching at run time needs this; the
// macros compile patterns but never search with them.
#include "platform/regex/pike.hpp"
#include "platform/regex/regex.hpp"

namespace velmor::regex {

Opt<Captures> Regex::captures(std::string_view text) const {
  if (!program_) return none;
  Opt<Vec<size_t>> slots = pike_search(*program_, text);
  if (!slots) return none;
  Captures out;
  out.groups.resize(groups_.size());
  for (size_t g = 0; g < groups_.size(); ++g) {
    size_t begin = 2 * g < slots->size() ? (*slots)[2 * g] : kNoPosition;
    size_t end = 2 * g + 1 < slots->size() ? (*slots)[2 * g + 1] : kNoPosition;
    if (begin != kNoPosition && end != kNoPosition) out.groups[g] = Captures::Range{begin, end};
  }
  return out;
}

bool Regex::is_match(std::string_view text) const { return captures(text).has_value(); }

}  // namespace velmor::regex
