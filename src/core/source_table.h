// The fixed table of the fourteen usage sources. A row's position is the source's number
// everywhere: slots, read cells, detection flags, readers and the order of the cards. Each
// source's install names its row; the core itself knows no source by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tally {

struct SourceLink {
  std::string_view key;
  std::string_view url;
};

// A row: the source's number, its short id and its name (the key of its settings, caches
// and poll-log words); id and name are empty until the source's install names the row. How
// the source is read, and on what schedule, is its entry's (core/dispatcher.h), filled by the
// source's own module.
struct SourceSpec {
  std::string_view id;
  std::string_view name;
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

// Gives a row its id and name (texts that live as long as the program). Installs call it
// before any pass or command reads the table; naming a row again the same way changes nothing.
void source_row_name(std::size_t row, std::string_view id, std::string_view name);

// The first row whose name, or else id, equals the text exactly.
const SourceSpec* source_find(std::string_view text);

}  // namespace tally
