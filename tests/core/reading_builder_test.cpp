#include "core/reading_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "support/installed_sources.h"
#include "support/reading_json.h"

namespace tally {
namespace {

// The reading of an answer as the card writer puts it (compacted), or the text "none" when
// there is no reading.
json reading_of(std::string_view id, std::string_view answer, double now = 5) {
  const auto reading = reading_build(id, test::answer_parse(answer), now);
  if (!reading) return "none";
  return test::reading_json(*reading);
}

// Codex's row gets a mapping that writes what it was given into the plan; Grok's entry has
// none.
class ReadingBuild : public testing::Test {
 protected:
  static SourceEntry mapping_entry(std::atomic<int>& calls) {
    SourceEntry entry;
    entry.reading = [&calls](const json& value, double now_ms) {
      ++calls;
      SourceReading r;
      r.plan = value.dump() + "@" + std::to_string(static_cast<int64_t>(now_ms));
      return r;
    };
    return entry;
  }
  test::InstalledSources sources_;  // the rows' ids and names
  std::atomic<int> calls_{0};
  ScopedSourceEntry codex_{kCodex, mapping_entry(calls_)};
  ScopedSourceEntry grok_{kGrok, SourceEntry{}};
};

TEST_F(ReadingBuild, AnObjectGoesToTheMappingOfTheRowWithThatId) {
  EXPECT_EQ(reading_of("x", R"({"n":1})", 1740787200000),
            (json{{"plan", "{\"n\":1}@1740787200000"}}));
  EXPECT_EQ(reading_of("x", "{}"), (json{{"plan", "{}@5"}}));
  EXPECT_EQ(calls_, 2);
}

TEST_F(ReadingBuild, NoReadingForOtherValuesIdsOrAnEntryWithoutMapping) {
  struct Case {
    const char* id;
    const char* answer;
  };
  const Case cases[] = {
      {"x", "[1]"}, {"x", "\"text\""}, {"x", "null"},
      {"x", "3"},   {"codex", "{}"},  // the row's name, not its id
      {"X", "{}"},  {"", "{}"},        {"unknown", "{}"},
      {"g", "{}"},  // Grok's entry has no mapping
  };
  for (const auto& c : cases)
    EXPECT_EQ(reading_of(c.id, c.answer), "none") << c.id << " " << c.answer;
  EXPECT_EQ(calls_, 0);
}

}  // namespace
}  // namespace tally
