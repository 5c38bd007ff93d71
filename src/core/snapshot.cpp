/*
 * Turns the records of a refresh pass into what the panel gets: one card per source, built in
 * table order, and the snapshot payload with its keys in a fixed order. provider_cards_build
 * chooses each card's error, state and age by precedence. The finished list is kept here under a
 * mutex, so commands can answer cards without running a pass. demo_snapshot_build makes Codex and
 * Claude values that move with the clock and sends them through the same card building.
 */
#include "core/snapshot.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "core/dispatcher.h"
#include "core/error_states.h"
#include "core/events.h"
#include "core/reading_builder.h"
#include "core/settings.h"
#include "core/token_history.h"
#include "util/saturate.h"

namespace tally {

namespace {

void write_value(JsonObjectWriter& o, std::string_view key, const std::optional<json>& v) {
  // An absent value is written as null, so its key is always in the payload.
  o.raw(key, v ? json_dump(*v) : "null");
}

}  // namespace

std::string snapshot_write(const Snapshot& s) {
  std::string out;
  {
    JsonObjectWriter o(out);
    o.integer("at", s.at);
    write_value(o, "antigravity", s.antigravity);
    o.opt_string("antigravityError", s.antigravityError);
    o.opt_integer("antigravityAge", s.antigravityAge);
    write_value(o, "codex", s.codex);
    o.opt_string("codexError", s.codexError);
    o.opt_integer("codexAge", s.codexAge);
    write_value(o, "claude", s.claude);
    o.opt_string("claudeError", s.claudeError);
    write_value(o, "manus", s.manus);
    o.opt_string("manusError", s.manusError);
    write_value(o, "grok", s.grok);
    o.opt_string("grokError", s.grokError);
    o.boolean("demo", s.demo);
    provider_cards_write(o.key("providers"), s.providers);
    // Accounts are left out when there are none; each one is dumped whole and joined with commas.
    if (!s.accounts.empty()) {
      std::string& buf = o.key("accounts");
      buf += '[';
      for (std::size_t i = 0; i < s.accounts.size(); ++i) {
        if (i > 0) buf += ',';
        buf += json_dump(s.accounts[i]);
      }
      buf += ']';
    }
    if (s.accountDefault) o.raw("accountDefault", json_dump(*s.accountDefault));
  }
  return out;
}

bool snapshot_emit(const Snapshot& snapshot) {
  return event_emit("snapshot", snapshot_write(snapshot));
}

std::vector<SourceCard> provider_cards_build(
    const std::array<ReadingRecord, kSourceCount>& readings,
    const std::array<ExtraRecord, kSourceCount>& extras, int64_t now,
    const DetectionFlags& detected, const Settings& settings) {
  std::vector<SourceCard> cards;
  cards.reserve(kSourceCount);
  for (const auto& row : source_table()) {
    const auto& reading = readings[row.index];
    const auto& extra = extras[row.index];
    SourceCard card;
    card.id = row.id;
    card.name = row.name;
    card.kind = source_entry_get(row.index, &SourceEntry::kind);
    // Only an object value counts: an array or a number is treated as no value, so the card gets
    // no reading, no age and no ok state.
    const bool has_object = reading.value && reading.value->is_object();
    if (has_object) card.reading = reading_build(row.id, *reading.value, static_cast<double>(now));
    // An error in the extra record wins whenever it is present, even when it is empty: an extra
    // error of "" with a reading error of "timeout" leaves the card with no error at all.
    const auto& chosen = extra.error ? extra.error : reading.error;
    if (chosen && !chosen->empty()) card.error = *chosen;
    if (card.error) {
      card.state = error_class_state(error_status_classify(*card.error));
    } else if (has_object) {
      card.state = SourceState::ok;
    } else {
      card.state =
          detected[row.index] ? SourceState::detected_not_configured : SourceState::not_detected;
    }
    // The age comes first from the extra record, then from the reading, then from a numeric
    // ageSeconds inside the value, saturated into int64.
    if (has_object) {
      if (extra.age) {
        card.ageS = extra.age;
      } else if (reading.age) {
        card.ageS = reading.age;
      } else if (auto it = reading.value->find("ageSeconds");
                 it != reading.value->end() && it->is_number()) {
        card.ageS = f64_to_int_sat<int64_t>(it->get<double>());
      }
    }
    card.visibility = settings.visibility(row.name);
    card.detected = has_object || detected[row.index];
    card.tokensCut = token_log_cut(row.index);
    cards.push_back(std::move(card));
  }
  return cards;
}

namespace {
std::mutex g_cards_mutex;
std::vector<SourceCard>& current_cards() {
  // It is allocated once and never destroyed, so calls made while statics are torn down still find
  // it.
  static auto* cards = new std::vector<SourceCard>();
  return *cards;
}
}  // namespace

std::vector<SourceCard> provider_cards_current() {
  std::lock_guard lock(g_cards_mutex);
  return current_cards();
}

void provider_cards_store(std::vector<SourceCard> cards) {
  std::lock_guard lock(g_cards_mutex);
  current_cards() = std::move(cards);
}

Snapshot demo_snapshot_build(int64_t now, const Settings& settings) {
  const int64_t t = now / 1000;
  // t is in seconds, taken from a millisecond now. block is the start of the current 18000-second
  // window and f is how far through it t is. For t = 100000: block is 90000, f ≈ 0.556, the Codex
  // primary percent is round(40·0.556 + 12) = 34, and it resets at 108000.
  const int64_t block = t - t % 18000;
  const double f = static_cast<double>(t - block) / 18000.0;
  const double two_pi = 2.0 * std::numbers::pi;
  const double d = std::sin(two_pi * static_cast<double>(t % 86400) / 86400.0);
  const int64_t w0 = t - t % 604800;
  // The weekly reset falls 432000 seconds into the current 604800-second week, or into the next
  // week once that point has passed; t = 100000 gives 432000.
  const int64_t week = w0 + 432000 > t ? w0 + 432000 : w0 + 1036800;
  auto pct = [](double v) { return std::round(v); };

  json codex = {
      {"ageSeconds", 40},
      {"demo", true},
      {"rateLimits",
       {{"planType", "plus"},
        {"primary",
         {{"usedPercent", pct(40 * f + 12)},
          {"windowDurationMins", 300},
          {"resetsAt", block + 18000}}},
        {"secondary",
         {{"usedPercent", pct(4 * d + 38)}, {"windowDurationMins", 10080}, {"resetsAt", week}}}}},
  };
  json claude = {
      {"ageSeconds", 25},
      {"demo", true},
      {"fiveHour",
       {{"used_percentage", pct(8 * std::sin(two_pi * f) + 22)}, {"resets_at", block + 14400}}},
      {"sevenDay", {{"used_percentage", pct(3 * d + 61)}, {"resets_at", week + 86400}}},
  };

  Snapshot s;
  s.at = now;
  s.codex = codex;
  s.claude = claude;
  s.antigravityError = "Antigravity is not running";
  s.demo = true;
  // Only Codex, Claude and Antigravity's error are filled in; every other row takes its state from
  // default detection flags. The demo cards take their ages from ageSeconds, 40 and 25.
  std::array<ReadingRecord, kSourceCount> readings{};
  readings[kCodex].value = codex;
  readings[kClaude].value = claude;
  readings[kAntigravity].error = s.antigravityError;
  std::array<ExtraRecord, kSourceCount> extras{};
  s.providers = provider_cards_build(readings, extras, now, DetectionFlags{}, settings);
  return s;
}

}  // namespace tally
