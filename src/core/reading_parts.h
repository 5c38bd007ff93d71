// The pieces every source's reading mapping is made of: percents left, window kinds by
// length, detail flags, windows from `used_percentage` objects and numbers as they appear in
// identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/cards.h"
#include "util/json.h"

namespace tally {

// The percent left of a value: its floor (with a little slack for rounding), 0 to 100.
uint32_t percent_left(double percent);

// The time when it lies after `now_ms`; nothing otherwise.
std::optional<double> later_than(std::optional<double> time, double now_ms);

// The kind of a window of the given length in minutes.
WindowKind kind_by_minutes(double mins);

// Adds a detail flag once.
void flag_add(std::vector<std::string>& detail, std::string_view flag);

// Hands out ids unique among those it handed out before: an id already given gets "#2", "#3",
// ... appended, the first of those still free. A mapping takes the id of every window (and
// group) its answer gives, in answer order, also of a window then dropped because its reset
// time has passed: the page numbers the same way and shows such a window as reset.
class IdTaker {
 public:
  std::string take(std::string id);

 private:
  std::unordered_set<std::string> taken_;
};

// Whether an object holds a finite `used_percentage`, which `percent_window_push` needs.
bool percent_window_usable(const json* object);

// Appends a window made from an object holding `used_percentage` (a finite number) and
// `resets_at` (a date-time text or Unix seconds); nothing without such an object.
void percent_window_push(std::vector<LimitWindow>& windows, double now_ms, const json* object,
                         WindowKind kind, std::string id, std::optional<double> mins,
                         std::optional<std::string> group, std::string_view group_id);

// A number as it appears in identifiers: a whole number below 9e15 in magnitude as a decimal
// integer ("300"), any other number in its shortest decimal form ("1.5"); "undefined" for a
// value that is not a number.
std::string number_text_format(const json& value);

}  // namespace tally
