#include "readers/grok/grok_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::kReadingNow;  // 2025-03-01T00:00:00Z

TEST(GrokReading, Periods) {
  const test::ReadingCase cases[] = {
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
      // 90 s is 1.5 minutes, rounded away from zero to 2; 30 s rounds to 1; 29 s to 0, which
      // measures nothing: a period that is neither named nor measured counts as a week.
      {R"({"periodStart":1740787200,"periodEnd":1740787290,"usedPercent":10})",
       R"({"windows":[{"id":"g:2","kind":"s","leftPct":90,"resetsAt":1740787290000,
           "mins":2,"groupId":"g:main"}],"renewsAt":1740787290000})"},
      {R"({"periodStart":1740787200,"periodEnd":1740787230,"usedPercent":10})",
       R"({"windows":[{"id":"g:1","kind":"s","leftPct":90,"resetsAt":1740787230000,
           "mins":1,"groupId":"g:main"}],"renewsAt":1740787230000})"},
      {R"({"periodStart":1740787200,"periodEnd":1740787229,"usedPercent":10})",
       R"({"windows":[{"id":"g:w","kind":"w","leftPct":90,"resetsAt":1740787229000,
           "mins":10080,"groupId":"g:main"}],"renewsAt":1740787229000})"},
      {R"({"period":"unknown","periodEnd":1741392000,"usedPercent":10})",
       R"({"windows":[{"id":"g:w","kind":"w","leftPct":90,"resetsAt":1741392000000,
           "mins":10080,"groupId":"g:main"}],"renewsAt":1741392000000})"},
      {R"({"usedPercent":12})",
       R"({"windows":[{"id":"g:w","kind":"w","leftPct":88,"mins":10080,"groupId":"g:main"}]})"},
      // A span too long for a 64-bit whole number is still named by its own digits.
      {R"({"periodStart":0,"periodEnd":1e21,"usedPercent":10})",
       R"({"windows":[{"id":"g:16666666666666666000","kind":"mo","leftPct":90,
           "resetsAt":1e24,"mins":1.6666666666666666e19,"groupId":"g:main"}],
           "renewsAt":1e24})"},
      // No percent: no window, the plan and renewal still count.
      {R"({"period":"weekly","periodEnd":1741392000,"usedPercent":null,"tier":"Heavy"})",
       R"({"plan":"Heavy","renewsAt":1741392000000})"},
      // A period that has ended: the window is dropped and nothing renews.
      {R"({"period":"weekly","periodEnd":1740787200,"usedPercent":10})", "{}"},
  };
  test::readings_expect(grok_reading_build, cases);
  // The mapping's own reading, before the card writer sees it.
  const json answer = answer_parse(cases[0].answer);
  EXPECT_EQ(grok_reading_build(answer, kReadingNow).windows.at(0).id, "g:5h");
}

}  // namespace
}  // namespace tally
