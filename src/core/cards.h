// Source cards and readings: the records the panel receives for every source, and their
// JSON text, written straight into one buffer with the members in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/source_kinds.h"
#include "core/source_table.h"

namespace tally {

struct LimitWindow {
  std::string id;
  WindowKind kind = WindowKind::s;
  uint32_t leftPct = 0;
  std::optional<double> resetsAt;  // ms since the epoch
  std::optional<std::string> group;
  std::optional<double> mins;
  std::string groupId;
};

struct Balance {
  std::string id;
  double amount = 0;
  std::string_view unit;  // "credits", "money" or "resets"
  std::optional<std::string> currency;
};

struct Spend {
  std::string id;
  double amount = 0;
  std::string currency;
  std::optional<WindowKind> period;
};

struct UsedAmount {
  std::string id;
  double amount = 0;
  std::string_view unit;  // "ai_credits", "premium_requests" or "credits"
  std::optional<WindowKind> period;
};

struct SourceReading {
  std::optional<std::string> plan;
  std::vector<LimitWindow> windows;
  std::vector<Balance> balances;
  std::vector<Spend> spend;
  std::vector<UsedAmount> used;
  std::optional<double> renewsAt;
  std::vector<std::string> detail;
};

struct SourceCard {
  std::string_view id;
  std::string_view name;
  SourceKind kind = SourceKind::local_cli;
  SourceState state = SourceState::not_detected;
  Visibility visibility = Visibility::auto_;
  bool detected = false;
  std::optional<SourceReading> reading;
  std::optional<int64_t> ageS;
  std::optional<std::string> error;
  bool tokensCut = false;  // the last token scan read one of the source's logs only in part
};

// The fields of a window to append; the group id is copied.
struct WindowFields {
  std::string id;
  WindowKind kind = WindowKind::s;
  uint32_t leftPct = 0;
  std::optional<double> resetsAt;
  std::optional<std::string> group;
  std::optional<double> mins;
  std::string_view groupId;
};

// Appends a window unless its reset time has come (now >= reset). A reset time that is not
// a number is stored as absent.
void window_push(std::vector<LimitWindow>& windows, double now_ms, WindowFields fields);

// Appends the JSON array of the cards to the buffer.
void provider_cards_write(std::string& out, const std::vector<SourceCard>& cards);

// The detected flag of every source, by source number, behind one mutex; empty until the
// first detection. The guard holds the lock for as long as it lives: copy in or out and
// let it go.
using DetectionFlags = std::array<bool, kSourceCount>;
struct DetectionCacheGuard {
  std::unique_lock<std::mutex> lock;
  std::optional<DetectionFlags>& flags;
};
DetectionCacheGuard detection_cache_lock();

}  // namespace tally
