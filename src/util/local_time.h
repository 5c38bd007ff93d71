// The local time zone and the civil calendar: wall times to instants and back, month keys.
// The zone is the system's own, read through the system's zone database; a ScopedTimeZone
// puts another in its place (tests), without touching the process environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

// Seconds and milliseconds in a calendar day (no leap seconds).
inline constexpr int64_t kSecsPerDay = 86400;
inline constexpr int64_t kMsPerDay = kSecsPerDay * 1000;

// A Unix time given as a number counts as milliseconds above this and as seconds up to it
// (1e12 seconds is far in the future; 1e12 milliseconds is in 2001).
inline constexpr double kUnixMsAbove = 1e12;

// a / b rounded toward negative infinity (b not zero): the day of an instant before 1970 is
// the one before, not the one after.
constexpr int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Puts the named zone ("Europe/Berlin", or a POSIX rule such as "EST5EDT,M3.2.0,M11.1.0")
// in place of the system's zone until the guard goes out of scope. An unknown name stands
// for UTC.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(std::string_view name);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  void* previous_;
};

// The local zone as it was when taken: the zone in force then (a ScopedTimeZone's or the
// system's), looked up once and kept, so a loop over many instants asks for it once. The
// system's zone is worked out again at every lookup (GLib checks the zone's files each time,
// under one lock for every thread), which costs far more than an offset; a zone changed
// since shows in the next one taken. Copies share the zone; any thread may use one.
class LocalZone {
 public:
  // Looks the zone in force up.
  static LocalZone current();

  LocalZone(const LocalZone& other);
  LocalZone& operator=(const LocalZone& other);
  ~LocalZone();

  // As local_offset_at, local_wall_to_unix and local_wall_of below, in this zone.
  int64_t offset_at(int64_t unix_secs) const;
  std::optional<int64_t> wall_to_unix(int64_t wall_secs) const;
  std::optional<int64_t> wall_of(int64_t unix_ms) const;

 private:
  explicit LocalZone(void* zone) : zone_(zone) {}
  void* zone_;  // a reference to a GTimeZone
};

// How many times the zone in force has been looked up since the program started (tests).
uint64_t local_zone_lookups();

// The offset from UTC, in seconds, of the local zone at an instant (Unix seconds).
int64_t local_offset_at(int64_t unix_secs);

// The instant (Unix seconds) at which the local clock shows a wall time (seconds since
// 1970-01-01 00:00 counted as if it were UTC): the earlier instant when the wall time occurs
// twice, nothing when a clock change skips it.
std::optional<int64_t> local_wall_to_unix(int64_t wall_secs);

// The local wall time of an instant, both in milliseconds (the wall time counted as if it
// were UTC); nothing when it falls outside the 64-bit range.
std::optional<int64_t> local_wall_of(int64_t unix_ms);

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12, day 1-31).
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day number (days since 1970-01-01).
CivilDate civil_from_days(int64_t days);

// The number of days in a month of a year.
unsigned days_in_month(int64_t year, unsigned month);

// "%Y-%m" of the time's month in UTC; the empty text for a time outside the calendar.
std::string month_key_format(double ms);

// Unix seconds of 00:00 UTC on the first day of the time's month; 0 for a time outside the
// calendar.
int64_t month_start_secs(double ms);

}  // namespace tally
