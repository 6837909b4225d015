#include "router/src/resource.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/log.hpp"

namespace velmor::router {
namespace {

using Kind = PatternSegment::Kind;

PatternSegment text(std::string value) { return {Kind::Text, std::move(value)}; }
PatternSegment param(std::string name) { return {Kind::Param, std::move(name)}; }

// Renders segments for failure messages: text("/") followed by param("id") gives ` text"/"
// param"id"`.
std::string describe(const velmor::Vec<PatternSegment>& segments) {
  std::string out;
  for (const PatternSegment& segment : segments) {
    out += segment.kind == Kind::Text ? " text\"" : " param\"";
    out += segment.text + "\"";
  }
  return out;
}

// Counts the compiler's warnings while installed.
class WarningCounter : public log::Subscriber {
 public:
  // The replaced subscriber is kept and put back by the destructor, so counters have to be
  // destroyed in the reverse order of their creation, which local variables guarantee.
  WarningCounter() { previous_ = log::set_subscriber(this); }
  ~WarningCounter() override { log::set_subscriber(previous_); }
  // Every event counts, whatever its level or target, so an unrelated log line during a compile
  // would also upset the expected number. Target and message are kept as strings so that they can
  // be read after the call.
  void event(const log::Event& event) override {
    ++count;
    last_level = event.level;
    last_target = event.target;
    last_message = event.message;
  }
  int count = 0;
  log::Level last_level = log::Level::Trace;
  std::string last_target;
  std::string last_message;

 private:
  log::Subscriber* previous_ = nullptr;
};

constexpr std::string_view tail_warning =
    "Tail segments must have names. Consider `.../{tail}*`. This may become a panic in the future.";

struct Case {
  std::string pattern;
  // Accepted: plain (expression empty) or compiled.
  velmor::Vec<PatternSegment> segments;
  std::string expression;
  std::vector<std::string> names;
  // Refused: the message.
  std::string refused;
  bool warns = false;
};

Case plain(std::string pattern) {
  Case c{pattern, {text(pattern)}, "", {}, "", false};
  return c;
}
Case compiled(std::string pattern, velmor::Vec<PatternSegment> segments, std::string expression,
              std::vector<std::string> names, bool warns = false) {
  return {std::move(pattern), std::move(segments), std::move(expression), std::move(names), "", warns};
}
Case refused(std::string pattern, std::string message, bool warns = false) {
  return {std::move(pattern), {}, "", {}, std::move(message), warns};
}

// "/{p1}/{p2}/.../{pN}" and its expression.
std::string many_segments(int count) {
  std::string pattern;
  for (int i = 1; i <= count; ++i) pattern += "/{p" + std::to_string(i) + "}";
  return pattern;
}
// Builds the expectation in step with many_segments. For a count of 2 the expression is
// "((?s-m)^/(?P<p1>[^/]+)/(?P<p2>[^/]+))$", with four segments and the names p1 and p2.
Case many_segments_case(int count) {
  Case c{many_segments(count), {}, "((?s-m)^", {}, "", false};
  for (int i = 1; i <= count; ++i) {
    std::string name = "p" + std::to_string(i);
    c.segments.push_back(text("/"));
    c.segments.push_back(param(name));
    c.expression += "/(?P<" + name + ">[^/]+)";
    c.names.push_back(name);
  }
  c.expression += ")$";
  return c;
}

// Static text of `bytes` bytes (of `unit` repeated, as often as fits).
std::string text_of(size_t bytes, std::string_view unit = "a") {
  std::string text;
  text.reserve(bytes);
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}
// Static text this long takes all of the engine's size limit, whatever
// stands beside it.
constexpr size_t past_limit = regex::kDefaultSizeLimit / regex::kInstSize;
const std::string size_limit_message = "Compiled regex exceeds size limit of 10485760 bytes.";

std::vector<Case> cases() {
  const std::string long_text = "/" + text_of(past_limit) + "/{id}";
  std::vector<Case> all = {
      // Plain patterns: exactly as written, no expression.
      plain(""),
      plain("/about"),
      plain("/a}b"),
      plain("/a*b"),
      plain("/café/日本"),
      // Variable segments.
      compiled("users/{id}", {text("users/"), param("id")}, "((?s-m)^users/(?P<id>[^/]+))$", {"id"}),
      compiled("/users/{id}", {text("/users/"), param("id")}, "((?s-m)^/users/(?P<id>[^/]+))$", {"id"}),
      compiled("/a.b/{n:\\d+}/x", {text("/a.b/"), param("n"), text("/x")}, "((?s-m)^/a\\.b/(?P<n>\\d+)/x)$", {"n"}),
      compiled("{a}{b}", {text(""), param("a"), text(""), param("b")}, "((?s-m)^(?P<a>[^/]+)(?P<b>[^/]+))$",
               {"a", "b"}),
      compiled("/u/{user}/p/{post}/", {text("/u/"), param("user"), text("/p/"), param("post"), text("/")},
               "((?s-m)^/u/(?P<user>[^/]+)/p/(?P<post>[^/]+)/)$", {"user", "post"}),
      compiled("/+(x)[y]^$|\\#&-~?*./{id}}", {text("/+(x)[y]^$|\\#&-~?*./"), param("id"), text("}")},
               "((?s-m)^/\\+\\(x\\)\\[y\\]\\^\\$\\|\\\\\\#\\&\\-\\~\\?\\*\\./(?P<id>[^/]+)\\})$", {"id"}),
      compiled("/café/{id}", {text("/café/"), param("id")}, "((?s-m)^/café/(?P<id>[^/]+))$", {"id"}),
      // Custom bodies go to the engine unchanged; their braces count.
      compiled("/{n:\\d{2}}", {text("/"), param("n")}, "((?s-m)^/(?P<n>\\d{2}))$", {"n"}),
      compiled("/{id:}", {text("/"), param("id")}, "((?s-m)^/(?P<id>))$", {"id"}),
      compiled("/{t:a:b}", {text("/"), param("t")}, "((?s-m)^/(?P<t>a:b))$", {"t"}),
      compiled("/{x:(?P<inner>\\d+)-(\\d+)}", {text("/"), param("x")}, "((?s-m)^/(?P<x>(?P<inner>\\d+)-(\\d+)))$",
               {"x", "inner"}),
      compiled("/{a>b}", {text("/"), param("a>b")}, "((?s-m)^/(?P<a>b>[^/]+))$", {"a"}),
      compiled("/{a.b[0]}", {text("/"), param("a.b[0]")}, "((?s-m)^/(?P<a.b[0]>[^/]+))$", {"a.b[0]"}),
      // Tails.
      compiled("/files/{path}*", {text("/files/"), param("path")}, "((?s-m)^/files/(?P<path>.*))", {"path"}),
      compiled("{path}*", {text(""), param("path")}, "((?s-m)^(?P<path>.*))", {"path"}),
      compiled("/{id}*/x", {text("/"), param("id"), text("*/x")}, "((?s-m)^/(?P<id>[^/]+)\\*/x)$", {"id"}),
      compiled("/{id}**", {text("/"), param("id")}, "((?s-m)^/(?P<id>[^/]+))$", {"id"}, true),
      refused("/files/{path:.*}*", "custom regex is not supported for tail match"),
      refused("/files/{path:}*", "custom regex is not supported for tail match"),
      // Unnamed tails: warned about, trailing text left out.
      compiled("/files/*", {}, "((?s-m)^)$", {}, true),
      compiled("*", {}, "((?s-m)^)$", {}, true),
      compiled("/{id}/*", {text("/"), param("id")}, "((?s-m)^/(?P<id>[^/]+))$", {"id"}, true),
      compiled("/{a}/rest*", {text("/"), param("a")}, "((?s-m)^/(?P<a>[^/]+))$", {"a"}, true),
      // Malformed segments: the first one, quoted from its "{" on.
      refused("/{id", "pattern \"{id\" contains malformed dynamic segment"),
      refused("/{a}/{b", "pattern \"{b\" contains malformed dynamic segment"),
      refused("/{n:[{]}", "pattern \"{n:[{]}\" contains malformed dynamic segment"),
      refused("/{n:\\{}/x", "pattern \"{n:\\{}/x\" contains malformed dynamic segment"),
      refused("/{}/{x", "pattern \"{x\" contains malformed dynamic segment"),
      refused("{", "pattern \"{\" contains malformed dynamic segment"),
      refused("/{a/{b}*", "pattern \"{a/{b}*\" contains malformed dynamic segment"),
      // Names the engine refuses, reported with the whole pattern.
      refused("/{}", "Wrong path pattern: \"/{}\" empty capture group names are not allowed"),
      refused("{:\\d+}", "Wrong path pattern: \"{:\\d+}\" empty capture group names are not allowed"),
      refused("/{user-id}", "Wrong path pattern: \"/{user-id}\" invalid group name"),
      refused("/{1st}", "Wrong path pattern: \"/{1st}\" invalid group name"),
      refused("/{id}/{id}", "Wrong path pattern: \"/{id}/{id}\" duplicate capture group name"),
      refused("/{x:(?P<x>a)}", "Wrong path pattern: \"/{x:(?P<x>a)}\" duplicate capture group name"),
      refused("/{}/*", "Wrong path pattern: \"/{}/*\" empty capture group names are not allowed", true),
      // The limit: sixteen variable segments, a tail counting like any other.
      many_segments_case(16),
      refused(many_segments(17), "Only 16 dynamic segments are allowed, provided: 17"),
      refused(many_segments(16) + "/{rest}*", "Only 16 dynamic segments are allowed, provided: 17"),
      refused(many_segments(17) + "/*", "Only 16 dynamic segments are allowed, provided: 17", true),
      refused(many_segments(20) + "/{p1}", "Only 16 dynamic segments are allowed, provided: 21"),
      // Static text is compiled too, each byte a literal: past the engine's
      // size limit the pattern is refused with the engine's message.
      refused(long_text, "Wrong path pattern: \"" + long_text + "\" " + size_limit_message),
  };
  return all;
}

TEST(ResourceDef, PatternTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE("pattern `" + c.pattern + "`");
    WarningCounter warnings;
    auto built = ResourceDef::new_(c.pattern);
    if (!c.refused.empty()) {
      if (built.ok())
        ADD_FAILURE() << "accepted, expected: " << c.refused;
      else
        EXPECT_EQ(built.error().message, c.refused);
      EXPECT_EQ(warnings.count, c.warns ? 1 : 0);
      continue;
    }

    ASSERT_TRUE(built.ok()) << built.error().message;
    const ResourceDef& def = *built;
    EXPECT_EQ(def.patterns, c.pattern);
    EXPECT_EQ(def.segments, c.segments) << "got" << describe(def.segments);
    const PatternType& type = def.pattern_type;
    if (c.expression.empty()) {
      EXPECT_EQ(type.kind, PatternType::Kind::Plain);
      EXPECT_EQ(type.plain, c.pattern);
      EXPECT_FALSE(type.regex.has_value());
      EXPECT_TRUE(type.names.empty());
    } else {
      EXPECT_EQ(type.kind, PatternType::Kind::Compiled);
      ASSERT_TRUE(type.regex.has_value());
      EXPECT_EQ(type.regex->pattern(), c.expression);
      EXPECT_EQ(std::vector<std::string>(type.names.begin(), type.names.end()), c.names);
    }
    EXPECT_EQ(warnings.count, c.warns ? 1 : 0);
  }
}

// A message whose pattern may be long, with its middle left out.
std::string shortened(const std::string& message) {
  if (message.size() <= 200) return message;
  return message.substr(0, 100) + " ... " + message.substr(message.size() - 100);
}

// The length of the longest static text that the definition of `before` +
// text + `after` compiles with: what the size limit leaves beside the rest
// of the expression, at the engine's cost per byte of literal text.
size_t longest_text_compiled(const std::string& before, const std::string& after) {
  const std::string expression = parse(before + after).value().first.regex->pattern();
  uint64_t lo = 0, hi = regex::kDefaultSizeLimit;  // the least size limit the rest compiles within
  while (lo < hi) {
    regex::CompileOptions options;
    options.size_limit = (lo + hi) / 2;
    if (regex::Regex::compile(expression, options).ok()) {
      hi = options.size_limit;
    } else {
      lo = options.size_limit + 1;
    }
  }
  return (regex::kDefaultSizeLimit - lo) / regex::kInstSize;
}

// The macros' check agrees with building the definition on every pattern
// of the table, and on names that leave the engine's parser in unusual
// places once the default body follows them, or set flags for it.
TEST(CheckPattern, AgreesWithBuildingTheDefinition) {
  std::vector<std::string> patterns;
  for (const Case& c : cases()) patterns.push_back(c.pattern);
  for (const char* odd : {"/{a>(?x}", "/{a>\\}", "/{a>x{}", "/{a>x*}", "/{a>x|}", "/{a>[}", "/{a>(}", "/{a>)}",
                          "/{a>(?P<b}", "/{a>\\p}", "/{a>\\}/{b>)}", "/{a>x{2,}*", "/{a>(?i)}/{b}*",
                          // flags a name sets act on the body after it
                          "/{a>(?-u)}", "{n>(?-u)\\)}", "/{a>(?x)#}", "/{a>(?-s)}/{b}*"})
    patterns.push_back(odd);
  // Patterns as long as the check leaves uncompiled, the most that segments
  // can add beside their text, and text around the longest the engine
  // compiles.
  const std::string segments = many_segments(16);
  patterns.push_back(segments + text_of(max_pattern_unchecked - segments.size()));
  patterns.push_back(segments + text_of(max_pattern_unchecked - segments.size() + 1));
  patterns.push_back(text_of(max_pattern_unchecked - segments.size()) + segments);
  const std::string tail = many_segments(15) + "/{rest}*";
  patterns.push_back(text_of(max_pattern_unchecked - tail.size()) + tail);
  const size_t longest = longest_text_compiled("/", "/{id}");
  patterns.push_back("/" + text_of(longest) + "/{id}");
  patterns.push_back("/" + text_of(longest + 1) + "/{id}");
  for (std::string_view unit : {"é", "日", "😀"}) patterns.push_back("/" + text_of(past_limit, unit) + "/{id}");
  patterns.push_back("/" + text_of(past_limit) + "/{rest}*");
  patterns.push_back("/{id}/" + text_of(past_limit) + "*");  // an unnamed tail's text is left out
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE("pattern `" + pattern.substr(0, 80) + "`");
    WarningCounter warnings;
    auto built = ResourceDef::new_(pattern);
    const int warned_building = warnings.count;
    auto checked = check_pattern(pattern);
    const std::string checked_message = checked.ok() ? "" : checked.error().message;
    const std::string built_message = built.ok() ? "" : built.error().message;
    EXPECT_TRUE(checked_message == built_message)
        << "checked: " << shortened(checked_message) << "\nbuilt:   " << shortened(built_message);
    EXPECT_EQ(warnings.count, 2 * warned_building);
  }
}

TEST(ResourceDef, UnnamedTailWarning) {
  WarningCounter warnings;
  EXPECT_TRUE(ResourceDef::new_("/static/*").ok());
  ASSERT_EQ(warnings.count, 1);
  EXPECT_EQ(warnings.last_level, log::Level::Warn);
  EXPECT_EQ(warnings.last_target, "velmor_router::resource");
  EXPECT_EQ(warnings.last_message, tail_warning);
  // Every compile of such a pattern warns again; other patterns never do.
  for (const char* pattern : {"/static/*", "/static/{rest}*", "/static/a*b"})
    EXPECT_TRUE(ResourceDef::new_(pattern).ok()) << pattern;
  EXPECT_EQ(warnings.count, 2);
}

TEST(ParseParam, SplitsOneSegmentAndPointsIntoTheArgument) {
  struct ParamCase {
    std::string_view text;
    PatternSegment segment;
    std::string_view piece;
    std::string_view following;
    bool tail;
    bool custom;
  };
  const ParamCase cases[] = {
      {"{id}/rest", param("id"), "(?P<id>[^/]+)", "/rest", false, false},
      {"{id}", param("id"), "(?P<id>[^/]+)", "", false, false},
      {"{n:\\d{2}}x{y}", param("n"), "(?P<n>\\d{2})", "x{y}", false, true},
      {"{path}*", param("path"), "(?P<path>.*)", "", true, false},
      {"{path}**", param("path"), "(?P<path>[^/]+)", "**", false, false},
      {"{:}", param(""), "(?P<>)", "", false, true},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto result = parse_param(c.text);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const ParamParse& parsed = *result;
    EXPECT_EQ(parsed.segment, c.segment);
    EXPECT_EQ(parsed.piece, c.piece);
    EXPECT_EQ(parsed.following, c.following);
    EXPECT_EQ(parsed.tail, c.tail);
    EXPECT_EQ(parsed.custom, c.custom);
    // The following text is a view of the argument's end.
    EXPECT_EQ(parsed.following.data() + parsed.following.size(), c.text.data() + c.text.size());
  }

  for (std::string_view bad : {"", "id}", "{", "{a{b}", "x{a}"}) {
    auto parsed = parse_param(bad);
    if (parsed.ok())
      ADD_FAILURE() << "accepted `" << bad << "`";
    else
      EXPECT_EQ(parsed.error().message, "pattern \"" + std::string(bad) + "\" contains malformed dynamic segment");
  }
}

TEST(Parse, WorksOnViewsWithoutTerminator) {
  std::string buffer = "/users/{id}/tail-that-is-not-part";
  std::string_view pattern(buffer.data(), 11);  // "/users/{id}"
  auto parsed = parse(pattern);
  ASSERT_TRUE(parsed.ok());
  auto& [type, segments] = *parsed;
  ASSERT_TRUE(type.regex.has_value());
  EXPECT_EQ(type.regex->pattern(), "((?s-m)^/users/(?P<id>[^/]+))$");
  EXPECT_EQ(segments, (velmor::Vec<PatternSegment>{text("/users/"), param("id")}));
}

}  // namespace
}  // namespace velmor::router
