#include "util/local_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace tally {
namespace {

// Unix seconds of a date and time counted as if it were UTC.
int64_t wall(int64_t y, unsigned mo, unsigned d, int64_t h, int64_t mi = 0) {
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60;
}

TEST(LocalTime, WallTimesAndInstantsInTheChosenZone) {
  struct Case {
    const char* zone;
    int64_t wall_secs;
    std::optional<int64_t> unix_secs;
  };
  const Case cases[] = {
      // Winter and summer time.
      {"Europe/Berlin", wall(2025, 1, 15, 12), wall(2025, 1, 15, 11)},
      {"Europe/Berlin", wall(2025, 7, 15, 12), wall(2025, 7, 15, 10)},
      // Clocks go forward at 02:00 to 03:00: 02:30 never shows.
      {"Europe/Berlin", wall(2025, 3, 30, 2, 30), std::nullopt},
      {"Europe/Berlin", wall(2025, 3, 30, 3), wall(2025, 3, 30, 1)},
      // Clocks go back at 03:00 to 02:00: 02:30 shows twice, the earlier one counts.
      {"Europe/Berlin", wall(2025, 10, 26, 2, 30), wall(2025, 10, 26, 0, 30)},
      // A zone whose summer time is half an hour, as a POSIX rule.
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", wall(2025, 10, 5, 2, 15), std::nullopt},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", wall(2025, 4, 6, 1, 45), wall(2025, 4, 5, 14, 45)},
      // An unknown zone stands for UTC.
      {"Not/AZone", wall(2025, 7, 15, 12), wall(2025, 7, 15, 12)},
  };
  for (const auto& c : cases) {
    ScopedTimeZone tz(c.zone);
    EXPECT_EQ(local_wall_to_unix(c.wall_secs), c.unix_secs) << c.zone << " " << c.wall_secs;
    if (c.unix_secs) {
      EXPECT_EQ(local_wall_of(*c.unix_secs * 1000 + 250), c.wall_secs * 1000 + 250) << c.zone;
    }
  }
}

TEST(LocalTime, ScopedZonesNestAndPutTheOuterOneBack) {
  const int64_t summer = wall(2025, 7, 15, 12);
  ScopedTimeZone outer("America/New_York");
  {
    ScopedTimeZone inner("Asia/Tokyo");
    EXPECT_EQ(local_offset_at(summer), 9 * 3600);
  }
  EXPECT_EQ(local_offset_at(summer), -4 * 3600);
  // An instant before the epoch, and the far ends of the range, still have an offset.
  EXPECT_EQ(local_offset_at(wall(1969, 12, 31, 12)), -5 * 3600);
  EXPECT_FALSE(local_wall_of(INT64_MIN + 1000));
  EXPECT_EQ(local_wall_of(INT64_MAX - 1000), INT64_MAX - 1000 - 5 * 3600 * 1000);
}

TEST(LocalTime, AZoneTakenOnceKeepsItsOffsetsWhenTheZoneInForceChanges) {
  const int64_t summer = wall(2025, 7, 15, 12);
  const uint64_t lookups = local_zone_lookups();
  // The guard that put the zone in place is gone; the zone taken stays.
  const LocalZone taken = [] {
    ScopedTimeZone berlin("Europe/Berlin");
    return LocalZone::current();
  }();
  ScopedTimeZone tokyo("Asia/Tokyo");
  LocalZone copy = taken;
  EXPECT_EQ(copy.offset_at(summer), 2 * 3600);
  EXPECT_EQ(copy.offset_at(wall(2025, 1, 15, 12)), 3600);
  EXPECT_EQ(copy.wall_to_unix(wall(2025, 3, 30, 2, 30)), std::nullopt);
  EXPECT_EQ(taken.wall_of(summer * 1000), (summer + 2 * 3600) * 1000);
  // Conversions with a zone taken look nothing up; the next one taken is the new zone.
  EXPECT_EQ(local_zone_lookups() - lookups, 1u);
  copy = LocalZone::current();
  EXPECT_EQ(copy.offset_at(summer), 9 * 3600);
  EXPECT_EQ(taken.offset_at(summer), 2 * 3600);
  EXPECT_EQ(local_zone_lookups() - lookups, 2u);
}

TEST(MonthOps, MonthKeyAndMonthStartInUtc) {
  EXPECT_EQ(month_key_format(1742040000000), "2025-03");
  EXPECT_EQ(month_start_secs(1742040000000), 1740787200);
  EXPECT_EQ(month_key_format(1767225599999), "2025-12");
  EXPECT_EQ(month_start_secs(1767225600000), 1767225600);
  EXPECT_EQ(month_key_format(-1), "1969-12");
  EXPECT_EQ(month_start_secs(-1), -2678400);
  EXPECT_EQ(month_key_format(std::nan("")), "");
  EXPECT_EQ(month_start_secs(std::nan("")), 0);
  EXPECT_EQ(month_key_format(1e300), "");
  EXPECT_EQ(month_start_secs(-1e300), 0);
}

}  // namespace
}  // namespace tally
