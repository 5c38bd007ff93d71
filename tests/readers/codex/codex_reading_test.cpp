/*
 * Checks codex_reading_build, which turns the Codex app server's rate-limit answer into a reading
 * with windows, flags, a plan and balances. Each test parses JSON text through the shared reading
 * helpers at a fixed now and compares the whole result with the expected JSON. The cases cover the
 * single limit map, the map keyed by limit id, how a window's kind follows from its minutes, and
 * inputs that give no windows at all.
 */
#include "readers/codex/codex_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::kReadingNow;
constexpr double kCodexNow = kReadingNow;  // 2025-03-01T00:00:00Z

json parse_answer(std::string_view text) { return test::answer_parse(text); }

json codex_reading_of(std::string_view answer, double now = kCodexNow) {
  return test::reading_of(codex_reading_build, answer, now);
}

TEST(CodexReading, SingleRateLimits) {
  // Used becomes left: 100 − 25 = 75, and 100 − 50.5 = 49.5, which shows as 49. resetsAt seconds
  // become milliseconds, a null reached type adds no detail, and two available reset credits
  // become the x:resets balance.
  EXPECT_EQ(codex_reading_of(R"({
      "rateLimits": {
        "planType": "plus",
        "primary": {"usedPercent": 25, "windowDurationMins": 300, "resetsAt": 1740805200},
        "secondary": {"usedPercent": 50.5, "windowDurationMins": 10080, "resetsAt": 1741392000},
        "rateLimitReachedType": null},
      "rateLimitResetCredits": {"availableCount": 2}})"),
            parse_answer(R"({"plan": "plus", "windows": [
      {"id": "x:codex:300", "kind": "s", "leftPct": 75, "resetsAt": 1740805200000, "mins": 300,
       "groupId": "x:codex"},
      {"id": "x:codex:10080", "kind": "w", "leftPct": 49, "resetsAt": 1741392000000,
       "mins": 10080, "groupId": "x:codex"}],
      "balances": [{"id": "x:resets", "amount": 2, "unit": "resets"}]})"));
}

// Once rateLimitsByLimitId is an object it takes the place of the single map, so the 60-minute
// window does not appear. Windows follow key order: alpha, which is no object, is skipped. Zeta's
// zero-minute window and gamma's null-percent window are dropped as well.
TEST(CodexReading, LimitsByIdInKeyOrderWithGroupsAndFlags) {
  // The group shows the non-empty limitName or else the key, and shows none for the codex key,
  // while ids always use the key. The plan is pro because codex's blank planType is passed over.
  // Flags appear once each, in key order. Only a true spendControlReached counts, not the text
  // "true", and zero reset credits give no balance.
  EXPECT_EQ(codex_reading_of(R"({
      "rateLimits": {"primary": {"usedPercent": 1, "windowDurationMins": 60}},
      "rateLimitsByLimitId": {
        "zeta": {"limitName": "Zeta model", "planType": "pro",
                 "primary": {"usedPercent": 10, "windowDurationMins": 1440},
                 "secondary": {"usedPercent": 10, "windowDurationMins": 0},
                 "rateLimitReachedType": "workspace_usage_limit_reached"},
        "codex": {"limitName": "Main", "planType": "  ",
                  "primary": {"usedPercent": 0, "windowDurationMins": 720},
                  "rateLimitReachedType": "rate_limit_reached"},
        "beta": {"primary": {"usedPercent": 100, "windowDurationMins": 43200.5},
                 "secondary": "not an object",
                 "rateLimitReachedType": "usage_limit_reached",
                 "spendControlReached": true},
        "alpha": 5,
        "gamma": {"limitName": "", "primary": {"usedPercent": null, "windowDurationMins": 300},
                  "secondary": {"usedPercent": 3, "windowDurationMins": 14401},
                  "rateLimitReachedType": "team_credits_depleted",
                  "spendControlReached": "true"}},
      "rateLimitResetCredits": {"availableCount": 0}})"),
            parse_answer(R"({"plan": "pro", "windows": [
      {"id": "x:beta:43200.5", "kind": "mo", "leftPct": 0, "group": "beta", "mins": 43200.5,
       "groupId": "x:beta"},
      {"id": "x:codex:720", "kind": "s", "leftPct": 100, "mins": 720, "groupId": "x:codex"},
      {"id": "x:gamma:14401", "kind": "mo", "leftPct": 97, "group": "gamma", "mins": 14401,
       "groupId": "x:gamma"},
      {"id": "x:zeta:1440", "kind": "d", "leftPct": 90, "group": "Zeta model", "mins": 1440,
       "groupId": "x:zeta"}],
      "detail": ["usage_limit_reached", "spend_control_reached", "rate_limit_reached",
                 "credits_depleted"]})"));
}

// Minute boundaries: up to 720 gives "s", 721 to 2880 gives "d", 2881 to 14400 gives "w", and
// anything above gives "mo". The id writes 14400.0 as 14400 and 1e16 in full digits.
TEST(CodexReading, KindsByMinutesAndMissingMaps) {
  struct Case {
    const char* mins;
    const char* id;
    const char* kind;
  };
  const Case cases[] = {
      {"720", "x:codex:720", "s"},     {"721", "x:codex:721", "d"},
      {"2880", "x:codex:2880", "d"},   {"2881", "x:codex:2881", "w"},
      {"14400", "x:codex:14400", "w"}, {"14400.0", "x:codex:14400", "w"},
      {"0.5", "x:codex:0.5", "s"},     {"1e16", "x:codex:10000000000000000", "mo"},
  };
  for (const auto& c : cases) {
    const json window = codex_reading_of(std::string(R"({"rateLimits":{"primary":{"usedPercent":)"
                                                     R"(0,"windowDurationMins":)") +
                                         c.mins + "}}}")
                            .at("windows")
                            .at(0);
    EXPECT_EQ(window.at("id"), c.id) << c.mins;
    EXPECT_EQ(window.at("kind"), c.kind) << c.mins;
  }
  // A zero, negative, text or null duration gives no window, and a reading with nothing in it is
  // an empty object.
  for (const char* mins : {"0", "-5", "\"300\"", "null"}) {
    EXPECT_EQ(codex_reading_of(std::string(R"({"rateLimits":{"primary":{"usedPercent":0,)"
                                           R"("windowDurationMins":)") +
                               mins + "}}}"),
              json::object())
        << mins;
  }
  // Without a limit map there are no windows, flags or plan; the reset credits still count.
  EXPECT_EQ(codex_reading_of(R"({"rateLimits": null, "rateLimitsByLimitId": [1],
                                "rateLimitResetCredits": {"availableCount": 1.5}})"),
            parse_answer(R"({"balances": [{"id": "x:resets", "amount": 1.5, "unit": "resets"}]})"));
}

}  // namespace
}  // namespace tally
