/*
 * Finds routes that can never be reached, given a table of handlers with their resources and the
 * groups that register them. Each group is walked in registration order, and a resource is
 * compared with those registered before it: first for the same pattern, then for an earlier
 * pattern that takes its sample paths. A second pass compares registrations across groups, and a
 * last one reports handlers that were never registered. The passes share the compiled patterns,
 * the set of resources already reported and one budget of pattern matches, so the group walk has
 * to finish before the cross-group pass reads its results.
 */
#include "tools/velmor-routes/check.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "router/src/resource.hpp"
#include "tools/velmor-routes/sample.hpp"

namespace velmor::routes_tool {
namespace {

std::string joined_methods(const Resource& r) {
  std::string out;
  for (const std::string& method : r.methods) out += (out.empty() ? "" : ",") + method;
  return out;
}

// One method in common is enough: GET,POST and POST,PUT meet through POST. A resource with no
// methods meets nothing.
bool methods_meet(const Resource& a, const Resource& b) {
  for (const std::string& x : a.methods)
    if (std::find(b.methods.begin(), b.methods.end(), x) != b.methods.end()) return true;
  return false;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// "GET /users/{id} (crate::users::show)"
std::string describe(const Table& table, const Resource& r) {
  return joined_methods(r) + " " + r.path + " (" + table.handlers[r.handler].path + ")";
}

// "GET /users/{id} (crate::users::show, src/main.rs:10:1)"
std::string describe_at(const Table& table, const Resource& r) {
  return joined_methods(r) + " " + r.path + " (" + table.handlers[r.handler].path + ", " + r.at.text() + ")";
}

// The resources registered before, by what a path must start with: the
// text before a compiled pattern's first segment, in a trie of bytes, and
// a plain pattern's whole text.
class Earlier {
 public:
  struct Entry {
    size_t resource;
    size_t order;  // of its registration in the group
  };

  // Plain patterns are looked up by equality with the whole path, so they need no place in the
  // trie.
  void add_plain(const std::string& path, Entry entry) { plain_[path].push_back(entry); }

  void add_compiled(const std::string& prefix, Entry entry) {
    uint32_t node = 0;
    for (unsigned char c : prefix) {
      // The new node's number is the current size of entries_, so the vector must grow exactly
      // when the edge is new; for an existing edge emplace changes nothing and yields the old
      // child. The key packs the parent above the byte: node 3 with 'a' (0x61) gives 0x361.
      auto [child, made] = edges_.emplace(uint64_t{node} << 8 | c, static_cast<uint32_t>(entries_.size()));
      if (made) entries_.emplace_back();
      node = child->second;
    }
    entries_[node].push_back(entry);
  }

  // Those that may take `path`, in the order of their registration.
  std::vector<Entry> candidates(const std::string& path) const {
    std::vector<Entry> found;
    auto plain = plain_.find(path);
    if (plain != plain_.end()) found = plain->second;
    uint32_t node = 0;
    // Collects at each node on the way down, since a pattern whose prefix is shorter than the path
    // may still take it. For `/users/7`, entries under the empty prefix, `/` and `/users/` are all
    // gathered. The end test comes after the collection so that a prefix equal to the whole path
    // counts too.
    for (size_t i = 0;; ++i) {
      found.insert(found.end(), entries_[node].begin(), entries_[node].end());
      if (i == path.size()) break;
      auto edge = edges_.find(uint64_t{node} << 8 | static_cast<unsigned char>(path[i]));
      if (edge == edges_.end()) break;
      node = edge->second;
    }
    // Plain and trie entries arrive mixed; sorting makes the caller name the earliest registration
    // that shadows a route. Orders are unique within a group, so no ties arise.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return found;
  }

 private:
  std::unordered_map<std::string, std::vector<Entry>> plain_;
  std::unordered_map<uint64_t, uint32_t> edges_;
  // A node's number is its index here. The root must exist from the start, because a lookup reads
  // it even when nothing was added.
  std::vector<std::vector<Entry>> entries_ = std::vector<std::vector<Entry>>(1);  // node 0: the empty prefix
};

class Checker {
 public:
  // The slots are allocated once and the vector is never resized, so pointers returned by def()
  // stay valid while other patterns are compiled.
  explicit Checker(const Table& table) : table_(table), defs_(table.resources.size()) {}

  // Call it once per Checker: the findings are moved out at the end, and the budget and the
  // reported set are not reset.
  Findings run(const std::vector<Group>& groups) {
    for (size_t g = 0; g < groups.size(); ++g) group(g, groups[g]);
    across_groups();
    for (const Handler& handler : table_.handlers) {
      if (handler.registered || handler.failed) continue;
      std::string methods_and_paths;
      for (size_t r : handler.resources) {
        const Resource& resource = table_.resources[r];
        if (!methods_and_paths.empty()) methods_and_paths += ", ";
        methods_and_paths += joined_methods(resource) + " " + resource.path;
      }
      say(handler.at, "handler " + handler.path + " (" + methods_and_paths +
                          ") is never registered: no `.service(..)` call names it");
    }
    // Orders findings by source position; the stable sort keeps those at one location in the order
    // they were made.
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      if (a.at.file_order != b.at.file_order) return a.at.file_order < b.at.file_order;
      if (a.at.line != b.at.line) return a.at.line < b.at.line;
      return a.at.column < b.at.column;
    });
    Findings out{std::move(findings_), {}};
    if (matches_left_ == 0)
      out.incomplete = "shadowing is checked for the earlier routes only: the patterns begin alike so often that " +
                       std::to_string(max_pattern_matches) + " matches of a path against a pattern were not enough";
    return out;
  }

 private:
  struct Registered {
    size_t resource;
    size_t group;
  };

  void say(const Location& at, std::string message) { findings_.push_back(Finding{at, std::move(message)}); }

  // The compiled pattern of a resource (nullptr when it does not compile,
  // which the macro would have said).
  const router::ResourceDef* def(size_t resource) {
    std::optional<router::ResourceDef>& slot = defs_[resource];
    if (!slot && !failed_defs_.count(resource)) {
      auto compiled = router::ResourceDef::new_(table_.resources[resource].path);
      if (compiled.ok()) {
        slot = std::move(compiled).value();
      } else {
        failed_defs_.insert(resource);
      }
    }
    return slot ? &*slot : nullptr;
  }

  void group(size_t index, const Group& group) {
    Earlier earlier;
    std::unordered_map<std::string, std::vector<Earlier::Entry>> same_pattern;
    size_t order = 0;
    for (const Registration& registration : group.registrations) {
      const Handler& handler = table_.handlers[registration.handler];
      if (handler.failed) continue;
      for (size_t r : handler.resources) {
        const Resource& b = table_.resources[r];
        const router::ResourceDef* b_def = def(r);
        if (!b_def) continue;
        // The check runs before the resource is added, so it sees only earlier registrations. A
        // resource reported once is not checked again, but it is still recorded below and can
        // shadow later ones.
        if (!reported_.count(r)) check(r, b, *b_def, earlier, same_pattern[b.path], registration);
        const Earlier::Entry entry{r, order++};
        same_pattern[b.path].push_back(entry);
        registered_.push_back(Registered{r, index});
        // A guarded route may decline a request, so it cannot shadow others and stays out of
        // `earlier`. It remains in same_pattern, where a second registration of the same resource
        // is still detected.
        if (!b.guards.empty()) continue;
        if (b_def->pattern_type.kind == router::PatternType::Kind::Plain) {
          earlier.add_plain(b.path, entry);
        } else {
          // For `/users/{id}` the prefix is `/users/`. A pattern that opens with a parameter gets
          // the empty prefix and becomes a candidate for every path.
          const std::string prefix = !b_def->segments.empty() &&
                                             b_def->segments[0].kind == router::PatternSegment::Kind::Text
                                         ? b_def->segments[0].text
                                         : std::string();
          earlier.add_compiled(prefix, entry);
        }
      }
    }
  }

  void check(size_t r, const Resource& b, const router::ResourceDef& b_def, const Earlier& earlier,
             const std::vector<Earlier::Entry>& same, const Registration& registration) {
    // The same pattern and method after one that takes them all.
    for (const Earlier::Entry& entry : same) {
      const Resource& a = table_.resources[entry.resource];
      if (entry.resource == r) {
        say(b.at, "route " + describe(table_, b) + " is registered twice in one chain, the second time at " +
                      registration.at.text() + ": that registration is never reached");
        reported_.insert(r);
        return;
      }
      if (a.guards.empty() && methods_meet(a, b)) {
        say(b.at, "duplicate route: " + describe(table_, b) + " has the method and the pattern of " +
                      describe_at(table_, a) + ", registered before it: it is never reached");
        reported_.insert(r);
        return;
      }
    }
    // A pattern registered before that takes B's paths.
    bool found = false;
    const std::string first = first_sample_path(b_def, found);
    if (!found) return;
    // Filled only once an earlier pattern has taken the first sample, which spares most of the
    // work for routes that nothing overlaps.
    std::optional<std::vector<std::string>> all;
    for (const Earlier::Entry& entry : earlier.candidates(first)) {
      const Resource& a = table_.resources[entry.resource];
      if (!methods_meet(a, b)) continue;
      // The budget is shared by all groups. Once it is spent, shadowing checks stop, while the
      // same-pattern checks above go on because they cost no matches.
      if (matches_left_ == 0) return;
      --matches_left_;
      const router::ResourceDef* a_def = def(entry.resource);
      if (!a_def || !a_def->match_path(first)) continue;
      bool takes_all = true;
      // A plain pattern has a single path, already matched above. A compiled one counts as
      // shadowed only if the earlier pattern takes every sample, so one sample that gets through
      // clears this candidate and the next is tried.
      if (b_def.pattern_type.kind == router::PatternType::Kind::Compiled) {
        if (!all) all = sample_paths(b_def);
        for (const std::string& path : *all) takes_all = takes_all && a_def->match_path(path).has_value();
      }
      if (!takes_all) continue;
      const bool plain = b_def.pattern_type.kind == router::PatternType::Kind::Plain;
      say(b.at, "shadowed route: " + describe(table_, b) + " is never reached: " + describe_at(table_, a) +
                    ", registered before it, takes " + (plain ? "its path " : "its paths, such as ") + quoted(first));
      reported_.insert(r);
      return;
    }
  }

  // The same method and pattern in two groups, from two handlers, neither
  // with a guard: one of them is never reached. Which one depends on the
  // order of the groups, which is not known; the finding goes to the one
  // whose attribute comes later.
  void across_groups() {
    // Sorting by attribute position means that whatever is in `earlier` below comes before the
    // current resource, which puts the finding on the later one.
    std::stable_sort(registered_.begin(), registered_.end(), [this](const Registered& x, const Registered& y) {
      const Location& a = table_.resources[x.resource].at;
      const Location& b = table_.resources[y.resource].at;
      return std::tie(a.file_order, a.line, a.column) < std::tie(b.file_order, b.line, b.column);
    });
    std::unordered_map<std::string, std::vector<Registered>> by_pattern;
    for (const Registered& registered : registered_) {
      const Resource& b = table_.resources[registered.resource];
      if (!b.guards.empty()) continue;
      std::vector<Registered>& earlier = by_pattern[b.path];
      if (!reported_.count(registered.resource)) {
        for (const Registered& other : earlier) {
          const Resource& a = table_.resources[other.resource];
          // Pairs within one group were already compared by check(), where the registration order
          // is known.
          if (other.group == registered.group || a.handler == b.handler || !methods_meet(a, b)) continue;
          say(b.at, "duplicate route: " + describe(table_, b) + " has the method and the pattern of " +
                        describe_at(table_, a) + ", registered elsewhere: one of them is never reached");
          reported_.insert(registered.resource);
          break;
        }
      }
      // One registration of each handler stands for its others: only
      // another handler's can be a duplicate.
      bool known = false;
      for (const Registered& other : earlier) known = known || table_.resources[other.resource].handler == b.handler;
      if (!known) earlier.push_back(registered);
    }
  }

  const Table& table_;
  std::vector<std::optional<router::ResourceDef>> defs_;
  std::set<size_t> failed_defs_;
  // Resources that already have a route finding; it keeps one resource registered in several
  // groups from being reported repeatedly.
  std::set<size_t> reported_;
  std::vector<Registered> registered_;
  std::vector<Finding> findings_;
  size_t matches_left_ = max_pattern_matches;
};

}  // namespace

Findings check_routes(const Table& table, const std::vector<Group>& groups) { return Checker(table).run(groups); }

}  // namespace velmor::routes_tool
