#include "core/source_table.h"

namespace tally {

namespace {

constexpr uint64_t kRetryManus[] = {60000, 120000};
constexpr uint64_t kRetryStandard[] = {120000, 300000};
constexpr uint64_t kRetryKiro[] = {300000};
constexpr uint64_t kRetryJetBrains[] = {60000};

using K = SourceKind;

const std::array<SourceSpec, kSourceCount> kTable = {{
    {12, "m", "manus", kRetryManus, 270000, false, K::user_key, 0},
    {20, "a", "antigravity", {}, 0, false, K::local_process, 1},
    {20, "x", "codex", {}, 0, false, K::local_cli, 2},
    {0, "c", "claude", {}, 0, true, K::local_cli, 3},
    {8, "g", "grok", kRetryStandard, 900000, true, K::local_cli, 4},
    {12, "openrouter", "openrouter", kRetryStandard, 900000, false, K::user_key, 5},
    {12, "deepseek", "deepseek", kRetryStandard, 900000, false, K::user_key, 6},
    {12, "kimi", "kimi", kRetryStandard, 900000, false, K::user_key, 7},
    {12, "minimax", "minimax", kRetryStandard, 900000, false, K::user_key, 8},
    {12, "openai", "openai", kRetryStandard, 900000, false, K::user_key, 9},
    {12, "anthropic", "anthropic", kRetryStandard, 900000, false, K::user_key, 10},
    {10, "copilot", "copilot", kRetryStandard, 900000, true, K::local_cli, 11},
    {10, "kiro", "kiro", kRetryKiro, 900000, true, K::local_cli, 12},
    {2, "jetbrains", "jetbrains", kRetryJetBrains, 60000, false, K::local_file, 13},
}};

}  // namespace

const std::array<SourceSpec, kSourceCount>& source_table() { return kTable; }

const SourceSpec* source_find(std::string_view text) {
  for (const auto& row : kTable) {
    if (row.name == text || row.id == text) return &row;
  }
  return nullptr;
}

}  // namespace tally
