/*
 * Keeps the time zone in force as a mutex-guarded GLib zone pointer, converts between instants and
 * wall times through it, and does proleptic Gregorian day arithmetic. ScopedTimeZone swaps that
 * pointer and restores the previous one. LocalZone::current takes a reference to whichever zone is
 * set, or builds the system's local zone when none is set, and each LocalZone holds and releases
 * its own reference. Each free local_* function takes a fresh LocalZone on every call, so each
 * call performs one lookup.
 */
#include "util/local_time.h"

#include <glib.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "util/saturate.h"

namespace tally {

namespace {

// The calendar's range: years -262144 to 262143.
constexpr int64_t kYearMin = -262144;
constexpr int64_t kYearMax = 262143;

std::mutex g_zone_mutex;
GTimeZone* g_zone = nullptr;  // a ScopedTimeZone's zone; none: the system's
std::atomic<uint64_t> g_zone_lookups{0};

// A reference to the zone in force.
GTimeZone* zone_ref() {
  // Counted before the lock, on every lookup, whether a scoped zone or the system's zone ends up
  // used.
  g_zone_lookups.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(g_zone_mutex);
    // The extra reference lets the LocalZone outlive the ScopedTimeZone, and the system zone is
    // built after the lock is released.
    if (g_zone != nullptr) return g_time_zone_ref(g_zone);
  }
  return g_time_zone_new_local();
}

bool leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The civil date of a time in milliseconds, or nothing outside the calendar's range.
std::optional<CivilDate> civil_of_ms(double ms) {
  if (!std::isfinite(ms)) return std::nullopt;
  // Flooring first puts -1 ms on day -1, which is 1969-12-31, rather than on 1970-01-01.
  const int64_t whole_ms = f64_to_int_sat<int64_t>(std::floor(ms));
  const CivilDate date = civil_from_days(floor_div(whole_ms, kMsPerDay));
  if (date.year < kYearMin || date.year > kYearMax) return std::nullopt;
  return date;
}

}  // namespace

ScopedTimeZone::ScopedTimeZone(std::string_view name) {
  GTimeZone* zone = g_time_zone_new_identifier(std::string(name).c_str());
  // An unknown name yields UTC rather than no zone, because a null g_zone would mean the system's
  // zone.
  if (zone == nullptr) zone = g_time_zone_new_utc();
  std::lock_guard lock(g_zone_mutex);
  previous_ = g_zone;
  g_zone = zone;
}

ScopedTimeZone::~ScopedTimeZone() {
  std::lock_guard lock(g_zone_mutex);
  // Drops this guard's reference and puts back the zone that was in force before it, so guards
  // nest in scope order.
  g_time_zone_unref(g_zone);
  g_zone = static_cast<GTimeZone*>(previous_);
}

LocalZone LocalZone::current() { return LocalZone(zone_ref()); }

LocalZone::LocalZone(const LocalZone& other)
    : zone_(g_time_zone_ref(static_cast<GTimeZone*>(other.zone_))) {}

LocalZone& LocalZone::operator=(const LocalZone& other) {
  if (this != &other) {
    // The new reference is taken before the old one is dropped, which keeps the zone alive when
    // both sides share it.
    GTimeZone* kept = g_time_zone_ref(static_cast<GTimeZone*>(other.zone_));
    g_time_zone_unref(static_cast<GTimeZone*>(zone_));
    zone_ = kept;
  }
  return *this;
}

LocalZone::~LocalZone() { g_time_zone_unref(static_cast<GTimeZone*>(zone_)); }

int64_t LocalZone::offset_at(int64_t unix_secs) const {
  auto* zone = static_cast<GTimeZone*>(zone_);
  const gint interval = g_time_zone_find_interval(zone, G_TIME_TYPE_UNIVERSAL, unix_secs);
  // A negative interval means GLib found none, and that case counts as offset 0.
  return interval < 0 ? 0 : g_time_zone_get_offset(zone, interval);
}

std::optional<int64_t> LocalZone::wall_to_unix(int64_t wall_secs) const {
  // Every zone's offset changes at most once within a day, so the offsets in force a day
  // before, at and a day after the wall time, read as if it were UTC, cover every instant
  // that can show it.
  std::optional<int64_t> earliest;
  for (int64_t probe :
       {sat_sub(wall_secs, kSecsPerDay), wall_secs, sat_add(wall_secs, kSecsPerDay)}) {
    const int64_t offset = offset_at(probe);
    const int64_t instant = sat_sub(wall_secs, offset);
    // Take a day when clocks go from +1h to +2h at 02:00. Wall 02:30 read with +1h gives an
    // instant at which +2h holds, and read with +2h gives one at which +1h holds, so neither
    // passes and nothing is answered. When clocks go back, both offsets pass and the smaller
    // instant wins.
    if (offset_at(instant) != offset) continue;  // that offset is not in force then
    if (!earliest || instant < *earliest) earliest = instant;
  }
  return earliest;
}

std::optional<int64_t> LocalZone::wall_of(int64_t unix_ms) const {
  // floor_div keeps an instant such as -1 ms in second -1, the second it actually lies in.
  const int64_t offset_ms = offset_at(floor_div(unix_ms, 1000)) * 1000;
  int64_t wall = 0;
  // A sum outside the 64-bit range answers nothing instead of wrapping.
  if (__builtin_add_overflow(unix_ms, offset_ms, &wall)) return std::nullopt;
  return wall;
}

uint64_t local_zone_lookups() { return g_zone_lookups.load(std::memory_order_relaxed); }

int64_t local_offset_at(int64_t unix_secs) { return LocalZone::current().offset_at(unix_secs); }

std::optional<int64_t> local_wall_to_unix(int64_t wall_secs) {
  return LocalZone::current().wall_to_unix(wall_secs);
}

std::optional<int64_t> local_wall_of(int64_t unix_ms) {
  return LocalZone::current().wall_of(unix_ms);
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so February ends the year and its leap day needs no special
  // case. Eras are 400-year cycles of 146097 days. For 1970-01-01 the sum reaches 719468, so
  // subtracting that number makes the date day 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilDate civil_from_days(int64_t z) {
  // Moves day 0 onto the March-based count used above and then undoes days_from_civil step by
  // step; months 1 and 2 belong to the next civil year.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, because it indexes the table directly.
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

std::string month_key_format(double ms) {
  const auto date = civil_of_ms(ms);
  if (!date) return {};
  char buf[32];
  // Years past 9999 get a plus and negative years a minus, both zero-padded to four digits; year
  // 12345 in March gives "+12345-03".
  const char* sign = date->year < 0 ? "-" : (date->year > 9999 ? "+" : "");
  const long long year = date->year < 0 ? -date->year : date->year;
  std::snprintf(buf, sizeof buf, "%s%04lld-%02u", sign, year, date->month);
  return buf;
}

int64_t month_start_secs(double ms) {
  const auto date = civil_of_ms(ms);
  if (!date) return 0;
  return days_from_civil(date->year, date->month, 1) * kSecsPerDay;
}

}  // namespace tally
