// Result: one side alive at a time through every copy, move and assignment
// (the faults of a hand-written union: a leak, a double destruction, the
// other side's destructor), the moving accessors, VELMOR_TRY and
// VELMOR_ASSIGN_OR_RETURN, and an error passed up into a wider error type.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/base/result.hpp"

namespace {

using velmor::Result;

int live = 0;

// A value or an error that counts its live instances; the text lives on
// the heap, so a bad move or a double destruction shows.
template <int Side>
struct Counted {
  Counted(const char* t) : text(t) { ++live; }  // NOLINT: convenient in tables
  Counted(const Counted& other) : text(other.text) { ++live; }
  Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --live; }
  std::string text;
};
using Value = Counted<0>;
using Failure = Counted<1>;
using R = Result<Value, Failure>;

std::string describe(const R& r) { return r.ok() ? "value " + r.value().text : "error " + r.error().text; }

R make(bool ok, const char* text) {
  if (ok) return Value(text);
  return Failure(text);
}

TEST(Result, HoldsOneLiveSideThroughCopiesMovesAndAssignments) {
  const std::string long_text = "a text long enough to live on the heap";
  for (bool target_ok : {true, false}) {
    for (bool source_ok : {true, false}) {
      const std::string what = std::string(target_ok ? "value" : "error") + " <- " + (source_ok ? "value" : "error");
      live = 0;
      {
        R source = make(source_ok, long_text.c_str());
        R copy = source;
        R moved = std::move(copy);
        EXPECT_EQ(describe(moved), describe(source)) << what;

        R target = make(target_ok, "old");
        target = source;
        EXPECT_EQ(describe(target), describe(source)) << what;
        EXPECT_EQ(live, 4) << what;  // source, copy (moved from), moved, target

        R other = make(target_ok, "old");
        other = std::move(moved);
        EXPECT_EQ(describe(other), describe(source)) << what;
        const R& self = other;  // through a reference: the compiler warns at `other = other`
        other = self;           // self-assignment keeps the value
        EXPECT_EQ(describe(other), describe(source)) << what;
        EXPECT_EQ(live, 5) << what;
      }
      EXPECT_EQ(live, 0) << what;
    }
  }
}

TEST(Result, MovingAccessorsTakeTheSideOut) {
  live = 0;
  {
    R ok = Value("taken value, long enough to live on the heap");
    Value v = std::move(ok).value();
    EXPECT_EQ(v.text, "taken value, long enough to live on the heap");
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok->text, "");  // NOLINT: moved from
    Value w = *std::move(ok);

    R failed = Failure("taken error, long enough to live on the heap");
    Failure f = std::move(failed).error();
    EXPECT_EQ(f.text, "taken error, long enough to live on the heap");
    EXPECT_FALSE(failed);
    EXPECT_EQ(live, 5);
  }
  EXPECT_EQ(live, 0);
}

// VELMOR_TRY returns the error into a Result of another value type and
// drops a value.
Result<std::string, Failure> twice(bool first_ok, bool second_ok, int& reached) {
  reached = 0;
  VELMOR_TRY(make(first_ok, "first failed"));
  reached = 1;
  VELMOR_TRY(make(second_ok, "second failed"));
  reached = 2;
  return std::string("both");
}

TEST(Result, TryReturnsTheFirstErrorAndGoesOnAfterAValue) {
  struct Case {
    bool first_ok;
    bool second_ok;
    const char* outcome;
    int reached;
  };
  const Case cases[] = {
      {true, true, "both", 2},
      {true, false, "second failed", 1},
      {false, true, "first failed", 0},
  };
  live = 0;
  for (const Case& c : cases) {
    int reached = -1;
    Result<std::string, Failure> r = twice(c.first_ok, c.second_ok, reached);
    EXPECT_EQ(r.ok() ? *r : r.error().text, c.outcome);
    EXPECT_EQ(reached, c.reached) << c.outcome;
  }
  EXPECT_EQ(live, 0);
}

// An error type that covers Failure, as a caller's failure covers the
// errors of the stages it calls.
struct Wider {
  Wider(Failure failure) : text("wider: " + failure.text) {}  // NOLINT: implicit by design
  std::string text;
};

// VELMOR_ASSIGN_OR_RETURN into a declaration and into what is there, the
// errors returned as Wider; a Failure returned as it is becomes one too.
Result<std::string, Wider> joined(bool first_ok, bool second_ok, bool direct, int& reached) {
  reached = 0;
  VELMOR_ASSIGN_OR_RETURN(Value first, make(first_ok, "first"));
  reached = 1;
  const std::string kept = first.text;
  VELMOR_ASSIGN_OR_RETURN(first, make(second_ok, "second"));
  reached = 2;
  if (direct) return Failure("direct");
  return kept + "+" + first.text;
}

TEST(Result, AssignOrReturnKeepsTheValueOrReturnsTheErrorConverted) {
  struct Case {
    bool first_ok;
    bool second_ok;
    bool direct;
    const char* outcome;
    int reached;
  };
  const Case cases[] = {
      {true, true, false, "first+second", 2},
      {true, false, false, "wider: second", 1},
      {false, true, false, "wider: first", 0},
      {true, true, true, "wider: direct", 2},
  };
  live = 0;
  for (const Case& c : cases) {
    int reached = -1;
    Result<std::string, Wider> r = joined(c.first_ok, c.second_ok, c.direct, reached);
    EXPECT_EQ(r.ok() ? *r : r.error().text, c.outcome);
    EXPECT_EQ(reached, c.reached) << c.outcome;
  }
  EXPECT_EQ(live, 0);
}

#if defined(VELMOR_DCHECKS) && VELMOR_DCHECKS
TEST(ResultDeathTest, DebugBuildsCheckTheSideTaken) {
  const Result<int, std::string> ok = 1;
  const Result<int, std::string> failed = std::string("no");
  EXPECT_DEATH((void)failed.value(), "check failed: ok_");
  EXPECT_DEATH((void)*failed, "check failed: ok_");
  EXPECT_DEATH((void)ok.error(), "check failed: !ok_");
}
#endif

}  // namespace
