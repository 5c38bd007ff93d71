/*
 * Tests the per-source state slots, the on-disk cache files and the read cells that hand results
 * between threads. Stamps are in milliseconds and ages in whole seconds. Every test starts and
 * ends with the shared state reset.
 */
#include "core/slots.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/files.h"

namespace tally {
namespace {

class Slots : public testing::Test {
 protected:
  // Slots are process-wide, so they are cleared on both sides of each test to keep one test's
  // values and errors out of the next.
  void SetUp() override { shared_state_reset(); }
  void TearDown() override { shared_state_reset(); }
  test::TempDir dir_;
  // Milliseconds since the epoch; the cache cases below are offsets from this.
  const int64_t now_ = 1'700'000'100'000;
};

TEST_F(Slots, SlotReadAddsTheAgeWhenAskedAndClampsFutureStamps) {
  {
    auto locked = source_slot_lock(kGrok);
    locked.slot.value = json{{"ageSeconds", 99}, {"used", 1}};
    locked.slot.at = now_ - 2500;
    locked.slot.error = "grok timed out (billing)";
  }
  // With the flag set, age is truncated to whole seconds (2500 ms gives 2) and overwrites any
  // stored "ageSeconds", here 99.
  auto r = source_slot_read(kGrok, now_, true);
  EXPECT_EQ(r.age, 2);
  EXPECT_EQ((*r.value)["ageSeconds"], 2);
  EXPECT_EQ(r.error, "grok timed out (billing)");
  // A stamp in the future counts as age 0 rather than a negative age.
  source_slot_lock(kGrok).slot.at = now_ + 5000;
  r = source_slot_read(kGrok, now_, true);
  EXPECT_EQ(r.age, 0);
  EXPECT_EQ((*r.value)["ageSeconds"], 0);
  // Without the rule the value stays as it is; without a value the error still shows.
  {
    auto locked = source_slot_lock(kKiro);
    locked.slot.value = json{{"x", 1}};
    locked.slot.at = now_ - 10000;
  }
  EXPECT_FALSE(source_slot_read(kKiro, now_).value->contains("ageSeconds"));
  source_slot_lock(kCopilot).slot.error = "copilot: gh is not logged in";
  r = source_slot_read(kCopilot, now_);
  EXPECT_FALSE(r.value);
  EXPECT_FALSE(r.age);
  EXPECT_EQ(r.error, "copilot: gh is not logged in");
}

TEST_F(Slots, CacheFilesRoundTripAndRejectOddStamps) {
  auto path = cache_path_get(dir_.path(), "codex");
  EXPECT_EQ(path.filename(), "last-codex.json");
  // Writing stores the stamp beside the data with keys sorted, so "a" precedes "b"; a freshly
  // written value carries no age.
  auto written = cache_sync(path, json{{"b", 1}, {"a", "x"}}, now_);
  EXPECT_EQ(written.value, (json{{"b", 1}, {"a", "x"}}));
  EXPECT_FALSE(written.age);
  EXPECT_EQ(file_read(path), "{\"at\":1700000100000,\"data\":{\"a\":\"x\",\"b\":1}}");

  struct Case {
    std::string file;
    bool has_value;
    std::optional<int64_t> age;
  };
  // From the cases, a stamp up to 30 s ahead is kept with a negative age, 61 s ahead drops the
  // value, and the minimum integer saturates to INT64_MAX / 1000.
  const Case cases[] = {
      {"{\"at\":1700000040000,\"data\":7}", true, 60},
      {"{\"at\":1700000130000,\"data\":7}", true, -30},            // 30 s ahead: used, negative age
      {"{\"at\":1700000161000,\"data\":7}", false, std::nullopt},  // 61 s ahead: ignored
      {"{\"at\":1700000040000.0,\"data\":7}", true, std::nullopt},  // float stamp: no age
      {"{\"data\":7}", true, std::nullopt},
      {"{\"at\":1700000040000}", false, 60},
      {"[1,2]", false, std::nullopt},
      {"{\"at\":", false, std::nullopt},
      {"{\"at\":-9223372036854775808,\"data\":1}", true, INT64_MAX / 1000},  // saturates
  };
  for (const auto& c : cases) {
    ASSERT_EQ(file_write_atomic(path, c.file), "");
    // Passing no value only reads the file back.
    auto r = cache_sync(path, std::nullopt, now_);
    EXPECT_EQ(r.value.has_value(), c.has_value) << c.file;
    EXPECT_EQ(r.age, c.age) << c.file;
  }
  std::filesystem::remove(path);
  EXPECT_FALSE(cache_sync(path, std::nullopt, now_).value);
}

TEST_F(Slots, LocalReadKeepsTheLastErrorForPassesWithoutResult) {
  std::array<std::optional<Outcome>, kSourceCount> results;
  results[kCodex] = Outcome::failure("codex closed");
  // The store keeps the last failure's error, so a pass with no outcome still reports it until an
  // answer clears it.
  auto fresh = local_read_store(results, kCodex);
  EXPECT_TRUE(fresh.fresh);
  EXPECT_EQ(fresh.error, "codex closed");
  results[kCodex].reset();
  auto stale = local_read_store(results, kCodex);
  EXPECT_FALSE(stale.fresh);
  EXPECT_FALSE(stale.value);
  EXPECT_EQ(stale.error, "codex closed");
  results[kCodex] = Outcome::answer(json::object());
  EXPECT_FALSE(local_read_store(results, kCodex).error);
  results[kCodex].reset();
  EXPECT_FALSE(local_read_store(results, kCodex).error);
}

TEST_F(Slots, ReadCellHandsOverOnce) {
  auto& cell = source_read_cell(kKiro);
  // An empty cell yields nothing; once filled, the first take empties it.
  EXPECT_FALSE(source_read_take(cell));
  {
    std::lock_guard lock(cell.mutex);
    cell.pending = Outcome::answer(json(1));
  }
  auto taken = source_read_take(cell);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->value, json(1));
  EXPECT_FALSE(source_read_take(cell));
}

}  // namespace
}  // namespace tally
