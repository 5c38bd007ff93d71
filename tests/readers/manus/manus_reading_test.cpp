/*
 * Tests manus_reading_build with a table of parsed Manus answers, whose times are in seconds, and
 * the readings expected at the fixed now. A separate check covers rounding of the percent left.
 */
#include "readers/manus/manus_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::kReadingNow;
constexpr double kManusNow = kReadingNow;  // 2025-03-01T00:00:00Z

// Builds the reading for one answer text at the given now, the fixed now by default.
json manus_reading_of(std::string_view answer, double now = kManusNow) {
  return test::reading_of(manus_reading_build, answer, now);
}

TEST(ManusReading, WindowsBalanceAndRenewal) {
  // Case 1: refresh 300 of 400 leaves 75%, and 10080 minutes is a week. Times in seconds become
  // milliseconds. Periodic 1500 of 2000 leaves 75%, and the balance is 1000 − 300 = 700. Case 2:
  // no monthly window when pro_monthly_credits is 0. Case 3: a max of 0 gives no refresh window,
  // and a period end equal to now gives no month window or renewal. Case 4: a period end of 0
  // keeps the window without resetsAt.
  const test::ReadingCase cases[] = {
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
  test::readings_expect(manus_reading_build, cases);
}

// In doubles, 57 / 100 × 100 comes to 56.99999999999999. Without the slack the percent would drop
// to 56.
TEST(ManusReading, PercentLeftSlackKeepsAWholeQuotient) {
  // The slack catches a quotient that falls just below a whole percent: 57 / 100 × 100.
  EXPECT_EQ(manus_reading_of(R"({"refresh_credits":57,"max_refresh_credits":100})")
                .at("windows")
                .at(0)
                .at("leftPct"),
            57);
}

}  // namespace
}  // namespace tally
