#include "core/history_answer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tally {
namespace {

constexpr std::int64_t kAnswerNow = 1748779200000;  // 2025-06-01 12:00 UTC
constexpr std::int64_t kAnswerMin = 60000;
constexpr std::int64_t kAnswerDay = 86400000;

// The example of held points both sides of the answer hold to: held points of two cells among
// points in place, one of them not of whole numbers.
TEST(HistoryAnswer, WritesHeldPointsAsPointsInPlaceOfTheirOwnKind) {
  std::string answer;
  HistoryAnswerWriter writer(answer);
  writer.cell("c:5h");
  writer.point(0, 1748779140000, 40);
  writer.ahead(0, 1748779200000, 41);
  writer.cell("c:w");
  writer.ahead(1, 1748779200000, 7);
  writer.point(1, 1748779140000, 9);
  writer.ahead(0, 1748779200000.5, 50.25);
  writer.end(false);
  EXPECT_EQ(answer, "a\"c:5h\"`@ZAPKKYEcHab@FUcIaa\"c:w\"f`gd_EUcii1748779200000.5,50.25;c");
}

// Ten cells at one point a minute over `days` days up to kAnswerNow.
std::string answer_minutes_of(int days) {
  static const char* const kCells[] = {
      "c:5h", "c:w", "c:m:opus:w", "x:codex:300",     "x:codex:10080",
      "g:5h", "g:w", "m:mo",       "a:Gemini Pro:5h", "a:Gemini Flash:5h"};
  std::string text;
  for (std::int64_t at = kAnswerNow - days * kAnswerDay + kAnswerMin; at <= kAnswerNow;
       at += kAnswerMin) {
    int c = 0;
    for (const char* cell : kCells) {
      const int left = static_cast<int>(100 - (at / kAnswerMin / 3 + 7 * c++) % 101);
      text += "{\"at\":" + std::to_string(at) + ",\"id\":\"" + cell +
              "\",\"left\":" + std::to_string(left) + "}\n";
    }
  }
  return text;
}

TEST(HistoryAnswer, AHistoryHeldAsideCostsWhatTheSameHistoryInPlaceCosts) {
  const std::string file = answer_minutes_of(3);
  const std::string right = history_answer_of(file, kAnswerNow);
  // A clock behind by these holds aside the last six hours, or every point.
  for (const std::int64_t behind : {6 * 60 * kAnswerMin, 400 * kAnswerDay}) {
    const std::string held = history_answer_of(file, kAnswerNow - behind);
    // Only the points' kinds differ: a held point's first number is two more, which takes no
    // more room.
    EXPECT_EQ(held.size(), right.size()) << behind;
    EXPECT_NE(held, right) << behind;
  }
}

}  // namespace
}  // namespace tally
