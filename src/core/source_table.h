// The fixed table of the fourteen usage sources. A row's position is the source's number
// everywhere: slots, read cells, detection flags, readers and the order of the cards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/source_kinds.h"

namespace tally {

struct SourceLink {
  std::string_view key;
  std::string_view url;
};

struct SourceSpec {
  uint32_t wait;  // seconds a refresh pass waits for this source's reader
  std::string_view id;
  std::string_view name;
  std::span<const uint64_t> retry;  // back-off after the 1st, 2nd, ... failure, in ms
  uint64_t interval;                // ms; 0 for sources with schedules of their own
  bool cli;                         // the reader takes the command-line semaphore
  SourceKind kind;
  uint8_t index;
};

inline constexpr std::size_t kSourceCount = 14;

// Source numbers of the rows other code refers to by name.
enum SourceIndex : uint8_t {
  kManus = 0,
  kAntigravity = 1,
  kCodex = 2,
  kClaude = 3,
  kGrok = 4,
  kOpenRouter = 5,
  kDeepSeek = 6,
  kKimi = 7,
  kMiniMax = 8,
  kOpenAi = 9,
  kAnthropic = 10,
  kCopilot = 11,
  kKiro = 12,
  kJetBrains = 13,
};

const std::array<SourceSpec, kSourceCount>& source_table();

// The first row whose name, or else id, equals the text exactly.
const SourceSpec* source_find(std::string_view text);

}  // namespace tally
