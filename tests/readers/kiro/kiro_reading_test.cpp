/*
 * Tests kiro_reading_build as a table. Each case pairs the fields read from the tool with the
 * reading JSON expected at the fixed now, and readings_expect runs every case through the builder.
 */
#include "readers/kiro/kiro_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::kReadingNow;
constexpr double kKiroReadingNow = kReadingNow;  // 2025-03-01T00:00:00Z

TEST(KiroReading, CreditsBonusAndOverage) {
  // Case 1: used equal to limit gives leftPct 0 and credits_depleted, even though the bar shows
  // 10. The bonus left is 20 − 12.34567, shown as 7.6543. Case 4: resets_at equals the fixed now,
  // so no window is built. Case 5: bonus use past its limit gives a balance of 0. Case 6: a null
  // bonus_limit or overage_used adds nothing.
  const test::ReadingCase cases[] = {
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
  test::readings_expect(kiro_reading_build, cases);
}

}  // namespace
}  // namespace tally
