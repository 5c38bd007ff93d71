#include "core/history_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/file_aside.h"
#include "core/history_answer.h"
#include "core/history_file.h"
#include "support/crash_run.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

constexpr double kWriteNow = 1748779200000;  // 2025-06-01 12:00 UTC
constexpr double kWriteMin = 60000;
constexpr double kWriteDay = 86400000;

// A point's line as the page writes it, with its line feed.
std::string point_line(double at, std::string_view id, double left) {
  std::string out;
  history_point_write(out, at, id, left);
  out += '\n';
  return out;
}

// Whether the page is asked for a rewrite by the answer of a read of the text as of `now`.
bool read_asks_rewrite(const std::string& text, double now) {
  return history_answer_of(text, now).ends_with("g");
}

// A user back after a break of ten weeks, with nearly 90 days of points before it. The first
// start expires nothing: the 90 days count back from the newest point. Once a point of the
// new session is in the file, the next start's rewrite drops the 70 days before the newest
// point's 90: that is the history's expiry, not damage, so no copy is kept and the panel is
// told nothing, though most of the file goes.
TEST(HistoryWrite, PointsPastThe90DaysAfterALongBreakGoWithNoCopyAndNoNotice) {
  test::TempDir dir;
  const auto path = dir / "history.jsonl";
  const double newest = kWriteNow - 70 * kWriteDay;
  std::string old_points, still_kept;
  for (double at = newest - 89 * kWriteDay; at <= newest; at += 6 * 3600000.0) {
    const std::string l = point_line(at, "c:5h", 50);
    old_points += l;
    if (at >= kWriteNow - 90 * kWriteDay) still_kept += l;
  }
  ASSERT_EQ(file_write_atomic(path, old_points), "");
  aside_notices_take();

  EXPECT_FALSE(read_asks_rewrite(old_points, kWriteNow));
  ASSERT_EQ(history_file_rewrite(path, kWriteNow), "");
  EXPECT_EQ(file_read(path), old_points);

  const std::string fresh = point_line(kWriteNow, "c:5h", 80);
  ASSERT_EQ(history_file_append(path, fresh), "");
  ASSERT_TRUE(read_asks_rewrite(old_points + fresh, kWriteNow + kWriteMin));
  ASSERT_EQ(history_file_rewrite(path, kWriteNow + kWriteMin), "");
  EXPECT_EQ(file_read(path), still_kept + fresh);
  EXPECT_LT(still_kept.size() * 3, old_points.size()) << "the rewrite drops most of the file";
  EXPECT_FALSE(fs::exists(aside_copy_path(path)));
  EXPECT_EQ(aside_notices_take(), std::vector<AsideNotice>{});
}

// The file's last line without its line feed, as a rewrite finds it. The start of a point's
// line cut short anywhere is what an append torn by a crash or a power cut leaves: the
// program's own, dropped with no copy. Any other line the rewrite drops (text of something
// else, bytes a power cut left, the start of a point in the middle of the file, a line longer
// than a point can be) may be the user's or the machine's doing: the file is kept aside
// first, and the panel told.
TEST(HistoryWrite, ATornLastPointGoesWithNoCopyAndOtherTextIsKeptAside) {
  const std::string a = point_line(kWriteNow - 2 * kWriteMin, "c:5h", 40);
  const std::string b = point_line(kWriteNow - kWriteMin, "c:co", 41);
  const std::string at = std::to_string(static_cast<std::int64_t>(kWriteNow));
  const struct {
    const char* what;
    std::string text;
    bool copy;
  } cases[] = {
      {"cut in the id", a + b + "{\"at\":" + at + ",\"id\":\"x:co", false},
      {"cut after the brace", a + b + "{", false},
      {"cut in the time", a + b + "{\"at\":17487", false},
      {"cut in a key", a + b + "{\"at\":" + at + ",\"id\":\"c:5h\",\"le", false},
      {"cut in the level", a + b + "{\"at\":" + at + ",\"id\":\"c:5h\",\"left\":4", false},
      {"cut in a fraction", a + b + "{\"at\":" + at + ".5,\"id\":\"c:5h\",\"left\":50.2", false},
      {"cut in an escape of the id", a + b + "{\"at\":" + at + ",\"id\":\"a:G\xC3\xA9\\", false},
      {"cut with no point before", "{\"at\":" + at + ",\"id\":\"x:co", false},
      {"text of something else", a + b + "buy milk", true},
      {"a point's start in another layout", a + b + "{\"at\": " + at + ", \"id\": \"x", true},
      {"zero bytes after a point's start", a + b + std::string("{\"at\":17\0\0\0\0", 12), true},
      {"a whole line that is no point", a + b + "{\"at\":" + at + ",\"id\":\"x\",\"left\":101}",
       true},
      {"a point's start in the middle", a + "{\"at\":" + at + ",\"id\":\"x:co\n" + b, true},
      {"a line longer than a point, last", a + b + std::string(5000, 'x'), true},
      {"a line longer than a point, between", a + std::string(5000, '{') + "\n" + b, true},
  };
  for (const auto& [what, text, copy] : cases) {
    test::TempDir dir;
    const auto path = dir / "history.jsonl";
    ASSERT_EQ(file_write_atomic(path, text), "") << what;
    aside_notices_take();
    ASSERT_TRUE(read_asks_rewrite(text, kWriteNow)) << what;
    ASSERT_EQ(history_file_rewrite(path, kWriteNow), "") << what;
    const std::string kept = text.starts_with(a) ? a + b : std::string();
    EXPECT_EQ(file_read(path), kept) << what;
    const auto bad = aside_copy_path(path);
    if (copy) {
      EXPECT_EQ(file_read(bad), text) << what;
      EXPECT_EQ(aside_notices_take(),
                (std::vector<AsideNotice>{{path, true, AsideReason::entries}}))
          << what;
    } else {
      EXPECT_FALSE(fs::exists(bad)) << what;
      EXPECT_EQ(aside_notices_take(), std::vector<AsideNotice>{}) << what;
    }
  }
}

// How many points a read of the file as of `now` hands out (charted, or held aside ahead of
// the clock), and whether it read to the end.
std::uint64_t points_handed_out(const fs::path& path, double now) {
  struct Count final : HistorySink {
    void cell(std::string_view) override {}
    void point(std::size_t, double, double) override { ++points; }
    void ahead(std::size_t, double, double) override { ++points; }
    void behind(std::size_t, double, double) override {}
    void end(bool) override { ended = true; }
    std::uint64_t points = 0;
    bool ended = false;
  } count;
  HistoryFileReader reader(now, count);
  HistoryFileScan scan(reader);
  if (!scan.open(path)) return 0;
  std::string error;
  while (!scan.step(error)) {
  }
  EXPECT_EQ(error, "");
  EXPECT_TRUE(count.ended);
  return count.points;
}

// "history.jsonl.bad", or "history.jsonl.<k>.bad" from the second on.
fs::path copy_name(const fs::path& path, int k) {
  return k == 1 ? aside_copy_path(path)
                : path.parent_path() / ("history.jsonl." + std::to_string(k) + ".bad");
}

// A copy kept aside never goes over an earlier one, which may hold the only copy of a text of
// the user's that the panel told of once: the next copy takes the next free name, and the
// panel is told that one. With every name taken the history goes on: the rewrite still drops
// the expired points and the points a page leaves out, and carries the lines of other text
// into the new file as they were, in their place (one among points a step forward held back
// while the reader judged them, one longer than a read's piece, the last without its line
// feed), so nothing is lost that no copy holds; the points append, and the panel is told
// once, with the first copy's name. Once a name is free, the next rewrite keeps the file
// there and writes it without them.
TEST(HistoryWrite, ACopyKeptAsideNeverGoesOverAnEarlierOneNorStopsTheHistory) {
  test::TempDir dir;
  const auto path = dir / "history.jsonl";
  const std::string a = point_line(kWriteNow - kWriteMin, "c:5h", 40);
  aside_notices_take();
  std::vector<std::string> texts;
  for (int k = 1; k <= 9; ++k) {
    texts.push_back(a + "note " + std::to_string(k) + "\n");
    ASSERT_EQ(file_write_atomic(path, texts.back()), "") << k;
    ASSERT_EQ(history_file_rewrite(path, kWriteNow), "") << k;
    EXPECT_EQ(file_read(path), a) << k;
    EXPECT_EQ(file_read(copy_name(path, k)), texts.back()) << k;
    const auto notices = aside_notices_take();
    ASSERT_EQ(notices.size(), 1u) << k;
    EXPECT_EQ(notices[0].copy(), copy_name(path, k)) << k;
  }
  const std::string expired = point_line(kWriteNow - 91 * kWriteDay, "c:5h", 60) +
                              point_line(kWriteNow - 91 * kWriteDay + kWriteMin, "c:5h", 60);
  std::string held;
  for (double at = kWriteNow - 90 * kWriteMin; at < kWriteNow - 30 * kWriteMin; at += kWriteMin) {
    held += point_line(at, "c:5h", 50);
  }
  const std::string step = point_line(kWriteNow - 10 * kWriteMin, "c:5h", 45);
  const double own_at = kWriteNow + 120 * kWriteMin;
  const std::string own = point_line(own_at, "c:5h", 44);
  const std::string junk(100 * 1024, 'x');
  const std::string last = expired + held + step + "note 10\n" + a + own + junk;
  ASSERT_GT(junk.size(), HistoryFileScan::kStep);
  ASSERT_TRUE(read_asks_rewrite(last, kWriteNow));
  ASSERT_EQ(file_write_atomic(path, last), "");
  std::uint64_t dropped = 0;
  EXPECT_EQ(history_file_rewrite(path, kWriteNow, {own_at}, &dropped), "");
  EXPECT_EQ(dropped, 1u);
  const std::string carried = held + step + "note 10\n" + a + junk + "\n";
  EXPECT_EQ(file_read(path), carried);
  const auto full = aside_notices_take();
  EXPECT_EQ(full, (std::vector<AsideNotice>{{path, true, AsideReason::no_name}}));
  if (!full.empty()) {
    EXPECT_EQ(full[0].copy(), aside_copy_path(path));
  }
  const std::string fresh = point_line(kWriteNow, "c:5h", 39);
  EXPECT_EQ(history_file_append(path, fresh), "");
  EXPECT_EQ(file_read(path), carried + fresh);
  EXPECT_EQ(points_handed_out(path, kWriteNow), 63u);
  // The next start's rewrite: done again, told no more.
  EXPECT_EQ(history_file_rewrite(path, kWriteNow), "");
  EXPECT_EQ(file_read(path), carried + fresh);
  EXPECT_EQ(aside_notices_take(), std::vector<AsideNotice>{});
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(file_read(copy_name(path, k)), texts[static_cast<std::size_t>(k - 1)]) << k;
  }
  // One of them gone, the file is kept there and written again.
  fs::remove(copy_name(path, 4));
  EXPECT_EQ(history_file_rewrite(path, kWriteNow), "");
  EXPECT_EQ(file_read(copy_name(path, 4)), carried + fresh);
  EXPECT_EQ(file_read(path), held + step + a + fresh);
  const auto notices = aside_notices_take();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].copy(), copy_name(path, 4));
  // Every name taken again: a point of a cell past the most a history tells apart, which the
  // reader drops, stays in its place too.
  std::string cells;
  for (std::size_t k = 0; k < kHistoryCellsMax; ++k) {
    cells += point_line(kWriteNow - kWriteMin, "c" + std::to_string(k), 5);
  }
  const std::string past = point_line(kWriteNow - kWriteMin, "past", 5);
  const std::string after = point_line(kWriteNow, "c0", 6);
  ASSERT_EQ(file_write_atomic(path, expired + cells + past + after), "");
  EXPECT_EQ(history_file_rewrite(path, kWriteNow), "");
  // Compared in two parts: a failure shows the lines after the cells, not a diff of all of them.
  const std::string got = file_read(path).value_or("");
  EXPECT_TRUE(got.starts_with(cells));
  EXPECT_EQ(got.substr(std::min(got.size(), cells.size())), past + after);
}

// A rewrite that keeps a copy, killed at each step in turn (a crash or a power cut there), on a
// file system with hard links and on one without: history.jsonl holds every point whatever
// step it died at, and the copy, once it has its name, is whole. The next start (which removes
// the temporary files of writers that died) reads every point, and its rewrite keeps no second
// copy of the file.
TEST(HistoryWrite, ARewriteKilledAtAnyStepLeavesEveryPointAtItsName) {
  std::string points;
  for (int k = 288; k > 0; --k) {
    points += point_line(kWriteNow - k * 5 * kWriteMin, "c:5h", k % 100);
  }
  const std::string text = points + "buy milk\n";
  const auto now = std::to_string(static_cast<std::int64_t>(kWriteNow));
  for (const bool links : {true, false}) {
    int kills = 0;
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(links ? "linked" : "written") + ", killed before call " +
                   std::to_string(at));
      ASSERT_LT(at, 200) << "the rewrite never ran to its end";
      test::TempDir dir;
      const auto path = dir / "history.jsonl";
      const auto bad = aside_copy_path(path);
      ASSERT_EQ(file_write_atomic(path, text), "");
      const test::CrashRun run =
          test::crash_run({"history", path.string(), now}, dir / "home", at, links);
      ASSERT_TRUE(run.killed || run.written);
      kills += run.killed ? 1 : 0;
      if (fs::exists(bad)) {
        EXPECT_EQ(file_read(bad), text);
      }
      temp_files_stale_remove(dir.path());
      EXPECT_EQ(points_handed_out(path, kWriteNow), 288u);
      aside_notices_take();
      ASSERT_EQ(history_file_rewrite(path, kWriteNow), "");
      EXPECT_EQ(file_read(path), points);
      EXPECT_EQ(file_read(bad), text);
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
      EXPECT_EQ(names, (std::set<std::string>{"history.jsonl", "history.jsonl.bad", "home"}));
      if (run.written) break;
    }
    EXPECT_GT(kills, 0);
  }
}

}  // namespace
}  // namespace tally
