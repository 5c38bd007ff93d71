/*
 * Turns the source cards into their JSON text by appending every object and array to one
 * caller-owned buffer, and filters limit windows as they are collected. provider_cards_write walks
 * the cards. Each card writes its reading, and each reading writes its windows, balances, spend,
 * used amounts and detail as arrays, in a fixed member order. Every nested writer appends to the
 * same buffer the enclosing array is filling, so the nesting follows the call order. Also holds
 * the process-wide cache of detection flags behind a function-local mutex.
 */
#include "core/cards.h"

#include <cmath>

#include "util/json.h"

namespace tally {

void window_push(std::vector<LimitWindow>& windows, double now_ms, WindowFields fields) {
  // A NaN reset time is dropped before the comparison below, so the window is still appended but
  // stores no reset time; e.g. resetsAt NaN with now 1000 appends a window whose resetsAt is
  // absent.
  if (fields.resetsAt && std::isnan(*fields.resetsAt)) fields.resetsAt.reset();
  // A reset that has passed or falls exactly on now skips the window: now 5000 with resetsAt 5000
  // appends nothing. A window with no reset time is always appended.
  if (fields.resetsAt && now_ms >= *fields.resetsAt) return;
  // groupId arrives as a string_view and is copied into an owned string here, so the stored window
  // does not point into the caller's text.
  windows.push_back(LimitWindow{std::move(fields.id), fields.kind, fields.leftPct, fields.resetsAt,
                                std::move(fields.group), fields.mins, std::string(fields.groupId)});
}

namespace {

std::optional<std::string> period_word(const std::optional<WindowKind>& period) {
  if (!period) return std::nullopt;
  return std::string(window_kind_word(*period));
}

// Writes the items as a comma-separated JSON array, calling write_item for each element on the
// same buffer; an empty vector gives [].
template <typename T, typename F>
void write_array(std::string& out, const std::vector<T>& items, F write_item) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    write_item(out, items[i]);
  }
  out += ']';
}

void write_window(std::string& out, const LimitWindow& w) {
  JsonObjectWriter o(out);
  o.string("id", w.id);
  o.string("kind", window_kind_word(w.kind));
  o.integer("leftPct", w.leftPct);
  o.opt_number("resetsAt", w.resetsAt);
  o.opt_string("group", w.group);
  o.opt_number("mins", w.mins);
  o.string("groupId", w.groupId);
}

void write_balance(std::string& out, const Balance& b) {
  JsonObjectWriter o(out);
  o.string("id", b.id);
  o.number("amount", b.amount);
  o.string("unit", b.unit);
  if (b.currency) o.string("currency", *b.currency);
}

void write_spend(std::string& out, const Spend& s) {
  JsonObjectWriter o(out);
  o.string("id", s.id);
  o.number("amount", s.amount);
  o.string("currency", s.currency);
  o.opt_string("period", period_word(s.period));
}

void write_used(std::string& out, const UsedAmount& u) {
  JsonObjectWriter o(out);
  o.string("id", u.id);
  o.number("amount", u.amount);
  o.string("unit", u.unit);
  o.opt_string("period", period_word(u.period));
}

void write_reading(std::string& out, const SourceReading& r) {
  JsonObjectWriter o(out);
  o.opt_string("plan", r.plan);
  write_array(o.key("windows"), r.windows, write_window);
  write_array(o.key("balances"), r.balances, write_balance);
  write_array(o.key("spend"), r.spend, write_spend);
  // used is left out entirely when it is empty, while the other arrays always appear, even as [].
  if (!r.used.empty()) write_array(o.key("used"), r.used, write_used);
  o.opt_number("renewsAt", r.renewsAt);
  write_array(o.key("detail"), r.detail,
              [](std::string& b, const std::string& d) { json_write_string(b, d); });
}

void write_card(std::string& out, const SourceCard& c) {
  JsonObjectWriter o(out);
  o.string("id", c.id);
  o.string("name", c.name);
  o.string("kind", source_kind_word(c.kind));
  o.string("state", source_state_word(c.state));
  o.string("visibility", visibility_word(c.visibility));
  o.boolean("detected", c.detected);
  if (c.reading) {
    write_reading(o.key("reading"), *c.reading);
  } else {
    // A card without a reading still carries the key, with a literal null.
    o.raw("reading", "null");
  }
  o.opt_integer("ageS", c.ageS);
  o.opt_string("error", c.error);
  // tokensCut is written only when it is true, so a reader must treat an absent key as false.
  if (c.tokensCut) o.boolean("tokensCut", true);
}

}  // namespace

void provider_cards_write(std::string& out, const std::vector<SourceCard>& cards) {
  write_array(out, cards, write_card);
}

// The function-local statics are created once, on the first call. The guard holds the lock and a
// reference to the flags, so a second call on the same thread while a guard lives would lock the
// same non-recursive mutex again.
DetectionCacheGuard detection_cache_lock() {
  static std::mutex mutex;
  static std::optional<DetectionFlags> flags;
  return DetectionCacheGuard{std::unique_lock(mutex), flags};
}

}  // namespace tally
