// What one refresh pass gathers as it runs its steps: the settings and detection it works
// from, the reads it started, the results it took and the snapshot it builds. Steps that a
// source brings along (through the refresh hooks) read and fill the same record.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/cards.h"
#include "core/dispatcher.h"
#include "core/settings.h"
#include "core/slots.h"
#include "core/snapshot.h"
#include "util/json.h"
#include "util/outcome.h"

namespace tally {

struct PendingRead {
  std::size_t source;
  std::future<void> done;
  std::chrono::milliseconds budget;
};

struct RefreshPass {
  int64_t now = 0;
  uint32_t number = 0;  // the pass counter before this pass: 0 for the first
  std::filesystem::path data_dir;
  Settings settings;
  DetectionFlags detected{};
  // How each source is read, from its entry at the start of the pass.
  std::array<SourceEntry::Schedule, kSourceCount> schedule{};

  // Local reads: which sources have a reader, which the pass reads, and what it took.
  std::array<bool, kSourceCount> local_reader{};
  std::array<bool, kSourceCount> wanted{};
  std::array<std::optional<Outcome>, kSourceCount> results;
  // Scheduled sources not read this pass (hidden, prerequisite not met, check threw), with
  // the error to show in place of the slot's.
  std::array<std::optional<std::optional<std::string>>, kSourceCount> held;
  std::array<SlotReading, kSourceCount> slot_readings{};
  // What the pass shows of each source: value, error and age (seconds).
  std::array<ReadingRecord, kSourceCount> readings{};
  std::vector<PendingRead> pending;

  Snapshot snap;
  std::array<ExtraRecord, kSourceCount> extras{};

  bool hidden(std::size_t source) const;
};

}  // namespace tally
