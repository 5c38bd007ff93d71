#include "core/source_table.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(SourceTable, RowsAreNumberedByPositionWithTheirOwnSchedules) {
  const auto& table = source_table();
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].index, i);
  // Antigravity, Codex and Claude Code have schedules of their own, never the slot rules.
  for (auto i : {kAntigravity, kCodex, kClaude}) {
    EXPECT_TRUE(table[i].retry.empty());
    EXPECT_EQ(table[i].interval, 0u);
  }
  EXPECT_TRUE(table[kClaude].cli);
  EXPECT_EQ(table[kClaude].wait, 0u);
  EXPECT_EQ(table[kManus].interval, 270000u);
  EXPECT_EQ(std::vector<uint64_t>(table[kManus].retry.begin(), table[kManus].retry.end()),
            (std::vector<uint64_t>{60000, 120000}));
  EXPECT_EQ(table[kKiro].retry.size(), 1u);
  EXPECT_EQ(table[kJetBrains].wait, 2u);
  EXPECT_EQ(table[kJetBrains].interval, 60000u);
  for (const auto& row : table) EXPECT_NE(row.kind, SourceKind::oauth_device);
}

TEST(SourceFind, MatchesNameThenIdExactly) {
  struct Case {
    const char* text;
    int row;  // -1: none
  };
  const Case cases[] = {
      {"openrouter", 5}, {"g", 4},     {"grok", 4}, {"manus", 0}, {"m", 0},
      {"jetbrains", 13}, {"Grok", -1}, {"", -1},    {"GROK", -1}, {"copilot ", -1},
  };
  for (const auto& c : cases) {
    const SourceSpec* found = source_find(c.text);
    if (c.row < 0) {
      EXPECT_EQ(found, nullptr) << c.text;
    } else {
      ASSERT_NE(found, nullptr) << c.text;
      EXPECT_EQ(found->index, c.row) << c.text;
    }
  }
}

}  // namespace
}  // namespace tally
