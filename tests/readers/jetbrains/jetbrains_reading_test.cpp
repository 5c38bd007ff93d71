/*
 * Tests jetbrains_reading_build, which turns the quota answer into a reading. The reading can hold
 * a monthly window whose leftPct is left over limit as a whole percent, a top-up balance rounded
 * to two decimals, a renewal time and a credits_depleted detail. Each case pairs an answer with
 * the expected reading JSON, and readings_expect compares them at the shared reading time.
 */
#include "readers/jetbrains/jetbrains_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::kReadingNow;
constexpr double kJetBrainsNow = kReadingNow;  // 2025-03-01T00:00:00Z

TEST(JetBrainsReading, QuotaAndTopUp) {
  // 8.5 of 10 gives leftPct 85, and a top-up of 12.3456 shows as 12.35. 0.00001 of 10 rounds to 0
  // and sets credits_depleted. A limit of 0 gives no window, yet a balance of 0.005 still shows as
  // 0.01, and a zero balance is left out.
  const test::ReadingCase cases[] = {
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
  test::readings_expect(jetbrains_reading_build, cases);
}

}  // namespace
}  // namespace tally
