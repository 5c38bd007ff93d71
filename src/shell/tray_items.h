// The display items that the panel page sends for the tray icons and the meter: the records,
// their strict reader, the comparison that spares a redraw, and the JSON form the meter page
// receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tally {

// One ring of an item.
struct Gauge {
  std::string letter;  // "S", "D", "W" or "M"; only "W" means something here
  uint8_t level = 0;   // percent left
  std::optional<float> pace;
  std::optional<float> mark;  // time mark in percent of the window
  std::optional<std::string> text;
  std::optional<std::string> reset;
};

// One tray icon or meter entry. Fields in the record's order (the order of the positional
// form).
struct TrayItem {
  std::string title;
  std::optional<uint8_t> level;  // percent left
  std::optional<float> pace;     // colour position
  std::optional<std::string> tip;
  std::optional<std::string> lead;
  bool used = false;  // show the used share
  bool grey = false;  // stale reading
  std::vector<Gauge> gauges;
  std::optional<std::string> name;
  std::optional<std::string> tail;
  std::optional<std::string> id;
  std::optional<json> start;  // carried unchanged for the meter
};

struct TrayItemsParsed {
  std::vector<TrayItem> items;
  std::string error;  // empty when the list was read
  bool ok() const { return error.empty(); }
};

// Reads a JSON array of items, each an object or an array of the record's values in field
// order. Strict: 8-bit fields take only JSON integers 0..255; `used`, `grey` and `gauges`
// may be missing but not null; texts must be strings; unknown keys are ignored. Any error
// rejects the whole list with a message that says what was found, what was expected and where.
TrayItemsParsed tray_items_parse(const json& value);

// The part of the reader for one `gauges` array; `where` names it in messages.
std::optional<std::string> gauges_parse(const json& value, const std::string& where,
                                        std::vector<Gauge>& out);

// Same length and every item equal field by field (floats numerically, `start` as JSON).
bool tray_items_equal(const std::vector<TrayItem>& a, const std::vector<TrayItem>& b);

// The compact JSON array the meter page reads: per item `title`, `level`, `pace`, `tip`,
// `lead`, `used`, `grey`, `gauges`, then `name`, `tail`, `id` and `start` when present.
// Floats in the shortest form that reads back as the same 32-bit float; absent or
// non-finite ones as null.
std::string tray_items_to_json(const std::vector<TrayItem>& items);

}  // namespace tally
