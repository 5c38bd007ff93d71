/*
 * Tests claude_reading_build, which turns a Claude usage answer into a reading's window list,
 * through test::reading_of at a fixed now. The cases cover how used percentages become a whole
 * leftPct, how reset times given as text, seconds or fractional seconds become milliseconds, and
 * which entries are dropped.
 */
#include "readers/claude/claude_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::kReadingNow;                 // 2025-03-01T00:00:00Z
// kReadingNow plus five hours, in milliseconds; the expected resetsAt of a window that resets at
// 05:00Z.
constexpr double kIn5h = 1740805200000;  // 2025-03-01T05:00:00Z

json claude_reading_of(std::string_view answer, double now = kReadingNow) {
  return test::reading_of(claude_reading_build, answer, now);
}

// Model entries that are not objects, have a non-text name or no percentage make no window. The
// Sonnet id and groupId keep the raw name, while group is trimmed of spaces and the control
// character.
TEST(ClaudeReading, WindowsAndModels) {
  EXPECT_EQ(claude_reading_of(R"({
      "fiveHour": {"used_percentage": 30.0, "resets_at": "2025-03-01T05:00:00Z"},
      "sevenDay": {"used_percentage": 29.9999999999, "resets_at": 1741392000},
      "models": [
        {"name": "Opus 4", "used_percentage": 100.0000000001, "resets_at": null},
        {"name": 7, "used_percentage": 1},
        "not an object",
        {"name": " \u0001Sonnet ", "used_percentage": -5, "resets_at": "junk"},
        {"name": "no percent", "resets_at": 1741392000}
      ]})"),
            answer_parse(R"({"windows": [
      {"id": "c:5h", "kind": "s", "leftPct": 70, "resetsAt": 1740805200000, "mins": 300,
       "groupId": "c:main"},
      {"id": "c:w", "kind": "w", "leftPct": 70, "resetsAt": 1741392000000, "mins": 10080,
       "groupId": "c:main"},
      {"id": "c:m:Opus 4:w", "kind": "w", "leftPct": 0, "group": "Opus 4", "mins": 10080,
       "groupId": "c:m:Opus 4"},
      {"id": "c:m: \u0001Sonnet :w", "kind": "w", "leftPct": 100, "group": "Sonnet",
       "mins": 10080, "groupId": "c:m: \u0001Sonnet "}]})"));
}

// leftPct is 100 minus used, floored with a small slack and clamped to 0..100: 30.0000000001 gives
// 69.9999999999, which the slack turns into 70; 30.00000001 lies beyond it and gives 69; -20 gives
// 120, which clamps to 100.
TEST(ClaudeReading, PercentLeftFloorsWithSlackAndClamps) {
  struct Case {
    const char* used;
    int left;
  };
  const Case cases[] = {
      {"30", 70},
      {"29.9999999999", 70},
      {"30.0000000001", 70},
      {"30.00000001", 69},
      {"100.0000000001", 0},
      {"99.5", 0},
      {"0.4", 99},
      {"0", 100},
      {"-20", 100},
      {"150", 0},
      {"1e308", 0},
      {"-1e308", 100},
      {"43.00000000001", 57},
  };
  for (const auto& c : cases) {
    const std::string answer = std::string(R"({"fiveHour":{"used_percentage":)") + c.used + "}}";
    EXPECT_EQ(claude_reading_of(answer).at("windows").at(0).at("leftPct"), c.left) << c.used;
  }
}

TEST(ClaudeReading, ResetTimes) {
  struct Case {
    const char* resets_at;
    json window_reset;  // null: a window without reset time; "dropped": no window
  };
  // Seconds become milliseconds: 1740805200.5 gives kIn5h + 500. Null, junk or true keep the
  // window without resetsAt, and a reset at or before now drops the window.
  const Case cases[] = {
      {R"("2025-03-01T05:00:00Z")", kIn5h},
      {R"("2025-03-01T07:00:00+02:00")", kIn5h},
      {"1740805200", kIn5h},
      {"1740805200.5", kIn5h + 500},
      {"null", nullptr},
      {R"("junk")", nullptr},
      {"true", nullptr},
      {"1740787200", "dropped"},  // equal to now
      {R"("2025-02-28T23:00:00Z")", "dropped"},
  };
  for (const auto& c : cases) {
    const json reading = claude_reading_of(
        std::string(R"({"fiveHour":{"used_percentage":1,"resets_at":)") + c.resets_at + "}}");
    if (c.window_reset == "dropped") {
      EXPECT_FALSE(reading.contains("windows")) << c.resets_at;
    } else {
      EXPECT_EQ(reading.at("windows").at(0).value("resetsAt", json()), c.window_reset)
          << c.resets_at;
    }
  }
  // Non-objects and texts instead of numbers make no window.
  EXPECT_EQ(claude_reading_of(R"({"fiveHour":[1],"sevenDay":{"used_percentage":"30"}})"),
            json::object());
}

}  // namespace
}  // namespace tally
