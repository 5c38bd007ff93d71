/*
 * Tests kiro_usage_parse, which reads the kiro usage command's output and error streams at a given
 * time. It returns a nine-member answer or an error. Cases cover covered credits, the gauge bar,
 * plan names, bonus credits and overage, as well as which of the sign-in, admin and unavailable
 * messages wins. They also check that colour codes are ignored and that a month/day reset rolls to
 * its next occurrence. kiro_v2_rejected is checked separately, and a locale-parameterized test
 * confirms that decimal points always read as points.
 */
#include "readers/kiro/kiro_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "support/locale.h"

namespace tally {
namespace {

// The fixed clock every case uses unless it passes its own.
constexpr int64_t kKiroNow = 1748736000000;  // 2025-06-01T00:00:00Z

// The answer with every member null but those given.
json answer_with(const json& members) {
  // Every answer carries all nine members, so expected values start from nulls and update
  // overwrites only the members a case names.
  json answer = {{"plan", nullptr},        {"used", nullptr},       {"limit", nullptr},
                 {"gauge_pct", nullptr},   {"resets_at", nullptr},  {"bonus_used", nullptr},
                 {"bonus_limit", nullptr}, {"bonus_days", nullptr}, {"overage_used", nullptr}};
  answer.update(members);
  return answer;
}

struct ParseCase {
  const char* name;
  std::string out;
  std::string err;
  json expected;  // the answer, or the error text as a JSON string
};

// Compares whole answers rather than chosen members, so any unexpected non-null member fails the
// case.
void kiro_expect_cases(const std::vector<ParseCase>& cases, int64_t now = kKiroNow) {
  for (const auto& c : cases) {
    const Outcome got = kiro_usage_parse(c.out, c.err, now);
    if (c.expected.is_string()) {
      EXPECT_FALSE(got.value) << c.name << ": " << got.value->dump();
      EXPECT_EQ(got.error, c.expected.get<std::string>()) << c.name;
    } else {
      ASSERT_TRUE(got.value) << c.name << ": " << got.error;
      EXPECT_EQ(*got.value, c.expected) << c.name;
    }
  }
}

TEST(KiroUsageParse, NumbersPlansAndGates) {
  // An answer needs at least one number, so a plan name alone is refused. Plan text is trimmed and
  // stops at a following '|'. Overage is taken only after an 'Overages: Enabled' line, and its
  // label matches in any case. A reset of 07/01 read at kKiroNow falls in the same year.
  kiro_expect_cases({
      {"covered", "Credits (12.5 of 50 covered in plan)", "",
       answer_with({{"used", 12.5}, {"limit", 50.0}})},
      {"bar", "████ 73%", "", answer_with({{"gauge_pct", 73.0}})},
      {"plan without numbers", "Plan: KIRO PRO", "", "kiro: unexpected answer, fields none"},
      {"empty", "", "", "kiro: unexpected answer, fields none"},
      // \d also takes other scripts' digits; such a capture counts as missing.
      {"arabic digits", "(١٢ of ٥٠ covered", "", "kiro: unexpected answer, fields none"},
      {"estimated usage plan", "Estimated Usage | resets on 07/01 | KIRO PRO\n█ 5%", "",
       answer_with({{"gauge_pct", 5.0}, {"plan", "KIRO PRO"}, {"resets_at", 1751328000000}})},
      {"plan line", "  Plan:  Kiro Free trial  | more\n█ 5%", "",
       answer_with({{"gauge_pct", 5.0}, {"plan", "Kiro Free trial"}})},
      {"plan column", "| KIRO PRO+ POWER \n█ 5%", "",
       answer_with({{"gauge_pct", 5.0}, {"plan", "KIRO PRO+ POWER"}})},
      {"bonus and days", "█ 1%\nBonus credits: 120.5/500 expires in 1 day", "",
       answer_with({{"gauge_pct", 1.0},
                    {"bonus_used", 120.5},
                    {"bonus_limit", 500.0},
                    {"bonus_days", 1.0}})},
      {"overage shown only when enabled", "█ 1%\nCredits used: 3.5", "",
       answer_with({{"gauge_pct", 1.0}})},
      {"overage enabled", "█ 1%\nOverages: Enabled\ncredits USED: 3.5", "",
       answer_with({{"gauge_pct", 1.0}, {"overage_used", 3.5}})},
      // Both streams are read.
      {"numbers on stderr", "", "(1 of 2 covered", answer_with({{"used", 1.0}, {"limit", 2.0}})},
  });
}

TEST(KiroUsageParse, SignInAdminAndUnavailableInThatOrder) {
  // Not logged in wins over the admin message, and admin wins over usage being unavailable.
  // Matching ignores case and looks at both streams.
  kiro_expect_cases({
      {"signed out and managed", "Not logged in. Plan managed by admin.", "",
       "kiro: not logged in"},
      {"expired in capitals", "█ 5%", "LOGIN SESSION HAS EXPIRED", "kiro: not logged in"},
      {"auth portal", "Failed to initialize auth portal", "", "kiro: not logged in"},
      {"managed by your admin", "Your plan is managed by your admin\n█ 5%", "",
       "kiro: plan managed by admin"},
      {"managed and unavailable", "managed by admin; could not retrieve usage information", "",
       "kiro: plan managed by admin"},
      {"unavailable", "Could not retrieve usage information", "", "kiro: usage not available"},
  });
}

TEST(KiroUsageParse, ColouredOutputReadsLikePlainOutput) {
  const std::string plain =
      "Estimated Usage | resets on 2030-07-01 | KIRO PRO\n"
      "████████ 25%\n"
      "Credits (12.5 of 50 covered in plan)\n"
      "Bonus credits: 120.5/500 expires in 12 days\n";
  // The coloured copy adds a title sequence, style and cursor escapes, and CRLF line ends, and it
  // must give the same answer as the plain text.
  const std::string coloured =
      "\x1b]0;kiro usage\x07\x1b[1mEstimated Usage\x1b[0m | resets on 2030-07-01 | KIRO PRO\r\n"
      "\x1b[38;5;2m████████\x1b[0m 25%\r\n"
      "Credits (\x1b[1m12.5\x1b[0m of 50 covered in plan)\r\n"
      "\x1b[?25lBonus credits: 120.5/500 \x1b[2mexpires in 12 days\x1b[0m\r\n";
  const json expected = answer_with({{"plan", "KIRO PRO"},
                                     {"used", 12.5},
                                     {"limit", 50.0},
                                     {"gauge_pct", 25.0},
                                     {"resets_at", 1909094400000},
                                     {"bonus_used", 120.5},
                                     {"bonus_limit", 500.0},
                                     {"bonus_days", 12.0}});
  kiro_expect_cases({{"plain", plain, "", expected}, {"coloured", coloured, "", expected}});
}

TEST(KiroUsageParse, MonthDayResetIsTheNextSuchDate) {
  struct ResetCase {
    const char* reset;
    int64_t now;
    json expected;
  };
  // A month/day reset resolves to 00:00 UTC on its next date strictly after now, so a reading at
  // or past that instant moves to the next year. A date that exists in no year, or a month past
  // 12, gives null.
  const ResetCase cases[] = {
      {"02/30", kKiroNow, nullptr},                 // in no year
      {"13/01", kKiroNow, nullptr},                 // no such month
      {"01/05", 1735646400000, 1736035200000},      // read on 2024-12-31
      {"01/05", 1735905600000, 1736035200000},      // read on 2025-01-03
      {"01/05", 1736071200000, 1767571200000},      // read during 2025-01-05
      {"01/05", 1736035200000, 1767571200000},      // its 00:00 is not later
      {"02/29", 1709164800000 - 1, 1709164800000},  // 2024 is a leap year
      {"2030-07-01", kKiroNow, 1909094400000},      // a full date: 00:00 UTC
      {"2030-02-30", kKiroNow, nullptr},
  };
  for (const auto& c : cases) {
    // The 5% gauge makes the answer valid even when the reset comes out null.
    const std::string out = std::string("█ 5% resets on ") + c.reset;
    const Outcome got = kiro_usage_parse(out, "", c.now);
    ASSERT_TRUE(got.value) << c.reset;
    EXPECT_EQ(got.value->at("resets_at"), c.expected) << c.reset << " at " << c.now;
  }
}

// The phrase and the --v2 flag must both appear on the same stream, and a different flag does not
// count.
TEST(KiroUsageParse, ToolRejectingTheV2Flag) {
  const std::string message = "error: unexpected argument '--v2' found";
  EXPECT_TRUE(kiro_v2_rejected("", message));
  EXPECT_TRUE(kiro_v2_rejected(message, ""));
  // Both words on one stream; split over the two they are something else.
  EXPECT_FALSE(kiro_v2_rejected("unexpected argument", "--v2"));
  EXPECT_FALSE(kiro_v2_rejected("", "error: unexpected argument '--v3' found"));
}

// Numbers read the same whatever the process locale says about decimal points.
class KiroUsageParseLocale : public test::UnderLocale {};

// 12.5 must read as 12.5 even under a locale whose decimal separator is a comma.
TEST_P(KiroUsageParseLocale, DecimalPointIsAlwaysAPoint) {
  const Outcome got = kiro_usage_parse("(12.5 of 50 covered", "", kKiroNow);
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(got.value->at("used"), 12.5);
  EXPECT_EQ(got.value->at("limit"), 50.0);
}

// Runs the test once for each locale the support helper supplies.
INSTANTIATE_TEXT_LOCALES(KiroUsageParseLocale);

}  // namespace
}  // namespace tally
