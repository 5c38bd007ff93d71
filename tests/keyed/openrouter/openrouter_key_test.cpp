/*
 * Tests the OpenRouter key parser and its reading builder. The parser turns a status and body into
 * a cache value or an error text. The reading builder turns that cache value into a spend, a
 * window or a balance with a depleted flag.
 */
#include "keyed/openrouter/openrouter_key.h"

#include <gtest/gtest.h>

#include "keyed/keyed_parse_support.h"
#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::parsed;

TEST(OpenRouterParse, AnswersAndFailures) {
  struct Case {
    uint16_t status;
    const char* body;
    const char* expected;  // the cache value, or the error text as a JSON string
  };
  // limit_reset is trimmed and lower-cased, and a usage_monthly of the wrong type becomes null.
  // resets_at comes from the first budget with scope key_limit, as milliseconds from its ISO time;
  // other scopes and later key_limit budgets are ignored. An empty data object or a text usage
  // rejects the answer. 401 and 403 mean a refused key whatever the body.
  const Case cases[] = {
      {200,
       R"({"data":{"limit":10,"limit_remaining":2.5,"limit_reset":" Weekly ","usage":7.5,
          "usage_monthly":"x","budgets":[{"scope":"other","resets_at":"2025-01-01"},
          {"scope":"key_limit","resets_at":"2025-03-10T00:00:00Z"},
          {"scope":"key_limit","resets_at":"2025-04-01"}]}})",
       R"({"limit":10.0,"limit_remaining":2.5,"limit_reset":"weekly","usage":7.5,
          "usage_monthly":null,"resets_at":1741564800000.0})"},
      // The first key-limit budget decides, also without a reset time.
      {200, R"({"data":{"usage":1,"budgets":[{"scope":"key_limit"},
          {"scope":"key_limit","resets_at":"2025-04-01"}]}})",
       R"({"limit":null,"limit_remaining":null,"limit_reset":null,"usage":1.0,
          "usage_monthly":null,"resets_at":null})"},
      {200, R"({"data":{}})", R"("openrouter: unexpected answer, fields data / data: ")"},
      {200, R"({"data":{"usage":"3"}})",
       R"("openrouter: unexpected answer, fields data / data: usage")"},
      {401, "{}", R"("OpenRouter key not accepted")"},
      {403, "null", R"("OpenRouter key not accepted")"},
      {429, R"({"error":{"code":429}})", R"("openrouter: HTTP 429 429")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(openrouter_key_parse, c.status, c.body), answer_parse(c.expected)) << c.body;
  }
}

TEST(OpenRouterReading, WindowBalanceSpendAndFlag) {
  // Without a limit, only usage shows, as spend. With a limit, remaining over limit gives leftPct:
  // 2.5 of 10 is 25. Weekly maps to kind w with 10080 minutes, monthly to kind mo with no length,
  // and no reset period to a balance instead. Zero or less remaining sets credits_depleted.
  const test::ReadingCase cases[] = {
      {R"({"limit":null,"usage":3.2})",
       R"({"spend":[{"id":"openrouter:usage","amount":3.2,"currency":"USD"}]})"},
      {R"({"limit":10,"limit_remaining":2.5,"limit_reset":"weekly","resets_at":1741564800000})",
       R"({"windows":[{"id":"openrouter:key","kind":"w","leftPct":25,"resetsAt":1741564800000,
          "mins":10080,"groupId":"openrouter:main"}]})"},
      {R"({"limit":10,"limit_remaining":5,"limit_reset":"monthly"})",
       R"({"windows":[{"id":"openrouter:key","kind":"mo","leftPct":50,"groupId":"openrouter:main"}]})"},
      {R"({"limit":10,"limit_remaining":0,"limit_reset":null})",
       R"({"balances":[{"id":"openrouter:key-left","amount":0,"unit":"money","currency":"USD"}],
          "detail":["credits_depleted"]})"},
      {R"({"limit":10,"limit_remaining":null,"limit_reset":"monthly"})", R"({})"},
      // A window whose reset time has passed is dropped; the flag stays.
      {R"({"limit":4,"limit_remaining":-1,"limit_reset":"daily","resets_at":1000})",
       R"({"detail":["credits_depleted"]})"},
  };
  test::readings_expect(openrouter_reading_build, cases);
}

}  // namespace
}  // namespace tally
