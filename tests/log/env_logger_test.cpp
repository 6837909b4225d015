/*
 * Parses filter texts in RUST_LOG syntax and checks what they let through and how accepted records
 * look when written. Most cases call EnvFilter::parse and ask the resulting filter directly; a
 * StreamLogger is then built from such a filter and its output read back from a temporary file.
 * format_record is also called alone, to show how a location changes the line. The filter texts
 * are passed in by hand and no logger is installed globally, so these tests don't depend on each
 * other or on the environment.
 */
#include "platform/log/env_logger.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velmor::log {
namespace {

struct FilterCase {
  std::string_view filter_text;
  Level level;
  std::string_view target;
  bool enabled;
};

TEST(EnvFilter, DecidesByLongestMatchingTarget) {
  // The longest matching target decides, wherever it stands in the text. With
  // "velmor_router=error,velmor_router::resource=trace", Debug passes for velmor_router::resource
  // but not for velmor_router::other, which falls back to error. A target covers itself and
  // whatever follows "::", so velmor_routerx and velmor_router:x match nothing and are refused
  // even at Error.
  const FilterCase cases[] = {
      {"warn", Level::Warn, "velmor_router::resource", true},
      {"warn", Level::Info, "velmor_router::resource", false},
      {"WARN", Level::Error, "anything", true},
      {"off", Level::Error, "anything", false},
      {"velmor_router::resource=warn", Level::Warn, "velmor_router::resource", true},
      {"velmor_router::resource=warn", Level::Info, "velmor_router::resource", false},
      {"velmor_router::resource=warn", Level::Error, "velmor_router", false},
      {"velmor_router::resource=warn", Level::Error, "other", false},
      {"velmor_router", Level::Trace, "velmor_router::resource", true},
      {"velmor_router", Level::Trace, "velmor_router", true},
      {"velmor_router", Level::Error, "velmor_routerx", false},
      {"velmor_router", Level::Error, "velmor_router:x", false},
      {"velmor_router=", Level::Trace, "velmor_router::a::b", true},
      {"info,velmor_router=off", Level::Warn, "velmor_router::resource", false},
      {"info,velmor_router=off", Level::Info, "app::main", true},
      {"info,velmor_router=off", Level::Debug, "app::main", false},
      {"velmor_router=off,info", Level::Warn, "velmor_router::resource", false},
      {"velmor_router=error,velmor_router::resource=trace", Level::Debug, "velmor_router::resource", true},
      {"velmor_router=error,velmor_router::resource=trace", Level::Debug, "velmor_router::other", false},
      {"a=warn,a=error", Level::Warn, "a", false},  // the later of two equal targets
      {" a = info , ,b=debug ", Level::Info, "a", true},
      {" a = info , ,b=debug ", Level::Debug, "b", true},
      {"", Level::Error, "x", true},  // no directive: errors only
      {"", Level::Warn, "x", false},
      {"a=loud", Level::Error, "b", true},  // the only directive was invalid
      {"a=loud", Level::Error, "a", true},
      {"a=loud,b=info", Level::Error, "a", false},
      {"a=b=c,warn", Level::Warn, "a", true},
  };
  // An invalid directive is dropped, and errors pass by default if none is left. So "a=loud" lets
  // an Error for a through, while in "a=loud,b=info" the valid directive for b remains, the
  // default doesn't apply, and a is refused.
  for (const FilterCase& c : cases) {
    EnvFilter filter = EnvFilter::parse(c.filter_text);
    EXPECT_EQ(filter.enabled(c.level, c.target), c.enabled)
        << "filter_text `" << c.filter_text << "` level " << level_name(c.level) << " target `" << c.target << "`";
  }
}

TEST(EnvFilter, ReportsInvalidDirectivesAndReadsMessageFilter) {
  velmor::Vec<std::string> problems;
  // The part after the slash is split off first, which is why the report names 'b=x=y' without
  // "/Tail".
  EnvFilter filter = EnvFilter::parse("a=loud,warn,b=x=y/Tail", &problems);
  EXPECT_EQ(problems, (velmor::Vec<std::string>{"invalid RUST_LOG directive 'a=loud', ignoring it",
                                                "invalid RUST_LOG directive 'b=x=y', ignoring it"}));
  ASSERT_EQ(filter.directives().size(), 1u);
  // A bare level is stored with an empty target, which matches any record.
  EXPECT_EQ(filter.directives()[0].target, "");
  EXPECT_EQ(filter.directives()[0].level, LevelFilter::Warn);
  EXPECT_EQ(filter.message_filter(), "Tail");
  // The message filter is case-sensitive.
  EXPECT_TRUE(filter.accepts_message("Tail segments must have names."));
  EXPECT_FALSE(filter.accepts_message("tail"));
}

TEST(StreamLogger, WritesOneLinePerAcceptedRecord) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  StreamLogger logger(EnvFilter::parse("velmor_router::resource=warn,app=trace/keep"), stream);
  EXPECT_TRUE(logger.enabled(Level::Warn, "velmor_router::resource"));
  EXPECT_FALSE(logger.enabled(Level::Info, "velmor_router::resource"));
  // The records go straight to log() without asking enabled() first, so log() must apply both the
  // level and the message filter itself. The third record contains "keep" and is still dropped,
  // because Info is below warn.
  logger.log({Level::Warn, "velmor_router::resource", "keep: Tail segments must have names."});
  logger.log({Level::Warn, "velmor_router::resource", "dropped by the message filter"});
  logger.log({Level::Info, "velmor_router::resource", "keep but too verbose"});
  logger.log({Level::Error, "app", "keep error"});
  logger.log({Level::Debug, "app::db", "keep debug"});

  // A stream can't switch from writing to reading without repositioning, and the text is wanted
  // from its start.
  std::rewind(stream);
  std::string written;
  char buffer[256];
  // The buffer has no terminating zero, so the count from fread says how much to append.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) written.append(buffer, n);
  std::fclose(stream);
  // Level names are padded to five characters, which leaves two spaces after WARN and one after
  // ERROR.
  EXPECT_EQ(written,
            "[WARN  velmor_router::resource] keep: Tail segments must have names.\n"
            "[ERROR app] keep error\n"
            "[DEBUG app::db] keep debug\n");
}

class FixedLocation final : public Location {
 public:
  explicit FixedLocation(std::string where) : where_(std::move(where)) {}
  std::string describe() override { return where_; }

 private:
  std::string where_;
};

TEST(FormatRecord, SaysWhereTheMacroWasCalledWhenTheCompilerSays) {
  FixedLocation rustc("src/main.rs:12:1");
  FixedLocation ide("");  // the IDE's server gives no file
  // A location text that isn't empty goes before the message, followed by ": ". An empty one
  // leaves no stray separator, just as if no location had been given.
  EXPECT_EQ(format_record({Level::Warn, "velmor_router::resource", "Tail", &rustc}),
            "[WARN  velmor_router::resource] src/main.rs:12:1: Tail\n");
  EXPECT_EQ(format_record({Level::Warn, "velmor_router::resource", "Tail", &ide}),
            "[WARN  velmor_router::resource] Tail\n");
  EXPECT_EQ(format_record({Level::Error, "app", "outside an expansion"}), "[ERROR app] outside an expansion\n");
}

}  // namespace
}  // namespace velmor::log
