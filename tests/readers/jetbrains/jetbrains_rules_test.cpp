/*
 * Tests jetbrains_reading_age, which gives a reading's age in whole seconds from a numeric file_at
 * stamp in milliseconds. It gives nullopt when the stamp is missing, is not a number or is not
 * positive, or when the value is not an object.
 */
#include "readers/jetbrains/jetbrains_rules.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(JetBrainsReadingAge, ComesFromAPositiveFileStampOnly) {
  const int64_t now = 1'700'000'000'000;
  struct Case {
    json value;
    std::optional<int64_t> age;
  };
  // Ages are cut to whole seconds, so 90500 ms gives 90 and 1999.5 ms gives 1, and a stamp ahead
  // of now gives 0 rather than a negative age.
  const Case cases[] = {
      {json{{"file_at", now - 90'500}}, 90},
      {json{{"file_at", static_cast<double>(now) - 1999.5}}, 1},
      {json{{"file_at", now + 60'000}}, 0},  // a stamp ahead of the clock
      {json{{"file_at", 0}}, std::nullopt},
      {json{{"file_at", -5}}, std::nullopt},
      {json{{"file_at", "1700000000000"}}, std::nullopt},
      {json{{"left", 3}}, std::nullopt},
      {json::array({now}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jetbrains_reading_age(c.value, now), c.age) << c.value.dump();
  }
}

}  // namespace
}  // namespace tally
