#include "core/history_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/file_aside.h"
#include "core/history_answer.h"
#include "core/runtime.h"
#include "platform/thread.h"
#include "support/locale.h"
#include "support/temp_dir.h"
#include "util/json.h"

namespace tally {
namespace {

constexpr std::int64_t kNow = 1748779200000;  // 2025-06-01 12:00 UTC
constexpr std::int64_t kMin = 60000;
constexpr std::int64_t kDay = 86400000;

struct Point {
  double at;
  std::string id;
  double left;
  bool operator==(const Point&) const = default;
  friend void PrintTo(const Point& p, std::ostream* os) {
    *os << "{" << std::to_string(p.at) << ", " << p.id << ", " << p.left << "}";
  }
};

// What the page takes from an answer: the points, those held aside for lying ahead of the
// clock, and whether the file must be written again; no rewrite at all when the answer is not
// whole (no history).
struct Loaded {
  std::vector<Point> points;
  std::vector<Point> ahead;
  std::optional<bool> rewrite;
};

// The page's side of the answer, written from the format alone.
Loaded answer_decode(std::string_view a) {
  Loaded out;
  std::vector<std::string> ids;
  std::size_t i = 0;
  auto number = [&](std::uint64_t& v) {
    v = 0;
    for (int shift = 0; i < a.size() && shift < 64; shift += 5) {
      const auto c = static_cast<unsigned char>(a[i++]);
      if (c >= 0x40 && c < 0x60) {
        v |= std::uint64_t(c - 0x40) << shift;
      } else if (c >= 0x60 && c < 0x80) {
        v |= std::uint64_t(c - 0x60) << shift;
        return true;
      } else {
        return false;
      }
    }
    return false;
  };
  auto text_number = [&](char stop, double& v) {
    const std::size_t end = a.find(stop, i);
    if (end == std::string_view::npos) return false;
    const auto res = std::from_chars(a.data() + i, a.data() + end, v);
    if (res.ptr != a.data() + end) return false;
    i = end + 1;
    return true;
  };
  double prev = 0;
  while (i < a.size()) {
    std::uint64_t h = 0;
    if (!number(h)) return {};
    const std::uint64_t arg = h / 4;
    switch (h % 4) {
      case 1: {
        if (arg == 0) {
          if (i >= a.size() || a[i] != '"') return {};
          std::size_t j = i + 1;
          while (j < a.size() && a[j] != '"') j += a[j] == '\\' ? 2 : 1;
          if (j >= a.size()) return {};
          ids.push_back(json::parse(a.substr(i, j + 1 - i)).get<std::string>());
          i = j + 1;
          break;
        }
        // 2c + 1 for a point in place, 2c + 2 for one held aside.
        const std::uint64_t cell = (arg - 1) / 2;
        double at = 0, left = 0;
        if (cell >= ids.size() || !text_number(',', at) || !text_number(';', left)) return {};
        (arg % 2 == 1 ? out.points : out.ahead).push_back({at, ids[cell], left});
        break;
      }
      case 0:
      case 2: {
        std::uint64_t zigzag = 0, left = 0;
        if (arg >= ids.size() || !number(zigzag) || !number(left)) return {};
        const double step = zigzag % 2 == 0 ? double(zigzag / 2) : -double(zigzag / 2) - 1;
        prev += step;
        (h % 4 == 0 ? out.points : out.ahead).push_back({prev, ids[arg], double(left)});
        break;
      }
      default:
        if (arg > 1 || i != a.size()) return {};
        out.rewrite = arg == 1;
        return out;
    }
  }
  return {};
}

// The file read in pieces of `size` bytes; `held` gets the most the reader held of an open
// line.
Loaded read_in_pieces(std::string_view text, std::size_t size, std::size_t* held = nullptr,
                      double now = kNow) {
  std::string answer;
  HistoryAnswerWriter writer(answer);
  HistoryFileReader reader(now, writer);
  // The file's end first, as a read of the file gives it.
  const std::size_t tail = std::min(text.size(), HistoryFileScan::kStep);
  reader.newest_from(text.substr(text.size() - tail), tail == text.size());
  for (std::size_t i = 0; i < text.size(); i += size) {
    reader.feed(text.substr(i, size));
    if (held != nullptr) *held = std::max(*held, reader.held());
  }
  reader.finish();
  return answer_decode(answer);
}

Loaded read_whole(std::string_view text) { return answer_decode(history_answer_of(text, kNow)); }

// A line as the page writes a point of whole numbers (ids here need no escape).
std::string line(std::int64_t at, const std::string& id, int left) {
  return "{\"at\":" + std::to_string(at) + ",\"id\":\"" + id +
         "\",\"left\":" + std::to_string(left) + "}";
}

Point pt(std::int64_t at, const std::string& id, double left) {
  return {static_cast<double>(at), id, left};
}

std::string lines(const std::vector<std::string>& each, bool last_feed = true) {
  std::string out;
  for (std::size_t k = 0; k < each.size(); ++k) {
    if (k > 0) out += '\n';
    out += each[k];
  }
  if (last_feed && !each.empty()) out += '\n';
  return out;
}

TEST(HistoryFile, KeepsTheGoodPointsOfTheLast90DaysAndAsksForARewrite) {
  std::vector<std::string> good;
  for (int i = 0; i < 10; ++i) good.push_back(line(kNow - (10 - i) * kMin, "c:5h", 50 + i));
  std::vector<std::string> all = {line(kNow - 91 * kDay, "c:5h", 10),
                                  "{\"at\":12,\"id\":\"c:5h\",\"le", "null"};
  all.insert(all.end(), good.begin(), good.begin() + 5);
  for (const std::string& l : {std::string(), line(kNow + 6 * kMin, "c:5h", 1),
                               std::string("{\"at\":\"soon\",\"id\":\"c:5h\",\"left\":3}"),
                               std::string("{\"at\":5,\"id\":7,\"left\":3}"),
                               line(kNow - kMin, "c:5h", 101), std::string("[1,2,3]")}) {
    all.push_back(l);
  }
  all.insert(all.end(), good.begin() + 5, good.end());
  const Loaded loaded = read_whole(lines(all));
  std::vector<Point> want;
  for (int i = 0; i < 10; ++i) want.push_back(pt(kNow - (10 - i) * kMin, "c:5h", 50 + i));
  EXPECT_EQ(loaded.points, want);
  EXPECT_EQ(loaded.rewrite, true);
}

TEST(HistoryFile, AsksForARewriteExactlyWhenTheFileIsNotThePointsItKeeps) {
  const std::string a = line(kNow - kMin, "c:5h", 40), b = line(kNow, "c:w", 70);
  const Point pa = pt(kNow - kMin, "c:5h", 40), pb = pt(kNow, "c:w", 70),
              p40 = pt(kNow, "c:5h", 40);
  const std::string now = std::to_string(kNow);
  const struct {
    const char* what;
    std::string text;
    std::vector<Point> kept;
    bool rewrite;
  } cases[] = {
      {"compact lines, all kept", lines({a, b}), {pa, pb}, false},
      {"an empty file", "", {}, false},
      {"blanks after the colons",
       "{\"at\": " + now + ", \"id\": \"c:5h\", \"left\": 40}\n",
       {p40},
       true},
      {"keys in another order", "{\"id\":\"c:5h\",\"left\":40,\"at\":" + now + "}\n", {p40}, true},
      {"no line feed after the last line", line(kNow, "c:5h", 40), {p40}, true},
      // The 90 days are counted back from the newest point when the clock is past it.
      {"only old points",
       lines({line(kNow - 95 * kDay, "c:5h", 40)}),
       {pt(kNow - 95 * kDay, "c:5h", 40)},
       false},
      {"a point 4 minutes ahead stays",
       lines({line(kNow + 4 * kMin, "c:5h", 40)}),
       {pt(kNow + 4 * kMin, "c:5h", 40)},
       false},
      // The oldest minutes fall out at the head at every start: skipped, not rewritten...
      {"expired lines at the head",
       lines({line(kNow - 91 * kDay, "c:5h", 10), line(kNow - 91 * kDay, "c:w", 10), a, b}),
       {pa, pb},
       false},
      // ...until they take up more of the file than the points kept.
      {"more expired lines at the head than kept ones",
       lines({line(kNow - 92 * kDay, "c:5h", 10), line(kNow - 91 * kDay, "c:5h", 10),
              line(kNow, "c:5h", 40)}),
       {p40},
       true},
      {"an expired line after a kept one",
       lines({a, line(kNow - 91 * kDay, "c:5h", 10), b}),
       {pa, pb},
       true},
      {"expired head lines and a bad line later",
       lines({line(kNow - 91 * kDay, "c:5h", 10), a, "null", b}),
       {pa, pb},
       true},
      {"expired head lines and no line feed at the end",
       lines({line(kNow - 91 * kDay, "c:5h", 10), a, b}, false),
       {pa, pb},
       true},
      {"an empty line", a + "\n\n" + b + "\n", {pa, pb}, true},
      // Lengths are counted in bytes, the same for the file and for the points kept.
      {"ids beyond ASCII as the page writes them",
       lines({line(kNow - 91 * kDay, "a:G\xC3\xA9mini", 10), line(kNow, "a:G\xC3\xA9mini", 50)}),
       {pt(kNow, "a:G\xC3\xA9mini", 50)},
       false},
      {"a point more than five minutes ahead is held aside, not dropped",
       lines({a, line(kNow + 5 * kMin + 1, "c:w", 70)}),
       {pa},
       false},
      {"a point more than five minutes before one read earlier is kept, not handed out",
       lines({a, b, line(kNow - 5 * kMin - 1, "c:5h", 70)}),
       {pa, pb},
       false},
      // Nothing before it: the stretch at the head is the one at odds with the rest.
      {"the head more than five minutes after the point after it is kept, not handed out",
       lines({b, line(kNow - 5 * kMin - 1, "c:5h", 70)}),
       {pt(kNow - 5 * kMin - 1, "c:5h", 70)},
       false},
      {"a point five minutes before one read earlier stays",
       lines({b, line(kNow - 5 * kMin, "c:5h", 70)}),
       {pb, pt(kNow - 5 * kMin, "c:5h", 70)},
       false},
      {"a point exactly 90 days old stays",
       lines({line(kNow - 90 * kDay, "c:5h", 3)}),
       {pt(kNow - 90 * kDay, "c:5h", 3)},
       false},
  };
  for (const auto& c : cases) {
    const Loaded loaded = read_whole(c.text);
    EXPECT_EQ(loaded.points, c.kept) << c.what;
    EXPECT_EQ(loaded.rewrite, c.rewrite) << c.what;
  }
}

// A start with the clock behind (six hours, or four hundred days) holds the real points aside
// as ahead of it, keeps every one of them in the file, expires none, and hands them out again
// once the clock is right; what the clock behind wrote meanwhile lies before them: it is no
// longer handed out, but kept (unless the 90 days are over for it).
TEST(HistoryFile, PointsAheadOfAClockBehindAreKeptAndHandedOutOnceItIsRight) {
  std::vector<std::string> file;
  std::vector<Point> real;
  // Two days of a run, a point every five minutes: no step between them.
  for (std::int64_t at = kNow - 2 * kDay; at <= kNow; at += 5 * kMin) {
    for (const char* id : {"c:5h", "c:w"}) {
      file.push_back(line(at, id, static_cast<int>(at / kMin % 100)));
      real.push_back(pt(at, id, static_cast<int>(at / kMin % 100)));
    }
  }
  const std::string text = lines(file);
  for (const std::int64_t behind : {6 * 60 * kMin, 400 * kDay}) {
    const std::int64_t now = kNow - behind;
    const Loaded loaded = read_in_pieces(text, 1000, nullptr, static_cast<double>(now));
    std::vector<Point> out, ahead;
    for (const Point& p : real) (p.at <= now + 5 * kMin ? out : ahead).push_back(p);
    EXPECT_EQ(loaded.points, out) << behind;
    EXPECT_EQ(loaded.ahead, ahead) << behind;
    EXPECT_EQ(loaded.rewrite, false) << behind;

    // Points of the spell, dated by the clock behind, after the real ones.
    std::vector<std::string> spell = file;
    for (std::int64_t k = 0; k < 3; ++k) spell.push_back(line(now + k * kMin, "c:5h", 30));
    const std::string spelled = lines(spell);
    // Read again while the clock is still behind, they are in their place.
    const Loaded still = read_in_pieces(spelled, 1000, nullptr, static_cast<double>(now + kMin));
    ASSERT_EQ(still.points.size(), out.size() + 3) << behind;
    EXPECT_EQ(still.ahead, ahead) << behind;
    // Once the clock is right again every real point is there, and the spell's are not.
    const Loaded right = read_in_pieces(spelled, 1000, nullptr, static_cast<double>(kNow + kMin));
    EXPECT_EQ(right.points, real) << behind;
    EXPECT_TRUE(right.ahead.empty()) << behind;
    EXPECT_EQ(right.rewrite, behind > 90 * kDay) << behind;
  }
}

// A snapshot's lines: one point of each of two cells.
void snapshot(std::vector<std::string>& file, std::vector<Point>& points, std::int64_t at) {
  for (const char* id : {"c:5h", "c:w"}) {
    const int left = static_cast<int>(at / kMin % 101);
    file.push_back(line(at, id, left));
    points.push_back(pt(at, id, left));
  }
}

// A short spell of a wrong clock leaves a stretch at odds with the points on both sides of it:
// its points are not handed out, whichever way the clock was wrong, and every real point on
// both sides is, at any later start. The spell's points stay in the file.
TEST(HistoryFile, AShortSpellOfAWrongClockHidesItsOwnPointsAndNoOther) {
  struct Case {
    const char* what;
    std::vector<std::string> file;
    std::vector<Point> real;
    std::vector<std::int64_t> reads;
  };
  std::vector<Case> cases;
  {
    // One snapshot 9 h ahead at boot, then 8 h of real snapshots a minute apart.
    const std::int64_t boot = kNow - 3 * kDay;
    Case c{"one snapshot 9 h ahead at boot, then 8 h right",
           {},
           {},
           {boot + 600 * kMin, boot + 2 * kDay}};
    std::vector<Point> spell;
    snapshot(c.file, spell, boot + 9 * 60 * kMin);
    for (std::int64_t at = boot; at < boot + 8 * 60 * kMin; at += kMin) {
      snapshot(c.file, c.real, at);
    }
    cases.push_back(std::move(c));
  }
  {
    // Two days of points, ten snapshots dated 2 h ahead of a start 3 h ago, then real points
    // every 5 minutes since.
    const std::int64_t start = kNow - 3 * 60 * kMin;
    Case c{"ten snapshots 2 h ahead, after two days and before 3 h", {}, {}, {kNow}};
    for (std::int64_t at = start - 2 * kDay; at < start - 30 * kMin; at += 5 * kMin) {
      snapshot(c.file, c.real, at);
    }
    std::vector<Point> spell;
    for (std::int64_t k = 0; k < 10; ++k) snapshot(c.file, spell, start + 120 * kMin + k * kMin);
    for (std::int64_t at = start + 10 * kMin; at <= kNow; at += 5 * kMin) {
      snapshot(c.file, c.real, at);
    }
    cases.push_back(std::move(c));
  }
  {
    // The mirror: ten snapshots 6 h behind between real ones.
    const std::int64_t set_back = kNow - 60 * kMin;
    Case c{"ten snapshots 6 h behind between real ones", {}, {}, {kNow, kNow + 2 * kDay}};
    for (std::int64_t at = set_back - kDay; at < set_back; at += kMin) {
      snapshot(c.file, c.real, at);
    }
    std::vector<Point> spell;
    for (std::int64_t k = 0; k < 10; ++k) snapshot(c.file, spell, set_back - 360 * kMin + k * kMin);
    for (std::int64_t at = set_back + 10 * kMin; at <= kNow; at += kMin) {
      snapshot(c.file, c.real, at);
    }
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    const std::string text = lines(c.file);
    for (const std::int64_t now : c.reads) {
      for (const std::size_t size : {std::size_t{1000}, text.size()}) {
        const Loaded loaded = read_in_pieces(text, size, nullptr, static_cast<double>(now));
        EXPECT_EQ(loaded.points, c.real) << c.what << ", read at " << now;
        EXPECT_TRUE(loaded.ahead.empty()) << c.what;
        EXPECT_EQ(loaded.rewrite, false) << c.what;
      }
    }
  }
}

// A history told as it was written, snapshot by snapshot: each snapshot a point of each of
// three cells at one time, and a fourth cell that a wrong clock's snapshots bring first.
struct Story {
  std::vector<std::string> file;
  std::vector<Point> points;  // every point, in the file's order
  std::vector<bool> wrong;    // for each, whether it is not to be handed out
  // `count` snapshots `step` apart from `from`; `hidden`: of a spell, not to be handed out.
  Story& snaps(std::int64_t from, int count, std::int64_t step, bool hidden = false) {
    for (int k = 0; k < count; ++k) {
      const std::int64_t at = from + k * step;
      for (const char* id : {"c:5h", "c:w", "x:codex:300", "g:5h"}) {
        if (std::string_view(id) == "g:5h" && !hidden && !fourth) continue;
        const int left = static_cast<int>(at / 1000 % 101);
        file.push_back(line(at, id, left));
        points.push_back(pt(at, id, left));
        wrong.push_back(hidden);
      }
      fourth = fourth || hidden;
    }
    return *this;
  }
  bool fourth = false;  // whether the fourth cell has come
};

// A step back is judged with both sides in view: the short side is the spell, whichever way
// the clock was wrong, and every other point is handed out, before the start after it and at a
// later one that finds more points after them, in the file's order.
TEST(HistoryFile, AStepBackHidesTheShortSideOnlyAndEveryRealPointIsHandedOut) {
  constexpr std::int64_t kHour = 60 * kMin;
  const std::int64_t day = kNow - 3 * kDay;  // the evening before the morning `day`
  struct Case {
    std::string what;
    Story story;
    std::int64_t first;    // the start that reads it
    Story more;            // what a later run appends
    std::int64_t later;    // the start after that
    bool rewrite = false;  // for expired points
  };
  std::vector<Case> cases;
  auto evening = [&] { return Story().snaps(day - kDay, 288, 5 * kMin); };
  for (const std::int64_t ahead : {2 * kHour, 9 * kHour}) {
    // A run that starts at 8:00 with the clock ahead, ten snapshots, then the time service.
    const std::int64_t start = day + 8 * kHour;
    Case c{"ten snapshots " + std::to_string(ahead / kHour) + " h ahead, then real points",
           evening().snaps(start + ahead, 10, kMin, true).snaps(start + 10 * kMin, 50, kMin),
           start + 3 * kHour,
           {},
           start + 10 * kHour};
    c.more = c.story;
    c.more.snaps(start + 60 * kMin, 40, 5 * kMin);
    cases.push_back(c);
  }
  for (const int session : {20, 10}) {
    // A morning session, Windows, then Linux again in the afternoon, 6 h behind for a minute.
    const std::int64_t morning = day + 9 * kHour, afternoon = morning + 5 * kHour;
    Case c{"a " + std::to_string(session) + "-minute session, then a start 6 h behind",
           evening()
               .snaps(morning, session + 1, kMin)
               .snaps(afternoon - 6 * kHour, 2, kMin, true)
               .snaps(afternoon + 2 * kMin, 30, kMin),
           afternoon + 32 * kMin,
           {},
           afternoon + 4 * kHour};
    c.more = c.story;
    c.more.snaps(afternoon + 40 * kMin, 30, 5 * kMin);
    cases.push_back(c);
  }
  {
    const std::int64_t first = day + 9 * kHour, afternoon = first + 5 * kHour;
    Case c{"a new history's first 20 minutes, then a start 6 h behind",
           Story()
               .snaps(first, 21, kMin)
               .snaps(afternoon - 6 * kHour, 2, kMin, true)
               .snaps(afternoon + 2 * kMin, 30, kMin),
           afternoon + 32 * kMin,
           {},
           afternoon + 4 * kHour};
    c.more = c.story;
    c.more.snaps(afternoon + 40 * kMin, 30, 5 * kMin);
    cases.push_back(c);
  }
  {
    // Three hours 2 h ahead with no time service; an hour after that run, a start with the
    // clock right steps back into them: both sides are real.
    const std::int64_t start = day + 8 * kHour;
    Case c{"3 h of a clock 2 h ahead, then a start 1 h later with the clock right",
           evening().snaps(start + 2 * kHour, 181, kMin).snaps(start + 4 * kHour, 21, kMin),
           start + 4 * kHour + 20 * kMin,
           {},
           start + 7 * kHour};
    c.more = c.story;
    c.more.snaps(start + 4 * kHour + 21 * kMin, 30, 5 * kMin);
    cases.push_back(c);
  }
  for (const std::int64_t behind : {6 * kHour, 400 * kDay}) {
    // A start behind, right again 40 s later: after a history, and as a history's first points.
    const std::int64_t start = day + 8 * kHour;
    const std::string by = std::to_string(behind / kHour) + " h";
    Case after{"a start " + by + " behind after a history, right 40 s later",
               Story()
                   .snaps(start - kDay, 288, 5 * kMin)
                   .snaps(start - behind, 2, 30000, true)
                   .snaps(start + 40000, 30, kMin),
               start + 31 * kMin,
               {},
               start + 3 * kHour,
               behind > 90 * kDay};
    after.more = after.story;
    after.more.snaps(start + 40 * kMin, 20, 5 * kMin);
    cases.push_back(after);
    Story head;
    head.snaps(start - behind, 2, 30000, behind > 90 * kDay).snaps(start + 40000, 30, kMin);
    Case first{"a new history begun " + by + " behind, right 40 s later",
               head,
               start + 31 * kMin,
               {},
               start + 3 * kHour};
    first.more = first.story;
    first.more.snaps(start + 40 * kMin, 20, 5 * kMin);
    cases.push_back(first);
  }
  for (const Case& c : cases) {
    for (const auto& [story, now] : {std::pair{&c.story, c.first}, std::pair{&c.more, c.later}}) {
      const std::string text = lines(story->file);
      std::vector<Point> out, ahead;
      for (std::size_t k = 0; k < story->points.size(); ++k) {
        const Point& p = story->points[k];
        if (p.at > static_cast<double>(now + 5 * kMin)) {
          ahead.push_back(p);
        } else if (!story->wrong[k]) {
          out.push_back(p);
        }
      }
      for (const std::size_t size : {std::size_t{1000}, text.size()}) {
        const Loaded loaded = read_in_pieces(text, size, nullptr, static_cast<double>(now));
        EXPECT_EQ(loaded.points, out) << c.what << ", read at " << now;
        EXPECT_EQ(loaded.ahead, ahead) << c.what << ", read at " << now;
        EXPECT_EQ(loaded.rewrite, c.rewrite) << c.what << ", read at " << now;
      }
    }
  }
}

// A side of a step is held back from the sink only while it can still be the spell: once it
// is longer than a time service takes to set the clock, its points go out as they come.
TEST(HistoryFile, ASideIsHeldBackOnlyWhileItCanStillBeASpell) {
  struct Count final : HistorySink {
    void cell(std::string_view) override {}
    void point(std::size_t, double, double) override { ++points; }
    void ahead(std::size_t, double, double) override {}
    void behind(std::size_t, double, double) override { ++hidden; }
    void end(bool) override {}
    int points = 0;
    int hidden = 0;
  };
  const std::int64_t from = kNow - kDay;
  // The side before: the points after a step forward (here the file's first).
  Count before;
  HistoryFileReader reader(kNow, before);
  for (std::int64_t m = 0; m <= 15; ++m) reader.feed(line(from + m * kMin, "c:5h", 5) + "\n");
  EXPECT_EQ(before.points, 0);
  reader.feed(line(from + 16 * kMin, "c:5h", 5) + "\n");
  EXPECT_EQ(before.points, 17);
  // The side after a step back behind a long stretch.
  for (std::int64_t m = 0; m <= 15; ++m)
    reader.feed(line(from - kDay + m * kMin, "c:5h", 5) + "\n");
  EXPECT_EQ(before.points, 17);
  reader.feed(line(from - kDay + 16 * kMin, "c:5h", 5) + "\n");
  EXPECT_EQ(before.points, 34);
  reader.finish();
  EXPECT_EQ(before.hidden, 0);
}

// The 90 days are counted back from the newest point not ahead of now when it is before now:
// a clock 100 days ahead of a file of 30 days expires none of it; points ahead of now at the
// file's end have no say; a clock behind moves the cut back.
TEST(HistoryFile, NoPointIsExpiredByAClockAheadOfEverythingTheFileHolds) {
  std::vector<std::string> file;
  std::vector<Point> real;
  for (std::int64_t at = kNow - 30 * kDay; at <= kNow; at += 10 * kMin) {
    file.push_back(line(at, "c:5h", static_cast<int>(at / kMin % 101)));
    real.push_back(pt(at, "c:5h", static_cast<int>(at / kMin % 101)));
  }
  const std::string text = lines(file);
  ASSERT_GT(text.size(), HistoryFileScan::kStep);
  for (const std::int64_t ahead : {100 * kDay, 400 * kDay}) {
    const Loaded loaded = read_in_pieces(text, 4096, nullptr, static_cast<double>(kNow + ahead));
    EXPECT_EQ(loaded.points, real) << ahead;
    EXPECT_EQ(loaded.rewrite, false) << ahead;
  }
  // Held aside at the end, points far ahead of the clock leave the cut where the others put it.
  const std::string held = text + line(kNow + 200 * kDay, "c:5h", 5) + "\n";
  const Loaded loaded = read_in_pieces(held, 4096, nullptr, static_cast<double>(kNow + 100 * kDay));
  EXPECT_EQ(loaded.points, real);
  EXPECT_EQ(loaded.ahead, (std::vector<Point>{pt(kNow + 200 * kDay, "c:5h", 5)}));
  // A point 90 days older than the newest one is expired, whatever the clock.
  const Loaded cut =
      read_in_pieces(lines({line(kNow - 91 * kDay, "c:5h", 1), line(kNow, "c:5h", 2)}), 7, nullptr,
                     static_cast<double>(kNow + 100 * kDay));
  EXPECT_EQ(cut.points, (std::vector<Point>{pt(kNow, "c:5h", 2)}));
}

TEST(HistoryFile, JudgesEachLineAsThePageWouldHaveParsedAndWrittenIt) {
  const std::string now = std::to_string(kNow);
  const std::string head = "{\"at\":" + now + ",\"id\":";
  const struct {
    const char* what;
    std::string text;
    std::optional<Point> want;
    bool rewritten;
  } cases[] = {
      {"a fraction", head + "\"c:5h\",\"left\":50.5}", pt(kNow, "c:5h", 50.5), false},
      {"a time with a fraction", "{\"at\":" + now + ".5,\"id\":\"c:5h\",\"left\":5}",
       Point{kNow + 0.5, "c:5h", 5}, false},
      {"an id beyond ASCII", head + "\"a:G\xC3\xA9mini 5h\",\"left\":5}",
       pt(kNow, "a:G\xC3\xA9mini 5h", 5), false},
      {"an escaped quote in the id", head + "\"a:\\\"x\\\"\",\"left\":5}", pt(kNow, "a:\"x\"", 5),
       false},
      {"an id with a control written as the page writes it", head + "\"a\\u001fb\\n\",\"left\":5}",
       pt(kNow,
          "a\x1f"
          "b\n",
          5),
       false},
      {"an id with DEL, which JSON writes as it is", head + "\"a\x7f\",\"left\":5}",
       pt(kNow, "a\x7f", 5), false},
      {"an id beyond ASCII written as an escape", head + "\"a:G\\u00e9\",\"left\":5}",
       pt(kNow, "a:G\xC3\xA9", 5), true},
      {"an escaped slash", head + "\"a\\/b\",\"left\":5}", pt(kNow, "a/b", 5), true},
      {"an id that starts like an earlier one", head + "\"c:5hx\",\"left\":7}",
       pt(kNow, "c:5hx", 7), false},
      {"an id that an earlier one starts like", head + "\"c:5\",\"left\":7}", pt(kNow, "c:5", 7),
       false},
      {"a level of zero", head + "\"c:5h\",\"left\":0}", pt(kNow, "c:5h", 0), false},
      {"a level of 100", head + "\"c:5h\",\"left\":100}", pt(kNow, "c:5h", 100), false},
      {"an earlier id and a key that is not the level", head + "\"c:5h\",\"lift\":5}", std::nullopt,
       true},
      {"minus zero", head + "\"c:5h\",\"left\":-0}", pt(kNow, "c:5h", 0), true},
      {"minus zero as a fraction", head + "\"c:5h\",\"left\":-0.0}", pt(kNow, "c:5h", 0), true},
      {"a time with an exponent", "{\"at\":1.7487792e12,\"id\":\"c:5h\",\"left\":5}",
       pt(kNow, "c:5h", 5), true},
      {"a level with a trailing zero", head + "\"c:5h\",\"left\":50.50}", pt(kNow, "c:5h", 50.5),
       true},
      {"a repeated key, the last of which counts", head + "\"c:5h\",\"left\":500,\"left\":5}",
       pt(kNow, "c:5h", 5), true},
      {"blanks around the object", " \t" + head + "\"c:5h\",\"left\":5}\r", pt(kNow, "c:5h", 5),
       true},
      {"a leading zero is no JSON", head + "\"c:5h\",\"left\":050}", std::nullopt, true},
      {"text after the object", head + "\"c:5h\",\"left\":50}x", std::nullopt, true},
      {"above 100", head + "\"c:5h\",\"left\":101}", std::nullopt, true},
      {"below zero", head + "\"c:5h\",\"left\":-1}", std::nullopt, true},
      {"a level too large for a double", head + "\"c:5h\",\"left\":1e400}", std::nullopt, true},
      {"a huge time", "{\"at\":1" + std::string(20, '0') + ",\"id\":\"c:5h\",\"left\":5}",
       std::nullopt, true},
      {"a time as a text", "{\"at\":\"" + now + "\",\"id\":\"c:5h\",\"left\":5}", std::nullopt,
       true},
      {"a level as a boolean", head + "\"c:5h\",\"left\":true}", std::nullopt, true},
      {"an array", "[" + now + ",\"c:5h\",5]", std::nullopt, true},
      // The wire made each bad byte and each NUL U+FFFD: only their own line is spoilt.
      {"a bad byte in the id", head + "\"c:\xFF\",\"left\":5}", pt(kNow, "c:\xEF\xBF\xBD", 5),
       true},
      {"a cut sequence in the id", head + "\"c:\xE2\x82\",\"left\":5}",
       pt(kNow, "c:\xEF\xBF\xBD", 5), true},
      {"a NUL in the id", head + std::string("\"c:\0\",\"left\":5}", 15),
       pt(kNow, "c:\xEF\xBF\xBD", 5), true},
      {"a bad byte between the members", head + "\"c:5h\",\xFF\"left\":5}", std::nullopt, true},
      {"more nesting than any read takes",
       head + "\"c:5h\",\"left\":5,\"x\":" + std::string(200, '[') + std::string(200, ']') + "}",
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    const std::string text = line(kNow - kMin, "c:5h", 40) + "\n" + c.text + "\n";
    const Loaded loaded = read_whole(text);
    ASSERT_FALSE(loaded.points.empty()) << c.what;
    EXPECT_EQ(loaded.points[0], pt(kNow - kMin, "c:5h", 40)) << c.what;
    if (c.want) {
      ASSERT_EQ(loaded.points.size(), 2u) << c.what;
      EXPECT_EQ(loaded.points[1], *c.want) << c.what;
    } else {
      EXPECT_EQ(loaded.points.size(), 1u) << c.what;
    }
    EXPECT_EQ(loaded.rewrite, c.rewritten) << c.what;
  }
}

// The process locale (which the desktop toolkit sets from the user's settings) has no say in
// how numbers read.
class HistoryFileLocale : public test::UnderLocale {};

TEST_P(HistoryFileLocale, ReadsFractionsWhateverTheLocale) {
  const std::string text = "{\"at\":1748779200000.5,\"id\":\"c:5h\",\"left\":50.25}\n";
  const Loaded loaded = read_whole(text);
  EXPECT_EQ(loaded.points, (std::vector<Point>{{kNow + 0.5, "c:5h", 50.25}}));
  EXPECT_EQ(loaded.rewrite, false);
  EXPECT_EQ(history_answer_of(text, kNow), "a\"c:5h\"e1748779200000.5,50.25;c");
}

INSTANTIATE_TEXT_LOCALES(HistoryFileLocale);

TEST(HistoryFile, ReadsTheTextPieceByPieceWhateverTheCutsAsItReadsItWhole) {
  const std::string text =
      lines({line(kNow - 91 * kDay, "c:5h", 10), line(kNow - 2 * kMin, "c:5h", 40),
             "{\"at\": " + std::to_string(kNow - kMin) + ", \"id\": \"c:w\", \"left\": 5}", "null",
             line(kNow, "a:G\xC3\xA9mini", 70)},
            false);
  const Loaded whole = read_whole(text);
  EXPECT_EQ(whole.points.size(), 3u);
  for (std::size_t size :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{40}, text.size()}) {
    const Loaded got = read_in_pieces(text, size);
    EXPECT_EQ(got.points, whole.points) << "pieces of " << size;
    EXPECT_EQ(got.rewrite, whole.rewrite) << "pieces of " << size;
  }
  // Compact, all kept but for the expired head line, and ended by a line feed: no rewrite,
  // also when the last piece is just the line feed.
  const std::string clean = lines(
      {line(kNow - 91 * kDay, "c:5h", 10), line(kNow - kMin, "c:5h", 40), line(kNow, "c:w", 70)});
  std::string answer;
  HistoryAnswerWriter writer(answer);
  HistoryFileReader reader(kNow, writer);
  reader.feed(std::string_view(clean).substr(0, clean.size() - 1));
  reader.feed("\n");
  reader.finish();
  EXPECT_EQ(answer_decode(answer).rewrite, false);
}

TEST(HistoryFile, ALineLongerThanAPointCanBeIsDroppedAsItArrivesNeverHeld) {
  std::vector<std::string> before, after;
  std::vector<Point> kept_before, kept_after;
  for (int i = 0; i < 300; ++i) {
    const std::int64_t at = kNow - (600 - i) * kMin;
    before.push_back(line(at, i % 2 ? "c:5h" : "c:w", i % 101));
    kept_before.push_back(pt(at, i % 2 ? "c:5h" : "c:w", i % 101));
    const std::int64_t later = kNow - (300 - i) * kMin;
    after.push_back(line(later, i % 2 ? "a:gemini-5h" : "c:w", (i * 7) % 101));
    kept_after.push_back(pt(later, i % 2 ? "a:gemini-5h" : "c:w", (i * 7) % 101));
  }
  const std::string huge = "{\"at\":" + std::to_string(kNow) +
                           ",\"id\":\"c:5h\",\"left\":5,\"x\":\"" + std::string(3000000, 'y') +
                           "\"}";
  const std::string huge_id = "{\"at\":" + std::to_string(kNow) + ",\"id\":\"" +
                              std::string(3000000, 'c') + "\",\"left\":5}";
  // A point padded with blanks to a length.
  const std::int64_t at = kNow - 300 * kMin - 30000;
  auto padded = [&](std::size_t length) {
    std::string head = "{\"at\":" + std::to_string(at) + ",\"id\":\"c:w\",\"left\":44";
    return head + std::string(length - head.size() - 1, ' ') + "}";
  };
  // A compact point one byte longer than the longest line taken: its id ends within the limit.
  const std::string bare = line(at, "", 44);
  const std::string long_compact = line(at, std::string(kPointLineMax + 1 - bare.size(), 'w'), 44);
  const struct {
    const char* what;
    std::vector<std::string> middle;
    std::vector<std::size_t> sizes;
    std::vector<Point> kept_middle;
  } cases[] = {
      {"in many pieces", {huge}, {1000, 65536}, {}},
      {"inside one piece", {huge}, {8000000}, {}},
      {"of the compact form", {huge_id}, {65536, 8000000}, {}},
      {"of the compact form, one byte past the longest line taken",
       {long_compact},
       {1, 500, 8000000},
       {}},
      {"one byte past the longest line taken, beside one as long as it",
       {padded(kPointLineMax + 1), padded(kPointLineMax)},
       {1, 500, 8000000},
       {pt(at, "c:w", 44)}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> all = before;
    all.insert(all.end(), c.middle.begin(), c.middle.end());
    all.insert(all.end(), after.begin(), after.end());
    // Also when the long lines are the last ones and have no line feed (right after the lines
    // before them in time, where the point among them is in its place).
    std::vector<std::string> last = before;
    last.insert(last.end(), c.middle.begin(), c.middle.end());
    std::vector<Point> kept = kept_before;
    kept.insert(kept.end(), c.kept_middle.begin(), c.kept_middle.end());
    kept.insert(kept.end(), kept_after.begin(), kept_after.end());
    std::vector<Point> kept_last = kept_before;
    kept_last.insert(kept_last.end(), c.kept_middle.begin(), c.kept_middle.end());
    for (const auto& [text, want] :
         {std::pair{lines(all), kept}, std::pair{lines(last, false), kept_last}}) {
      for (std::size_t size : c.sizes) {
        std::size_t held = 0;
        const Loaded got = read_in_pieces(text, size, &held);
        const std::string what = std::string(c.what) + ", pieces of " + std::to_string(size) +
                                 (want == kept ? "" : ", long line last");
        EXPECT_LE(held, kPointLineMax) << what;
        EXPECT_EQ(got.points, want) << what;
        EXPECT_EQ(got.rewrite, true) << what;
      }
    }
  }
}

TEST(HistoryFile, PointsOfMoreCellsThanThePageTellsApartAreDropped) {
  std::string text;
  for (std::size_t k = 0; k <= kHistoryCellsMax; ++k)
    text += line(kNow, "c" + std::to_string(k), 5) + "\n";
  text += line(kNow, "c0", 6) + "\n";
  const Loaded loaded = read_whole(text);
  ASSERT_EQ(loaded.points.size(), kHistoryCellsMax + 1);
  EXPECT_EQ(loaded.points[kHistoryCellsMax - 1].id, "c" + std::to_string(kHistoryCellsMax - 1));
  EXPECT_EQ(loaded.points.back(), pt(kNow, "c0", 6));
  EXPECT_EQ(loaded.rewrite, true);
}

TEST(HistoryAnswer, WritesTheSharedExample) {
  const std::string golden =
      "a\"c:5h\"`@ZAPKKYEcHaa\"a:G\\u00e9\\\"x\"d`g`@FUcDce1748779200000.5,50.25;d_Ps`g";
  std::string answer;
  HistoryAnswerWriter writer(answer);
  writer.cell("c:5h");
  writer.point(0, 1748779140000, 40);
  writer.cell("a:G\xC3\xA9\"x");
  writer.point(1, 1748779140000, 7);
  writer.point(0, 1748779200000, 100);
  writer.point(0, 1748779200000.5, 50.25);
  writer.point(1, 1748779190000, 0);
  writer.end(true);
  EXPECT_EQ(answer, golden);
  // The same points read from a file, whose last line lacks its line feed.
  const std::string file = lines(
      {line(1748779140000, "c:5h", 40), line(1748779140000, "a:G\xC3\xA9\\\"x", 7),
       line(1748779200000, "c:5h", 100), "{\"at\":1748779200000.5,\"id\":\"c:5h\",\"left\":50.25}",
       line(1748779190000, "a:G\xC3\xA9\\\"x", 0)},
      false);
  EXPECT_EQ(history_answer_of(file, kNow), golden);
  EXPECT_EQ(history_answer_of("", kNow), "c");
}

TEST(HistoryAnswer, WritesEveryPointItsNumbersCannotCarryExactlyAsText) {
  const double two53 = 9007199254740992.0;
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> points;  // cell "x"
    std::string answer;
  } cases[] = {
      {"a time before 1970", {{-5, 5}}, "a\"x\"e-5,5;c"},
      {"a time past 2^53", {{two53, 5}}, "a\"x\"e9007199254740992,5;c"},
      {"the last time below 2^53, one step from zero",
       {{two53 - 1, 5}},
       "a\"x\"e9007199254740991,5;c"},
      {"a time just below 2^52, then a step of zero",
       {{two53 / 2 - 1, 5}, {two53 / 2 - 1, 5}},
       "a\"x\"`^_________ge``ec"},
      {"a fraction, which leaves the last whole time as it was",
       {{100, 5}, {50.5, 5}, {90, 5}},
       "a\"x\"`Hfee50.5,5;`sec"},
  };
  for (const auto& c : cases) {
    std::string answer;
    HistoryAnswerWriter writer(answer);
    writer.cell("x");
    for (const auto& [at, left] : c.points) writer.point(0, at, left);
    writer.end(false);
    EXPECT_EQ(answer, c.answer) << c.what;
    const Loaded loaded = answer_decode(answer);
    ASSERT_EQ(loaded.points.size(), c.points.size()) << c.what;
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      EXPECT_EQ(loaded.points[k], (Point{c.points[k].first, "x", c.points[k].second})) << c.what;
    }
  }
}

TEST(HistoryAnswer, WritesIdsAsAsciiLiterals) {
  std::string answer;
  HistoryAnswerWriter writer(answer);
  writer.cell(std::string("a\"\\/\x7f\b\f\n\r\t\x01\0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 21));
  EXPECT_EQ(answer, "a\"a\\\"\\\\/\x7f\\b\\f\\n\\r\\t\\u0001\\u0000\\u00e9\\u20ac\\ud83d\\ude00\"");
}

TEST(HistoryAnswer, WritesNumbersAsJavaScriptDoes) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {50.25, "50.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1748779200000.5, "1748779200000.5"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.23e-18, "1.23e-18"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [value, want] : cases) {
    std::string out;
    js_number_write(value, out);
    EXPECT_EQ(out, want);
  }
}

// Reads a source to its end in pieces of `size`, waiting whenever it has nothing yet, as the
// page's wire does; nothing when it fails.
std::optional<std::string> source_read_all(platform::TextSource& source, std::size_t size) {
  std::string got;
  std::vector<char> piece(size);
  for (;;) {
    const long n = source.read(piece.data(), size);
    if (n == platform::kTextNotYet) {
      platform::text_source_wait(source);
      continue;
    }
    if (n < 0) return std::nullopt;
    if (n == 0) return got;
    EXPECT_LE(static_cast<std::size_t>(n), size);
    got.append(piece.data(), static_cast<std::size_t>(n));
  }
}

// The file read through the answer's source, whose worker reads it: in pieces of any size, the
// same answer as the whole text gives.
TEST(HistoryAnswer, ReadsTheFileOnAWorkerInPiecesOfAnySize) {
  test::TempDir dir;
  const auto path = dir / "history.jsonl";
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += line(kNow - (40000 - i) * kMin / 10, i % 2 ? "c:5h" : "c:w", i % 101) + "\n";
  text += "null\n";
  { std::ofstream(path, std::ios::binary) << text; }
  const std::string whole = history_answer_of(text, kNow);
  for (std::size_t size :
       {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{1} << 20}) {
    auto source = history_answer_open(path, kNow);
    ASSERT_TRUE(source);
    EXPECT_EQ(source_read_all(*source, size), whole) << "pieces of " << size;
  }
  // A source let go of before its end stops its worker; the file stays as it is.
  history_answer_open(path, kNow).reset();
  // No regular file, no source.
  EXPECT_FALSE(history_answer_open(dir.path(), kNow));
  EXPECT_FALSE(history_answer_open(dir / "none", kNow));
}

// Holes of a sparse file are passed over unread, however long: the line a hole falls in is
// dropped as if its zero bytes were read, and the file is written again without them.
TEST(HistoryAnswer, PassesHolesOver) {
  test::TempDir dir;
  const auto path = dir / "history.jsonl";
  const std::string a = line(kNow - 3 * kMin, "c:5h", 7) + "\n";
  const std::string b = line(kNow - 2 * kMin, "c:5h", 8) + "\n";
  const std::string c = line(kNow - kMin, "c:5h", 9) + "\n";
  // a and a long line up to a block's start, then b cut by a hole of 1 GiB, then c, and a hole
  // of 3 GiB after them at the end.
  const off_t block = 1 << 16;
  const off_t hole_end = block + (off_t{1} << 30);
  {
    std::ofstream out(path, std::ios::binary);
    out << a << std::string(static_cast<std::size_t>(block) - a.size() - 10, 'x') << '\n'
        << b.substr(0, 9);
  }
  ASSERT_EQ(::truncate(path.c_str(), hole_end), 0);
  { std::ofstream(path, std::ios::binary | std::ios::app) << b.substr(9) << c; }
  const off_t size = hole_end + static_cast<off_t>(b.size() - 9 + c.size()) + (off_t{3} << 30);
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
  auto source = history_answer_open(path, kNow);
  ASSERT_TRUE(source);
  const auto answer = source_read_all(*source, 1 << 20);
  ASSERT_TRUE(answer);
  const Loaded loaded = answer_decode(*answer);
  EXPECT_EQ(loaded.points, (std::vector<Point>{{double(kNow - 3 * kMin), "c:5h", 7},
                                               {double(kNow - kMin), "c:5h", 9}}));
  EXPECT_EQ(loaded.rewrite, true);
}

// A file far larger than a history can be is kept aside unread, as a settings file past its
// cap is: the history starts empty, and the panel is told where the old file is.
TEST(HistoryAnswer, AFileFarLargerThanAHistoryIsKeptAsideUnread) {
  test::TempDir dir;
  const auto path = dir / "history.jsonl";
  const std::string text = line(kNow - kMin, "c:5h", 7) + "\n";
  { std::ofstream(path, std::ios::binary) << text; }
  const auto size = static_cast<std::uintmax_t>(100) << 30;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  aside_notices_take();
  auto source = history_answer_open(path, kNow);
  ASSERT_TRUE(source);
  EXPECT_EQ(source_read_all(*source, 1 << 20), history_answer_of("", kNow));
  EXPECT_FALSE(std::filesystem::exists(path));
  const auto bad = dir / "history.jsonl.bad";
  EXPECT_EQ(std::filesystem::file_size(bad), size);
  std::string head(text.size(), '\0');
  std::ifstream(bad, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, text);
  EXPECT_EQ(aside_notices_take(),
            (std::vector<AsideNotice>{{path, false, AsideReason::too_large}}));
  // Where the copy cannot be made, the read fails with why, and the file stays.
  std::filesystem::remove(bad);
  std::filesystem::create_directory(bad);
  { std::ofstream(path, std::ios::binary) << text; }
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  source = history_answer_open(path, kNow);
  ASSERT_TRUE(source);
  EXPECT_EQ(source_read_all(*source, 1 << 20), std::nullopt);
  EXPECT_EQ(source->error(),
            "history.jsonl is larger than 8 GiB and could not be kept as history.jsonl.bad (Is a "
            "directory)");
  EXPECT_EQ(std::filesystem::file_size(path), size);
  EXPECT_EQ(aside_notices_take(), std::vector<AsideNotice>{});
}

// Quitting stops a read that goes on for long without a word of answer (a file whose lines are
// all too old, on a slow disk) between two of its steps, rather than when the page lets go of
// it: the answer fails at once.
TEST(HistoryAnswer, AReadStopsBetweenItsStepsWhenTheProgramEnds) {
  test::TempDir dir;
  const auto path = dir / "history.jsonl";
  std::string text;
  while (text.size() < 3 * HistoryFileScan::kStep) text += line(kNow - 91 * kDay, "c:5h", 5) + "\n";
  { std::ofstream(path, std::ios::binary) << text; }
  // Every thread of the pool is kept busy, and the threads it starts are held here: the read's
  // job starts only once the pool is stopped, as a read under way when the user quits.
  std::mutex held_mutex;
  std::vector<std::function<void()>> held;
  const auto held_count = [&] {
    std::lock_guard lock(held_mutex);
    return held.size();
  };
  platform::thread_starter_set([&](std::function<void()> start) {
    std::lock_guard lock(held_mutex);
    held.push_back(std::move(start));
  });
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  while (held_count() == 0) blocking_pool().post([released] { released.wait(); });
  auto source = history_answer_open(path, kNow);
  ASSERT_TRUE(source);
  ASSERT_EQ(held_count(), 2u);
  EXPECT_FALSE(blocking_pool().stop(std::chrono::milliseconds(0)));
  release.set_value();
  for (auto& start : held) std::thread(std::move(start)).detach();
  EXPECT_EQ(source_read_all(*source, 1 << 20), std::nullopt);
  EXPECT_EQ(source->error(), "history.jsonl could not be read: the program is ending");
  EXPECT_TRUE(blocking_pool().stop(std::chrono::seconds(10)));
  blocking_pool().resume();
  platform::thread_starter_set({});
}

}  // namespace
}  // namespace tally
