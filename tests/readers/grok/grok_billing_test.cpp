/*
 * Checks grok_billing_parse, which turns the result of the Grok billing answer into a fixed object
 * of nine members or a "format changed" error listing the fields it saw. It also checks
 * grok_error_text, which reduces an RPC error to one short line. expect_cases runs each case
 * through the parser and either compares the error text or checks that all nine members are
 * present and that the listed ones match. A locale-parameterized test shows that numeric texts
 * read the same under each locale the instantiation supplies.
 */
#include "readers/grok/grok_billing.h"

#include <gtest/gtest.h>

#include <string>

#include "support/locale.h"

namespace tally {
namespace {

constexpr int64_t kStart = 1748822400;  // 2025-06-02T00:00:00Z

struct BillingCase {
  const char* name;
  const char* result;  // the billing answer's result
  json expected;       // members to check, or the error text as a JSON string
};

// Only the members a case lists are compared, so each case names just what it tests, while the
// size check catches a member added or lost.
void expect_cases(const std::vector<BillingCase>& cases) {
  for (const auto& c : cases) {
    const Outcome got = grok_billing_parse(json::parse(c.result));
    if (c.expected.is_string()) {
      EXPECT_FALSE(got.value) << c.name << ": " << (got.value ? got.value->dump() : "");
      EXPECT_EQ(got.error, c.expected.get<std::string>()) << c.name;
      continue;
    }
    ASSERT_TRUE(got.value) << c.name << ": " << got.error;
    EXPECT_EQ(got.value->size(), 9u) << c.name;  // every member, always
    for (const auto& [key, value] : c.expected.items()) {
      EXPECT_EQ(got.value->at(key), value) << c.name << ": " << key;
    }
  }
}

// A config whose period runs from kStart for `span` seconds, 10% used.
std::string span_config(int64_t span) {
  // For example, span 3600 gives a start of kStart and an end of kStart + 3600.
  return R"({"config":{"creditUsagePercent":10,"billingPeriodStart":)" + std::to_string(kStart) +
         R"(,"billingPeriodEnd":)" + std::to_string(kStart + span) + "}}";
}

TEST(GrokBillingParse, PeriodFromTheTypeOrTheSpan) {
  // Span boundaries: a week plus an hour is still weekly, but one more second is unknown. 28 and
  // 31 days are monthly while 27 days is not, and a day less an hour is daily.
  const std::string week_plus_hour = span_config(604800 + 3600);
  const std::string week_plus_3601 = span_config(604800 + 3601);
  const std::string month31 = span_config(31 * 86400);
  const std::string month28 = span_config(28 * 86400);
  const std::string days27 = span_config(27 * 86400);
  const std::string day_less_hour = span_config(86400 - 3600);
  // A period type wins over a one-day span. A repeated type prefix is stripped and the rest
  // lowercased, so the Quarterly case gives "quarterly". UNSPECIFIED falls back to the span, and
  // with no start the period is unknown.
  expect_cases({
      {"type decides",
       R"({"config":{"creditUsagePercent":1,"currentPeriod":
          {"type":"USAGE_PERIOD_TYPE_WEEKLY","start":0,"end":86400}}})",
       {{"period", "weekly"}, {"periodStart", 0}, {"periodEnd", 86400}}},
      {"prefix repeated, own word",
       R"({"config":{"creditUsagePercent":1,"currentPeriod":
          {"type":"USAGE_PERIOD_TYPE_USAGE_PERIOD_TYPE_Quarterly"}}})",
       {{"period", "quarterly"}}},
      {"unspecified falls back to the span",
       R"({"config":{"creditUsagePercent":1,"currentPeriod":
          {"type":"USAGE_PERIOD_TYPE_UNSPECIFIED","start":0,"end":86400}}})",
       {{"period", "daily"}}},
      {"week and an hour", week_plus_hour.c_str(), {{"period", "weekly"}}},
      {"week and 3601 seconds", week_plus_3601.c_str(), {{"period", "unknown"}}},
      {"31 days", month31.c_str(), {{"period", "monthly"}}},
      {"28 days", month28.c_str(), {{"period", "monthly"}}},
      {"27 days", days27.c_str(), {{"period", "unknown"}}},
      {"a day less an hour", day_less_hour.c_str(), {{"period", "daily"}}},
      {"no start",
       R"({"config":{"creditUsagePercent":1,"billingPeriodEnd":5}})",
       {{"period", "unknown"}, {"periodStart", nullptr}, {"periodEnd", 5}}},
  });
}

// Times: an RFC 3339 offset is applied, so 02:00+02:00 is kStart, and fractions are dropped.
// currentPeriod wins over billingPeriodStart. A millisecond value is divided down to seconds, and
// -1e300 saturates to INT64_MIN. A padded text or a date without a time gives null.
TEST(GrokBillingParse, TimesAndNumbers) {
  // Numbers: {"val":x} is unwrapped, and percent texts are trimmed but must be decimal. 130 clamps
  // to 100 and -3 to 0. used 50 against limit 200 gives 25, while limit 0 gives null. Tier control
  // characters are removed, the snake_case key wins even when null, and the tier is cut at 40
  // characters with Å counted as one.
  expect_cases({
      {"RFC 3339 texts, current period before the config's",
       R"({"config":{"creditUsagePercent":"  42.5 ","billingPeriodStart":1,
          "currentPeriod":{"start":"2025-06-02T02:00:00+02:00","end":"2025-06-09T00:00:00.9Z"}}})",
       {{"usedPercent", 42.5}, {"periodStart", kStart}, {"periodEnd", kStart + 604800}}},
      {"milliseconds and numeric texts",
       R"({"config":{"creditUsagePercent":{"val":5},"billingPeriodStart":"1748822400",
          "billingPeriodEnd":1749427200000.0}})",
       {{"usedPercent", 5.0}, {"periodStart", kStart}, {"periodEnd", kStart + 604800}}},
      {"time texts are not trimmed, other forms are none",
       R"({"config":{"creditUsagePercent":1,"billingPeriodStart":" 5",
          "billingPeriodEnd":"2025-06-09"}})",
       {{"periodStart", nullptr}, {"periodEnd", nullptr}}},
      {"huge time saturates",
       R"({"config":{"creditUsagePercent":1,"billingPeriodEnd":-1e300}})",
       {{"periodEnd", INT64_MIN}}},
      {"percent clamped", R"({"config":{"creditUsagePercent":130}})", {{"usedPercent", 100.0}}},
      {"percent from used and limit",
       R"({"config":{"monthlyLimit":"200","used":{"val":50},"billingPeriodEnd":1}})",
       {{"usedPercent", 25.0}}},
      {"limit 0 with an end",
       R"({"config":{"monthlyLimit":0,"used":5,"billingPeriodEnd":1}})",
       {{"usedPercent", nullptr}, {"periodEnd", 1}}},
      {"on-demand, balance, unified and tier",
       R"({"subscription_tier":"Heavy\u0007\u0085 tier ","subscriptionTier":"other",
          "config":{"creditUsagePercent":-3,"onDemandCap":{"val":"20"},"onDemandUsed":"x",
          "prepaidBalance":1.25,"isUnifiedBillingUser":false}})",
       {{"usedPercent", 0.0},
        {"onDemandCap", 20.0},
        {"onDemandUsed", nullptr},
        {"prepaidBalance", 1.25},
        {"unified", false},
        {"tier", "Heavy tier "}}},
      {"tier of the camel-case name, cut at 40",
       R"({"subscriptionTier":"ÅBCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq",
          "config":{"creditUsagePercent":1,"isUnifiedBillingUser":"yes"}})",
       {{"tier", "ÅBCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"}, {"unified", nullptr}}},
      {"a tier that is not a text",
       R"({"subscription_tier":null,"subscriptionTier":"x",
          "config":{"creditUsagePercent":1}})",
       {{"tier", nullptr}}},
      {"percent texts must be decimal",
       R"({"config":{"creditUsagePercent":"inf",
          "billingPeriodEnd":1}})",
       {{"usedPercent", nullptr}}},
  });
}

// With no config object, the error lists the top-level keys sorted and with punctuation removed,
// so a-b shows as ab, or "none" for null. A config with neither a percent nor an end adds its own
// keys after " / config: ".
TEST(GrokBillingParse, UnknownShapes) {
  expect_cases({
      {"null", "null", "grok: format changed, fields none"},
      {"no config", R"({"b":1,"a-b":2})", "grok: format changed, fields ab,b"},
      {"config not an object", R"({"config":[1]})", "grok: format changed, fields config"},
      {"neither percent nor end", R"({"tier":"x","config":{"monthlyLimit":0,"used":5}})",
       "grok: format changed, fields config,tier / config: monthlyLimit,used"},
  });
}

TEST(GrokErrorText, SignInMethodAndMessage) {
  struct ErrorCase {
    const char* error;
    const char* text;
  };
  // UNAUTHORIZED and a login hint both mean not signed in. The integer code -32601 with "Method
  // not found" means format changed, but -32601.0 just shows the message. A message of only spaces
  // and control characters, or a non-object, gives "grok: error", and newlines are removed.
  const ErrorCase cases[] = {
      {R"({"code":-32000,"message":"UNAUTHORIZED"})", "grok: not signed in"},
      {R"({"code":-32601,"message":"x","data":{"hint":"Run GROK LOGIN"}})", "grok: not signed in"},
      {R"({"code":-32601,"message":"Method not found"})", "grok: format changed, method not found"},
      {R"({"code":-32601.0,"message":"Method not found"})", "grok: Method not found"},
      {R"({"code":1,"message":""})", "grok: error"},
      {R"({"code":1,"message":" \u0000\u009f "})", "grok: error"},
      {R"({"message":"  line one\nline two  "})", "grok: line oneline two"},
      {R"("just text")", "grok: error"},
      {"null", "grok: error"},
  };
  for (const auto& c : cases) EXPECT_EQ(grok_error_text(json::parse(c.error)), c.text) << c.error;

  // Cut after 120 kept characters, then trimmed.
  const std::string long_message = std::string(119, 'a') + "\x01" + " " + std::string(50, 'b');
  EXPECT_EQ(grok_error_text(json{{"message", long_message}}), "grok: " + std::string(119, 'a'));
}

// Numbers read the same whatever the process locale says about decimal points.
class GrokBillingParseLocale : public test::UnderLocale {};

TEST_P(GrokBillingParseLocale, NumericTexts) {
  // A leading plus sign is accepted and the fraction of the time is dropped, so the end equals
  // kStart.
  const Outcome got = grok_billing_parse(json::parse(
      R"({"config":{"creditUsagePercent":"12.5","billingPeriodEnd":"+1748822400.9"}})"));
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(got.value->at("usedPercent"), 12.5);
  EXPECT_EQ(got.value->at("periodEnd"), kStart);
}

INSTANTIATE_TEXT_LOCALES(GrokBillingParseLocale);

}  // namespace
}  // namespace tally
