#include "core/source_table.h"

namespace tally {

namespace {

const std::array<SourceSpec, kSourceCount> kTable = {{
    {"m", "manus", 0},
    {"a", "antigravity", 1},
    {"x", "codex", 2},
    {"c", "claude", 3},
    {"g", "grok", 4},
    {"openrouter", "openrouter", 5},
    {"deepseek", "deepseek", 6},
    {"kimi", "kimi", 7},
    {"minimax", "minimax", 8},
    {"openai", "openai", 9},
    {"anthropic", "anthropic", 10},
    {"copilot", "copilot", 11},
    {"kiro", "kiro", 12},
    {"jetbrains", "jetbrains", 13},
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
