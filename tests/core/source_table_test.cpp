/*
 * Checks that the source table's rows carry their own positions and that lookups by text match
 * exactly.
 */
#include "core/source_table.h"

#include <gtest/gtest.h>

#include "support/installed_sources.h"

namespace tally {
namespace {

TEST(SourceTable, RowsAreNumberedByPosition) {
  const auto& table = source_table();
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].index, i);
}

// The rows as the sources' installs name them.
class SourceFind : public testing::Test {
 protected:
  // Installs the sources, so the expected row numbers below follow that install's order.
  test::InstalledSources sources_;
};

TEST_F(SourceFind, MatchesNameThenIdExactly) {
  struct Case {
    const char* text;
    int row;  // -1: none
  };
  // Matching is case-sensitive with no trimming, so "Grok" and "copilot " fail and empty text
  // matches nothing.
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
