#include "core/reading_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cards.h"
#include "util/json.h"

namespace tally {
namespace {

// 2025-03-01T00:00:00Z, and a few times after it.
constexpr double kNow = 1740787200000;
constexpr double kIn5h = 1740805200000;   // 2025-03-01T05:00:00Z
constexpr double kIn7d = 1741392000000;   // 2025-03-08T00:00:00Z
constexpr double kApril = 1743465600000;  // 2025-04-01T00:00:00Z

json parse(std::string_view text) {
  auto value = json_parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json());
}

// Drops null members and empty lists, so an expected reading shows only what was set.
json compact(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(compact(item));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [key, member] : value.items()) {
    if (member.is_null() || (member.is_array() && member.empty())) continue;
    out[key] = compact(member);
  }
  return out;
}

// The reading of an answer as the card writer puts it on a card (compacted), or the text
// "none" when there is no reading.
json reading_of(std::string_view id, std::string_view answer, double now = kNow) {
  const auto reading = reading_build(id, parse(answer), now);
  if (!reading) return "none";
  SourceCard card;
  card.reading = *reading;
  std::string out;
  provider_cards_write(out, {card});
  return compact(parse(out).at(0).at("reading"));
}

TEST(ReadingBuild, OnlyObjectsAndKnownSourcesHaveReadings) {
  EXPECT_EQ(reading_of("c", "[1]"), "none");
  EXPECT_EQ(reading_of("x", "\"text\""), "none");
  EXPECT_EQ(reading_of("jetbrains", "null"), "none");
  EXPECT_EQ(reading_of("unknown", "{}"), "none");
  EXPECT_EQ(reading_of("", "{}"), "none");
  EXPECT_EQ(reading_of("C", "{}"), "none");
  for (const char* id : {"c", "x", "a", "g", "m", "kiro", "copilot", "jetbrains"}) {
    EXPECT_EQ(reading_of(id, "{}"), json::object()) << id;
  }
}

TEST(ReadingBuild, ClaudeWindowsAndModels) {
  EXPECT_EQ(reading_of("c", R"({
      "fiveHour": {"used_percentage": 30.0, "resets_at": "2025-03-01T05:00:00Z"},
      "sevenDay": {"used_percentage": 29.9999999999, "resets_at": 1741392000},
      "models": [
        {"name": "Opus 4", "used_percentage": 100.0000000001, "resets_at": null},
        {"name": 7, "used_percentage": 1},
        "not an object",
        {"name": " \u0001Sonnet ", "used_percentage": -5, "resets_at": "junk"},
        {"name": "no percent", "resets_at": 1741392000}
      ]})"),
            parse(R"({"windows": [
      {"id": "c:5h", "kind": "s", "leftPct": 70, "resetsAt": 1740805200000, "mins": 300,
       "groupId": "c:main"},
      {"id": "c:w", "kind": "w", "leftPct": 70, "resetsAt": 1741392000000, "mins": 10080,
       "groupId": "c:main"},
      {"id": "c:m:Opus 4:w", "kind": "w", "leftPct": 0, "group": "Opus 4", "mins": 10080,
       "groupId": "c:m:Opus 4"},
      {"id": "c:m: \u0001Sonnet :w", "kind": "w", "leftPct": 100, "group": "Sonnet",
       "mins": 10080, "groupId": "c:m: \u0001Sonnet "}]})"));
}

TEST(ReadingBuild, PercentLeftFloorsWithSlackAndClamps) {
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
    EXPECT_EQ(reading_of("c", answer).at("windows").at(0).at("leftPct"), c.left) << c.used;
  }
  // The slack catches a quotient that falls just below a whole percent: 57 / 100 × 100.
  EXPECT_EQ(reading_of("m", R"({"refresh_credits":57,"max_refresh_credits":100})")
                .at("windows")
                .at(0)
                .at("leftPct"),
            57);
}

TEST(ReadingBuild, ClaudeResetTimes) {
  struct Case {
    const char* resets_at;
    json window_reset;  // null: a window without reset time; "dropped": no window
  };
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
    const json reading = reading_of(
        "c", std::string(R"({"fiveHour":{"used_percentage":1,"resets_at":)") + c.resets_at + "}}");
    if (c.window_reset == "dropped") {
      EXPECT_FALSE(reading.contains("windows")) << c.resets_at;
    } else {
      EXPECT_EQ(reading.at("windows").at(0).value("resetsAt", json()), c.window_reset)
          << c.resets_at;
    }
  }
  // Non-objects and texts instead of numbers make no window.
  EXPECT_EQ(reading_of("c", R"({"fiveHour":[1],"sevenDay":{"used_percentage":"30"}})"),
            json::object());
}

TEST(ReadingBuild, CodexSingleRateLimits) {
  EXPECT_EQ(reading_of("x", R"({
      "rateLimits": {
        "planType": "plus",
        "primary": {"usedPercent": 25, "windowDurationMins": 300, "resetsAt": 1740805200},
        "secondary": {"usedPercent": 50.5, "windowDurationMins": 10080, "resetsAt": 1741392000},
        "rateLimitReachedType": null},
      "rateLimitResetCredits": {"availableCount": 2}})"),
            parse(R"({"plan": "plus", "windows": [
      {"id": "x:codex:300", "kind": "s", "leftPct": 75, "resetsAt": 1740805200000, "mins": 300,
       "groupId": "x:codex"},
      {"id": "x:codex:10080", "kind": "w", "leftPct": 49, "resetsAt": 1741392000000,
       "mins": 10080, "groupId": "x:codex"}],
      "balances": [{"id": "x:resets", "amount": 2, "unit": "resets"}]})"));
}

TEST(ReadingBuild, CodexLimitsByIdInKeyOrderWithGroupsAndFlags) {
  EXPECT_EQ(reading_of("x", R"({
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
            parse(R"({"plan": "pro", "windows": [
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

TEST(ReadingBuild, CodexKindsByMinutesAndMissingMaps) {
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
    const json window = reading_of("x", std::string(R"({"rateLimits":{"primary":{"usedPercent":)"
                                                    R"(0,"windowDurationMins":)") +
                                            c.mins + "}}}")
                            .at("windows")
                            .at(0);
    EXPECT_EQ(window.at("id"), c.id) << c.mins;
    EXPECT_EQ(window.at("kind"), c.kind) << c.mins;
  }
  for (const char* mins : {"0", "-5", "\"300\"", "null"}) {
    EXPECT_EQ(reading_of("x", std::string(R"({"rateLimits":{"primary":{"usedPercent":0,)"
                                          R"("windowDurationMins":)") +
                                  mins + "}}}"),
              json::object())
        << mins;
  }
  // Without a limit map there are no windows, flags or plan; the reset credits still count.
  EXPECT_EQ(reading_of("x", R"({"rateLimits": null, "rateLimitsByLimitId": [1],
                                "rateLimitResetCredits": {"availableCount": 1.5}})"),
            parse(R"({"balances": [{"id": "x:resets", "amount": 1.5, "unit": "resets"}]})"));
}

TEST(ReadingBuild, AntigravityGroupsAndBuckets) {
  EXPECT_EQ(reading_of("a", R"({
      "userStatus": {"userTier": {"name": ""},
                     "planStatus": {"planInfo": {"planName": "Pro Plan"}}},
      "quotaSummary": {"groups": [
        {"displayName": "Gemini Pro", "buckets": [
          {"window": "weekly", "remainingFraction": 0.25, "resetTime": "2025-03-08T00:00:00Z",
           "bucketId": "gp-week"},
          {"window": "5h", "remainingFraction": 0.999999, "resetTime": "2025-03-01T05:00:00Z"},
          {"window": "5h", "remainingFraction": 0}]},
        {"displayName": 0, "buckets": [{"remainingFraction": 0.5}, {"remainingFraction": 0.1}]},
        {"displayName": 2.5, "buckets": [
          {"window": "5h", "resetTime": "2025-03-01T05:00:00Z"},
          {"window": "weekly", "remainingFraction": null, "resetTime": "2025-03-08T00:00:00Z"}]},
        {"displayName": true, "buckets": [
          {"window": "5h", "resetTime": "junk"},
          {"window": "daily", "remainingFraction": 1},
          {"remainingFraction": 1.2, "bucketId": ""}]},
        "not an object"]}})"),
            parse(R"({"plan": "Pro Plan", "windows": [
      {"id": "a:Gemini Pro:5h", "kind": "s", "leftPct": 99, "resetsAt": 1740805200000,
       "group": "Gemini Pro", "mins": 300, "groupId": "a:Gemini Pro"},
      {"id": "a:gp-week", "kind": "w", "leftPct": 25, "resetsAt": 1741392000000,
       "group": "Gemini Pro", "mins": 10080, "groupId": "a:Gemini Pro"},
      {"id": "a:\u2014:w", "kind": "w", "leftPct": 50, "group": "\u2014", "mins": 10080,
       "groupId": "a:\u2014"},
      {"id": "a:2.5:5h", "kind": "s", "leftPct": 0, "resetsAt": 1740805200000, "group": "2.5",
       "mins": 300, "groupId": "a:2.5"},
      {"id": "a:true:w", "kind": "w", "leftPct": 100, "group": "true", "mins": 10080,
       "groupId": "a:true"}]})"));
}

TEST(ReadingBuild, AntigravityDisplayNamesAndPlan) {
  struct Case {
    const char* name;
    const char* group_id;
  };
  const Case cases[] = {
      {R"("Flash")", "a:Flash"}, {R"("")", "a:\u2014"}, {"0", "a:\u2014"},   {"-0.0", "a:\u2014"},
      {"false", "a:\u2014"},     {"null", "a:\u2014"},  {"[1]", "a:\u2014"}, {"{}", "a:\u2014"},
      {"300", "a:300"},          {"-1.25", "a:-1.25"},
  };
  for (const auto& c : cases) {
    const json reading =
        reading_of("a", std::string(R"({"quotaSummary":{"groups":[{"displayName":)") + c.name +
                            R"(,"buckets":[{"window":"weekly","remainingFraction":1}]}]}})");
    EXPECT_EQ(reading.at("windows").at(0).at("groupId"), c.group_id) << c.name;
  }
  EXPECT_EQ(reading_of("a", R"({"userStatus":{"userTier":{"name":" Ultra "},)"
                            R"("planStatus":{"planInfo":{"planName":"Pro"}}}})"),
            parse(R"({"plan": "Ultra"})"));
}

TEST(ReadingBuild, GrokPeriods) {
  struct Case {
    const char* answer;
    const char* reading;
  };
  const Case cases[] = {
      // No period word: the span of 18000 s makes a 5-hour window.
      {R"({"period":null,"periodStart":1740787200,"periodEnd":1740805200,"usedPercent":40,
           "tier":"SuperGrok"})",
       R"({"plan":"SuperGrok","windows":[{"id":"g:5h","kind":"s","leftPct":60,
           "resetsAt":1740805200000,"mins":300,"groupId":"g:main"}],
           "renewsAt":1740805200000})"},
      {R"({"period":"weekly","periodStart":null,"periodEnd":1741392000,"usedPercent":0})",
       R"({"windows":[{"id":"g:w","kind":"w","leftPct":100,"resetsAt":1741392000000,
           "mins":10080,"groupId":"g:main"}],"renewsAt":1741392000000})"},
      {R"({"period":"weekly","usedPercent":10})",
       R"({"windows":[{"id":"g:w","kind":"w","leftPct":90,"mins":10080,"groupId":"g:main"}]})"},
      {R"({"period":"daily","periodStart":1740700800,"periodEnd":1740787300,"usedPercent":10})",
       R"({"windows":[{"id":"g:d","kind":"d","leftPct":90,"resetsAt":1740787300000,
           "mins":1442,"groupId":"g:main"}],"renewsAt":1740787300000})"},
      {R"({"period":"daily","usedPercent":10})",
       R"({"windows":[{"id":"g:d","kind":"d","leftPct":90,"mins":1440,"groupId":"g:main"}]})"},
      {R"({"period":"monthly","usedPercent":10})",
       R"({"windows":[{"id":"g:mo","kind":"mo","leftPct":90,"groupId":"g:main"}]})"},
      {R"({"period":"monthly","periodStart":1738368000,"periodEnd":1740787260,
           "usedPercent":10})",
       R"({"windows":[{"id":"g:mo","kind":"mo","leftPct":90,"resetsAt":1740787260000,
           "mins":40321,"groupId":"g:main"}],"renewsAt":1740787260000})"},
      // A word of the tool's own: the kind comes from the span.
      {R"({"period":"unknown","periodStart":1740787200,"periodEnd":1741392000,
           "usedPercent":10})",
       R"({"windows":[{"id":"g:w","kind":"w","leftPct":90,"resetsAt":1741392000000,
           "mins":10080,"groupId":"g:main"}],"renewsAt":1741392000000})"},
      {R"({"period":"fortnight","periodStart":1740787200,"periodEnd":1741046400,
           "usedPercent":10})",
       R"({"windows":[{"id":"g:4320","kind":"w","leftPct":90,"resetsAt":1741046400000,
           "mins":4320,"groupId":"g:main"}],"renewsAt":1741046400000})"},
      // 90 s is 1.5 minutes, rounded away from zero to 2; 30 s rounds to 1; 29 s to 0.
      {R"({"periodStart":1740787200,"periodEnd":1740787290,"usedPercent":10})",
       R"({"windows":[{"id":"g:2","kind":"s","leftPct":90,"resetsAt":1740787290000,
           "mins":2,"groupId":"g:main"}],"renewsAt":1740787290000})"},
      {R"({"periodStart":1740787200,"periodEnd":1740787230,"usedPercent":10})",
       R"({"windows":[{"id":"g:1","kind":"s","leftPct":90,"resetsAt":1740787230000,
           "mins":1,"groupId":"g:main"}],"renewsAt":1740787230000})"},
      {R"({"periodStart":1740787200,"periodEnd":1740787229,"usedPercent":10})",
       R"({"renewsAt":1740787229000})"},
      {R"({"period":"unknown","periodEnd":1741392000,"usedPercent":10})",
       R"({"renewsAt":1741392000000})"},
      // No percent: no window, the plan and renewal still count.
      {R"({"period":"weekly","periodEnd":1741392000,"usedPercent":null,"tier":"Heavy"})",
       R"({"plan":"Heavy","renewsAt":1741392000000})"},
      // A period that has ended: the window is dropped and nothing renews.
      {R"({"period":"weekly","periodEnd":1740787200,"usedPercent":10})", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(reading_of("g", c.answer), parse(c.reading)) << c.answer;
  // The mapping is the same when called directly.
  const json answer = parse(cases[0].answer);
  EXPECT_EQ(grok_reading_build(answer, kNow).windows.at(0).id, "g:5h");
}

TEST(ReadingBuild, ManusWindowsBalanceAndRenewal) {
  struct Case {
    const char* answer;
    const char* reading;
  };
  const Case cases[] = {
      {R"({"total_credits":1000,"refresh_credits":300,"max_refresh_credits":400,
           "refresh_interval":"weekly","next_refresh_time":1741392000,
           "periodic_credits":1500,"pro_monthly_credits":2000,"current_period_end":1743465600})",
       R"({"windows":[
           {"id":"m:refresh","kind":"w","leftPct":75,"resetsAt":1741392000000,"mins":10080,
            "groupId":"m:main"},
           {"id":"m:month","kind":"mo","leftPct":75,"resetsAt":1743465600000,
            "groupId":"m:main"}],
           "balances":[{"id":"m:credits","amount":700,"unit":"credits"}],
           "renewsAt":1743465600000})"},
      // Daily refresh without a reset time; no monthly window; more refresh than total.
      {R"({"total_credits":100,"refresh_credits":300,"max_refresh_credits":300,
           "refresh_interval":"Weekly","next_refresh_time":0,"periodic_credits":5,
           "pro_monthly_credits":0,"current_period_end":0})",
       R"({"windows":[{"id":"m:refresh","kind":"d","leftPct":100,"mins":1440,
           "groupId":"m:main"}],
           "balances":[{"id":"m:credits","amount":100,"unit":"credits"}]})"},
      {R"({"refresh_credits":10,"max_refresh_credits":0,"total_credits":null,
           "periodic_credits":0,"pro_monthly_credits":50,"current_period_end":1740787200})",
       "{}"},
      {R"({"periodic_credits":0,"pro_monthly_credits":50,"current_period_end":0})",
       R"({"windows":[{"id":"m:month","kind":"mo","leftPct":0,"groupId":"m:main"}]})"},
      {R"({"total_credits":12.5,"refresh_credits":null})",
       R"({"balances":[{"id":"m:credits","amount":12.5,"unit":"credits"}]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(reading_of("m", c.answer), parse(c.reading)) << c.answer;
}

TEST(ReadingBuild, KiroCreditsBonusAndOverage) {
  struct Case {
    const char* answer;
    const char* reading;
  };
  const Case cases[] = {
      {R"({"plan":"KIRO PRO","used":50,"limit":50,"gauge_pct":10,"resets_at":1743465600000,
           "bonus_used":12.34567,"bonus_limit":20,"bonus_days":3,"overage_used":3.5})",
       R"({"plan":"KIRO PRO","windows":[{"id":"kiro:credits","kind":"mo","leftPct":0,
           "resetsAt":1743465600000,"groupId":"kiro:main"}],
           "balances":[{"id":"kiro:bonus","amount":7.6543,"unit":"credits"}],
           "used":[{"id":"kiro:overage","amount":3.5,"unit":"credits","period":"mo"}],
           "renewsAt":1743465600000,"detail":["credits_depleted"]})"},
      // The bar's percent when used and limit are missing.
      {R"({"plan":null,"used":null,"limit":null,"gauge_pct":73,"resets_at":null})",
       R"({"windows":[{"id":"kiro:credits","kind":"mo","leftPct":27,"groupId":"kiro:main"}]})"},
      {R"({"used":5,"limit":0,"gauge_pct":100})",
       R"({"windows":[{"id":"kiro:credits","kind":"mo","leftPct":0,"groupId":"kiro:main"}],
           "detail":["credits_depleted"]})"},
      // Depleted with a reset time that has passed: no window, still out of credits.
      {R"({"used":60,"limit":50,"resets_at":1740787200000})", R"({"detail":["credits_depleted"]})"},
      {R"({"bonus_used":25,"bonus_limit":20})",
       R"({"balances":[{"id":"kiro:bonus","amount":0,"unit":"credits"}]})"},
      {R"({"bonus_used":1,"bonus_limit":null,"overage_used":null})", "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reading_of("kiro", c.answer), parse(c.reading)) << c.answer;
  }
}

TEST(ReadingBuild, CopilotOnlyForTheCurrentMonth) {
  struct Case {
    const char* answer;
    const char* reading;
    double now;
  };
  const Case cases[] = {
      {R"({"month":"2025-03","ai_credits":{"used":12.5,"included":10,"billed":2.5},
           "premium_requests":{"used":0,"included":0,"billed":0}})",
       R"({"used":[{"id":"copilot:ai-credits","amount":12.5,"unit":"ai_credits",
           "period":"mo"}],"renewsAt":1743465600000})",
       kNow},
      {R"({"month":"2025-03","ai_credits":{"used":"4"},"premium_requests":{"used":7}})",
       R"({"used":[
           {"id":"copilot:ai-credits","amount":4,"unit":"ai_credits","period":"mo"},
           {"id":"copilot:premium-requests","amount":7,"unit":"premium_requests",
            "period":"mo"}],"renewsAt":1743465600000})",
       kNow},
      {R"({"month":"2025-03","ai_credits":null,"premium_requests":{"used":0}})",
       R"({"used":[{"id":"copilot:premium-requests","amount":0,"unit":"premium_requests",
           "period":"mo"}],"renewsAt":1743465600000})",
       kNow},
      {R"({"month":"2025-03","ai_credits":null,"premium_requests":null})", "{}", kNow},
      // Last month's report, or no month at all, gives an empty reading.
      {R"({"month":"2025-02","ai_credits":{"used":5},"premium_requests":null})", "{}", kNow},
      {R"({"month":202503,"ai_credits":{"used":5}})", "{}", kNow},
      // December renews on the first of January.
      {R"({"month":"2025-12","ai_credits":{"used":1}})",
       R"({"used":[{"id":"copilot:ai-credits","amount":1,"unit":"ai_credits","period":"mo"}],
           "renewsAt":1767225600000})",
       1767225599999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reading_of("copilot", c.answer, c.now), parse(c.reading)) << c.answer;
  }
}

TEST(ReadingBuild, JetBrainsQuotaAndTopUp) {
  struct Case {
    const char* answer;
    const char* reading;
  };
  const Case cases[] = {
      {R"({"file_at":1,"left":8.5,"limit":10,"mins":43200,"resets_at":1743465600000,
           "topup_left":12.3456,"type":"Monthly","used":1.5})",
       R"({"windows":[{"id":"jetbrains:monthly","kind":"mo","leftPct":85,
           "resetsAt":1743465600000,"mins":43200,"groupId":"jetbrains:main"}],
           "balances":[{"id":"jetbrains:topup","amount":12.35,"unit":"credits"}],
           "renewsAt":1743465600000})"},
      {R"({"left":0.57,"limit":1,"mins":null,"resets_at":null,"topup_left":0})",
       R"({"windows":[{"id":"jetbrains:monthly","kind":"mo","leftPct":57,
           "groupId":"jetbrains:main"}]})"},
      {R"({"left":0.00001,"limit":10,"resets_at":1743465600000})",
       R"({"windows":[{"id":"jetbrains:monthly","kind":"mo","leftPct":0,
           "resetsAt":1743465600000,"groupId":"jetbrains:main"}],
           "renewsAt":1743465600000,"detail":["credits_depleted"]})"},
      // Used up, but the period has ended: the window goes and so does the flag.
      {R"({"left":0,"limit":10,"resets_at":1740787200000})", "{}"},
      {R"({"left":5,"limit":0,"topup_left":0.005})",
       R"({"balances":[{"id":"jetbrains:topup","amount":0.01,"unit":"credits"}]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reading_of("jetbrains", c.answer), parse(c.reading)) << c.answer;
  }
}

TEST(NumberTextFormat, IntegersShortestDecimalsAndNonNumbers) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {300, "300"},
      {300.0, "300"},
      {-7, "-7"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-0.0, "0"},
      {1e-7, "0.0000001"},
      {8999999999999999.0, "8999999999999999"},
      {9e15, "9000000000000000"},
      {1e16, "10000000000000000"},
      {18446744073709551615ULL, "18446744073709552000"},
      {-1.5e20, "-150000000000000000000"},
      {123.456, "123.456"},
      {-0.00125, "-0.00125"},
      {"300", "undefined"},
      {nullptr, "undefined"},
      {true, "undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text_format(c.value), c.text) << c.value.dump();
}

}  // namespace
}  // namespace tally
