#include "core/token_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "support/installed_sources.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"
#include "util/json.h"
#include "util/local_time.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

TEST(TokenDayKey, LocalDayOfADateTimeElseTheFirstTenBytes) {
  struct Case {
    const char* zone;
    std::optional<std::string> timestamp;
    std::optional<std::string> day;
  };
  const Case cases[] = {
      {"+01:00", "2024-03-01T23:30:00Z", "2024-03-02"},
      {"UTC", "2024-03-01T23:30:00Z", "2024-03-01"},
      {"-05:00", "2024-03-01T00:30:00.250Z", "2024-02-29"},
      {"UTC", "2024-03-01T23:30:00-01:00", "2024-03-02"},
      {"Europe/Berlin", "2024-03-31T22:30:00Z", "2024-04-01"},  // summer time began that day
      // Not RFC 3339: the first ten bytes, whatever they are.
      {"-05:00", "2024-03-01", "2024-03-01"},
      {"UTC", "2024-03-01T25:00:00Z", "2024-03-01"},
      {"UTC", "yesterday, late", "yesterday,"},
      {"UTC", "2024-03-01\xC3\xA9", "2024-03-01"},
      // Ten bytes that would end inside a character, or fewer than ten.
      {"UTC", "2024-03-0\xC3\xA9", std::nullopt},
      {"UTC", "2024-3-1", std::nullopt},
      {"UTC", "", std::nullopt},
      {"UTC", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedTimeZone tz(c.zone);
    const std::string* ts = c.timestamp ? &*c.timestamp : nullptr;
    EXPECT_EQ(token_day_key(ts), c.day) << c.zone << " " << c.timestamp.value_or("(none)");
  }
}

// 2024-03-25 12:00:00 UTC.
constexpr int64_t kNowMs = 1711368000000;
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHourAgoMs = kNowMs - 3600000;

class TokenHistoryScan : public testing::Test {
 protected:
  void SetUp() override {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    env_ = std::make_unique<ScopedEnv>(e);
    event_sink_set(sink_);
  }
  void TearDown() override { event_sink_set(nullptr); }

  fs::path claude_dir() const { return home_.path() / ".claude" / "projects"; }
  fs::path codex_dir() const { return home_.path() / ".codex" / "sessions"; }

  // Writes a log file (its folders too) last modified at `mtime_ms`.
  static void write_log(const fs::path& path, const std::string& text,
                        int64_t mtime_ms = kHourAgoMs) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(file_write_atomic(path, text), "");
    mtime_set(path, mtime_ms);
  }
  // Writes `pieces` (offset, text) into a log file of `size` bytes that keeps no data elsewhere
  // (a sparse file: the rest reads as zero bytes), last modified an hour ago.
  static void sparse_log(const fs::path& path, std::uint64_t size,
                         const std::vector<std::pair<std::uint64_t, std::string>>& pieces) {
    write_log(path, "");
    {
      std::ofstream out(path, std::ios::binary);
      for (const auto& [at, text] : pieces) {
        out.seekp(static_cast<std::streamoff>(at));
        out << text;
      }
      ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    mtime_set(path, kHourAgoMs);
  }
  static void mtime_set(const fs::path& path, int64_t ms) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  // Runs the scan and answers the payloads of its two events.
  std::pair<std::string, std::string> scan() {
    token_history_scan();
    const auto claude = sink_->payloads("claude-tokens");
    const auto codex = sink_->payloads("codex-tokens");
    EXPECT_EQ(claude.size(), 1u);
    EXPECT_EQ(codex.size(), 1u);
    return {claude.empty() ? "" : claude.back(), codex.empty() ? "" : codex.back()};
  }

  test::InstalledSources sources_;  // the tools' log rules
  test::TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
  ScopedClock clock_{std::make_shared<FakeClock>(kNowMs)};
  ScopedTimeZone zone_{"UTC"};
};

// An assistant record of Claude Code.
std::string claude_line(const std::string& timestamp, const std::string& id,
                        const std::string& usage) {
  std::string line = "{\"type\":\"assistant\"";
  if (!timestamp.empty()) line += ",\"timestamp\":" + timestamp;
  line += ",\"message\":{";
  if (!id.empty()) line += "\"id\":" + id + ",";
  return line + "\"role\":\"assistant\",\"usage\":" + usage + "}}\n";
}

// A Claude Code record of `date` ("%Y-%m-%d") worth `tokens`, without an id.
std::string day_line(const std::string& date, int tokens) {
  return claude_line("\"" + date + "T10:00:00Z\"", "",
                     "{\"input_tokens\":" + std::to_string(tokens) + "}");
}

TEST_F(TokenHistoryScan, ClaudeCountsEachMessageOnceAndOnlyWholeCounts) {
  const std::string first =
      claude_line("\"2024-03-01T10:00:00Z\"", "\"msg_1\"",
                  R"({"input_tokens":10,"output_tokens":20,"cache_creation_input_tokens":5,)"
                  R"("cache_read_input_tokens":1000})");
  std::string text = first;
  text += claude_line("\"2024-03-01T11:00:00Z\"", "", R"({"output_tokens":1})");
  text += claude_line("\"2024-03-01T12:00:00Z\"", "\"\"", R"({"output_tokens":2})");
  text += claude_line("\"2024-03-01T13:00:00Z\"", "\"\"", R"({"output_tokens":4})");
  // Without a day the line counts nothing, and its id is not taken.
  text += claude_line("", "\"msg_2\"", R"({"input_tokens":1000})");
  text += claude_line("20240302", "\"msg_2\"", R"({"input_tokens":1000})");
  text += claude_line("\"2024-03-02T09:00:00Z\"", "\"msg_2\"",
                      R"({"input_tokens":7,"output_tokens":-5,"cache_creation_input_tokens":2.5})");
  text +=
      claude_line("\"2024-03-02T09:30:00Z\"", "\"msg_3\"",
                  R"({"input_tokens":"9","output_tokens":1e2,"cache_creation_input_tokens":1})");
  text += claude_line("\"2024-03-02T09:40:00Z\"", "\"msg_5\"",
                      R"({"input_tokens":18446744073709551616,"output_tokens":2})");
  text += claude_line("\"2024-03-02T23:30:00-01:00\"", "\"msg_4\"", R"({"input_tokens":3})");
  // Usage outside the message, and text that is not JSON.
  text += R"({"timestamp":"2024-03-04T10:00:00Z","usage":{"input_tokens":50},"message":{}})"
          "\n";
  text += R"({"timestamp":"2024-03-04T10:00:00Z","message":{"usage":{"input_tokens":60}})"
          "\n";
  // Sums stop at the largest count.
  for (const char* id : {"\"big_1\"", "\"big_2\""}) {
    text += claude_line("\"2024-03-06T10:00:00Z\"", id,
                        R"({"input_tokens":18446744073709551615,"output_tokens":1})");
  }
  write_log(claude_dir() / "-home-me-app" / "a.jsonl", text);
  // The same message again in another session's file.
  write_log(claude_dir() / "-home-me-lib" / "b.jsonl", first);

  const auto [claude, codex] = scan();
  EXPECT_EQ(
      claude,
      R"([{"date":"2024-03-01","tokens":42},{"date":"2024-03-02","tokens":10},)"
      R"({"date":"2024-03-03","tokens":3},{"date":"2024-03-06","tokens":18446744073709551615}])");
  EXPECT_EQ(codex, "[]");
}

TEST_F(TokenHistoryScan, CodexCountsTheLastTurnOfEachTokenCountEvent) {
  const std::string text =
      R"({"timestamp":"2024-03-01T08:00:00.123Z","type":"event_msg","payload":{"type":"token_count",)"
      R"("info":{"last_token_usage":{"total_tokens":120},"total_token_usage":{"total_tokens":900}}}})"
      "\n"
      R"({"timestamp":"2024-03-01T09:00:00Z","type":"event_msg","payload":{"type":"token_count",)"
      R"("info":{"last_token_usage":{"total_tokens":30}}}})"
      "\n"
      // Counts that are not whole numbers from 0 up, or none at all, still make the day.
      R"({"timestamp":"2024-03-02T09:00:00Z","type":"event_msg","payload":{"type":"token_count",)"
      R"("info":{"last_token_usage":{"total_tokens":-3}}}})"
      "\n"
      R"({"timestamp":"2024-03-02T10:00:00Z","type":"event_msg","payload":{"type":"token_count",)"
      R"("info":null}})"
      "\n"
      R"({"timestamp":"2024-03-03T09:00:00Z","type":"event_msg","payload":{"type":"token_count",)"
      R"("info":{"last_token_usage":{"total_tokens":1.5}}}})"
      "\n"
      // Other records are not read, whatever they hold.
      R"({"timestamp":"2024-03-04T09:00:00Z","type":"turn_context","payload":{)"
      R"("info":{"last_token_usage":{"total_tokens":5000}}}})"
      "\n";
  write_log(codex_dir() / "2024" / "03" / "01" / "rollout-1.jsonl", text);

  const auto [claude, codex] = scan();
  EXPECT_EQ(claude, "[]");
  EXPECT_EQ(codex, R"([{"date":"2024-03-01","tokens":150},{"date":"2024-03-02","tokens":0},)"
                   R"({"date":"2024-03-03","tokens":0}])");
}

TEST_F(TokenHistoryScan, AMessageCountsOnceWhicheverFilesAndThreadsReadIt) {
  // More files than the scan has threads, every one repeating the same messages: each
  // message counts once in all, and the records without an id count wherever they are.
  constexpr int kFiles = 40;
  auto walk_tokens = [](int f) { return static_cast<uint64_t>(f + 1) << (f % 2 == 0 ? 0 : 32); };
  std::vector<fs::path> paths;
  std::vector<std::string> texts;
  for (int f = 0; f < kFiles; ++f) {
    std::string text;
    for (int m = 0; m < 10; ++m) {
      text += claude_line("\"2024-03-01T10:00:00Z\"", "\"msg_" + std::to_string(m) + "\"",
                          "{\"input_tokens\":" + std::to_string(1 << m) + "}");
    }
    // Without a day it takes no id; only the file that gives it a day counts it.
    text += claude_line("", "\"msg_late\"", R"({"input_tokens":1000000})");
    if (f == kFiles / 2) {
      text += claude_line("\"2024-03-02T10:00:00Z\"", "\"msg_late\"", R"({"input_tokens":4096})");
    }
    text += claude_line("\"2024-03-03T10:00:00Z\"", "", R"({"output_tokens":1})");
    // A message each file holds with counts of its own, past 32 bits in every other file.
    text += claude_line("\"2024-03-04T10:00:00Z\"", "\"msg_walk\"",
                        "{\"input_tokens\":" + std::to_string(walk_tokens(f)) + "}");
    paths.push_back(claude_dir() / ("p" + std::to_string(f % 7)) /
                    ("s" + std::to_string(f) + ".jsonl"));
    texts.push_back(text);
    write_log(paths.back(), text);
  }
  // That message counts as the first file in the walk's order holds it, also when that file
  // is read last: long lines put in front of its own (rewritten in place, so the walk's order
  // stays) keep its thread busy while the others offer the message first.
  int first = -1;
  token_log_lines(claude_dir(), kNowMs - 8 * kDayMs, "msg_walk", [&](std::string_view line) {
    const auto at = line.find("input_tokens\":");
    if (first >= 0 || at == std::string_view::npos) return;
    for (first = 0;
         std::to_string(walk_tokens(first)) != line.substr(at + 14, line.find('}', at) - at - 14);)
      ++first;
  });
  ASSERT_LT(first, kFiles);
  ASSERT_GE(first, 0);
  {
    std::ofstream out(paths[first], std::ios::binary | std::ios::trunc);
    const std::string pad(2000, 'x');
    for (int i = 0; i < 4000; ++i)
      out << R"({"type":"user","usage":"none","pad":")" << pad << "\"}\n";
    out << texts[first];
  }
  mtime_set(paths[first], kNowMs - 3600000);

  // Messages of days of their own, more in each shard of the table than an entry holds in place.
  TokenDays expected{{"2024-03-01", 1023},
                     {"2024-03-02", 4096},
                     {"2024-03-03", 40},
                     {"2024-03-04", walk_tokens(first)}};
  std::string days;
  for (int d = 0; d < 6000; ++d) {
    const std::string day = "day " + std::to_string(100000 + d);
    days += claude_line("\"" + day + "\"", "\"msg_day_" + std::to_string(d) + "\"",
                        "{\"output_tokens\":" + std::to_string(d + 1) + "}");
    expected[day.substr(0, 10)] = static_cast<uint64_t>(d) + 1;
  }
  write_log(claude_dir() / "days.jsonl", days);

  EXPECT_EQ(scan().first, token_days_json(expected));
}

// Records the events, and calls `on_emit` with each event's name before it keeps it.
class HookedSink : public test::RecordingSink {
 public:
  bool emit(std::string_view event, const std::string& payload) override {
    if (on_emit) on_emit(event);
    return RecordingSink::emit(event, payload);
  }
  std::function<void(std::string_view)> on_emit;
};

TEST_F(TokenHistoryScan, TheZoneIsLookedUpOncePerScanAndAChangeCountsFromTheNextScan) {
  // Records in many different seconds of an evening in UTC: the next morning in Tokyo, the
  // same afternoon in New York.
  std::string claude_text;
  for (int i = 0; i < 60; ++i) {
    const std::string ts = "\"2024-03-20T20:" + std::to_string(10 + i / 6) + ":" +
                           std::to_string(10 + i % 6 * 7) + "Z\"";
    claude_text += claude_line(ts, i % 2 == 0 ? "\"msg_" + std::to_string(i) + "\"" : "",
                               R"({"output_tokens":1})");
  }
  write_log(claude_dir() / "-home-me-app" / "a.jsonl", claude_text);
  std::string codex_text;
  for (int i = 0; i < 30; ++i) {
    codex_text += R"({"timestamp":"2024-03-20T21:)" + std::to_string(10 + i) +
                  R"(:00Z","type":"event_msg","payload":{"type":"token_count",)"
                  R"("info":{"last_token_usage":{"total_tokens":2}}}})"
                  "\n";
  }
  write_log(codex_dir() / "2024" / "03" / "20" / "rollout-1.jsonl", codex_text);

  auto sink = std::make_shared<HookedSink>();
  event_sink_set(sink);
  std::optional<ScopedTimeZone> zone;
  zone.emplace("Asia/Tokyo");
  // The user moves on while the scan hands its first tool's totals over: the scan keeps the
  // zone it began with, for every tool.
  sink->on_emit = [&](std::string_view) {
    if (sink->payloads("claude-tokens").empty() && sink->payloads("codex-tokens").empty()) {
      zone.reset();
      zone.emplace("America/New_York");
    }
  };
  const uint64_t lookups = local_zone_lookups();
  token_history_scan();
  EXPECT_EQ(local_zone_lookups() - lookups, 1u);
  sink->on_emit = nullptr;
  EXPECT_EQ(sink->payloads("claude-tokens"),
            std::vector<std::string>{R"([{"date":"2024-03-21","tokens":60}])"});
  EXPECT_EQ(sink->payloads("codex-tokens"),
            std::vector<std::string>{R"([{"date":"2024-03-21","tokens":60}])"});

  // The next scan counts in the new zone.
  token_history_scan();
  EXPECT_EQ(sink->payloads("claude-tokens").back(), R"([{"date":"2024-03-20","tokens":60}])");
  EXPECT_EQ(sink->payloads("codex-tokens").back(), R"([{"date":"2024-03-20","tokens":60}])");
  event_sink_set(nullptr);
}

TEST_F(TokenHistoryScan, ReadsRecentLogFilesAtAnyDepthAndEachFolderOnce) {
  const fs::path p = claude_dir() / "-home-me-app";
  // Read whole however old its lines, at any depth, down a folder whose name looks like a log.
  write_log(p / "today.jsonl", day_line("2024-02-10", 1));
  write_log(p / "a" / "b" / "c" / "d.jsonl" / "deep.jsonl", day_line("2024-02-11", 2));
  write_log(p / "at-cutoff.jsonl", day_line("2024-03-12", 4), kNowMs - 8 * kDayMs);
  // Too old to be read, however new its lines; and names that are not logs.
  write_log(p / "nine-days.jsonl", day_line("2024-03-24", 1000), kNowMs - 9 * kDayMs);
  write_log(p / "just-old.jsonl", day_line("2024-03-24", 2000), kNowMs - 8 * kDayMs - 1);
  for (const char* name : {"notes.json", "a.jsonl.bak", "b.JSONL", ".jsonl"}) {
    write_log(p / name, day_line("2024-03-24", 4000));
  }
  // A link back to an ancestor, a link to a log elsewhere, and a pipe named like a log.
  fs::create_directory_symlink("../..", p / "a" / "loop");
  write_log(home_.path() / "elsewhere" / "linked.jsonl", day_line("2024-02-12", 8));
  fs::create_symlink(home_.path() / "elsewhere" / "linked.jsonl", p / "linked.jsonl");
  ASSERT_EQ(::mkfifo((p / "pipe.jsonl").c_str(), 0600), 0);
  // Text that is not UTF-8 ends its file; the lines before it count.
  write_log(p / "broken.jsonl", day_line("2024-02-13", 16) +
                                    claude_line("\"2024-02-13T11:00:00Z\"", "\"\xFF\"", "{}") +
                                    day_line("2024-02-13", 32));

  const auto [claude, codex] = scan();
  EXPECT_EQ(claude, R"([{"date":"2024-02-10","tokens":1},{"date":"2024-02-11","tokens":2},)"
                    R"({"date":"2024-02-12","tokens":8},{"date":"2024-02-13","tokens":16},)"
                    R"({"date":"2024-03-12","tokens":4}])");
}

// A Claude Code line of exactly `size` bytes (its ending not counted) worth one token.
std::string sized_line(const std::string& day, std::size_t size, const std::string& fill = "x") {
  const std::string head = "{\"timestamp\":\"" + day +
                           "T10:00:00Z\",\"message\":{\"usage\":{\"input_tokens\":1}},\"pad\":\"";
  std::string line = head;
  while (line.size() + fill.size() + 2 <= size) line += fill;
  line.append(size - 2 - line.size(), ' ');  // spaces inside the text, to the byte
  line += "\"}";
  return line;
}

TEST_F(TokenHistoryScan, LinesPastTheCapArePassedOverAndTheNextOnesCounted) {
  const std::size_t cap = kTokenLineMax;
  write_log(claude_dir() / "p" / "long.jsonl",
            sized_line("2024-03-01", cap) + "\n" + sized_line("2024-03-02", cap + 1) + "\n" +
                sized_line("2024-03-03", cap) + "\r\n" + sized_line("2024-03-04", 600000) + "\n" +
                sized_line("2024-03-05", 100) + "\n" + sized_line("2024-03-06", 2500000) + "\r\n" +
                sized_line("2024-03-07", 100) + "\n" +
                // Characters that the reads cut apart do not end the file.
                sized_line("2024-03-08", 3000001, "\xE2\x82\xAC") + "\n" +
                sized_line("2024-03-09", 100));
  // A byte that is not UTF-8 inside a line too long to read still ends its file.
  write_log(claude_dir() / "p" / "long-broken.jsonl",
            sized_line("2024-03-10", 700000, "\xC3\xA9\xFF") + "\n" +
                sized_line("2024-03-11", 100) + "\n");

  const auto [claude, codex] = scan();
  EXPECT_EQ(claude, R"([{"date":"2024-03-01","tokens":1},{"date":"2024-03-03","tokens":1},)"
                    R"({"date":"2024-03-05","tokens":1},{"date":"2024-03-07","tokens":1},)"
                    R"({"date":"2024-03-09","tokens":1}])");
}

// The lines of poll.log, without their endings.
std::vector<std::string> poll_log_lines() {
  std::vector<std::string> out;
  const std::string all = file_read(log_dir_get() / "poll.log").value_or("");
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t nl = std::min(all.find('\n', at), all.size());
    out.push_back(all.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// The bytes this process has read so far, as the kernel counts them.
uint64_t bytes_read_by_process() {
  const auto io = file_read("/proc/self/io");
  if (!io) return 0;
  const auto at = io->find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io->substr(at + 7));
}

TEST_F(TokenHistoryScan, AHeavyUsersLogsCountWholeHoweverMuchTheyHold) {
  // Nine session logs of 120 MiB, more than a GiB in all, written over eight days up to now:
  // a record after every MiB of tool output, the newest at each file's end. Every one counts.
  constexpr int kFiles = 9;
  constexpr int kMiBs = 120;
  std::string output;  // a MiB of lines that hold no record
  const std::string text(64 * 1024 - 64, 'x');
  while (output.size() < (1u << 20)) {
    output += R"({"type":"user","message":{"role":"user","content":")" + text + "\"}}\n";
  }
  TokenDays expected;
  for (int f = 0; f < kFiles; ++f) {
    const fs::path path = claude_dir() / ("-home-me-p" + std::to_string(f)) / "session.jsonl";
    fs::create_directories(path.parent_path());
    {
      std::ofstream out(path, std::ios::binary);
      for (int j = 0; j < kMiBs; ++j) {
        const std::string day = "2024-03-" + std::to_string(18 + j * 8 / kMiBs);
        const uint64_t tokens = static_cast<uint64_t>(f) * 1000 + static_cast<uint64_t>(j) + 1;
        out << output
            << claude_line("\"" + day + "T10:00:00Z\"",
                           "\"msg_" + std::to_string(f) + "_" + std::to_string(j) + "\"",
                           "{\"input_tokens\":" + std::to_string(tokens) + "}");
        expected[day] += tokens;
      }
      ASSERT_TRUE(out.good());
    }
    mtime_set(path, kNowMs - 60000);
  }
  ASSERT_EQ(expected.size(), 8u);

  EXPECT_EQ(scan().first, token_days_json(expected));
  EXPECT_EQ(poll_log_lines(), std::vector<std::string>{});
}

TEST_F(TokenHistoryScan, HolesAreNeverReadAndTheLinesTheyFallInHoldNoRecord) {
  // Files of a TiB each with data in a few places. Every record of the data counts, wherever
  // it lies. A hole reads as zero bytes: the line it falls in holds no record, and text that
  // it cuts within a character ends the file, as zero bytes there would.
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  constexpr std::uint64_t kTiB = kGiB << 10;
  const std::string cut_record = R"({"timestamp":"2024-03-03T10:00:00Z","message":{"usage":)";
  std::string last = day_line("2024-03-05", 16);
  last.pop_back();  // the file's last line, without an ending
  sparse_log(claude_dir() / "a" / "spread.jsonl", kTiB,
             {{0, day_line("2024-03-01", 1)},
              {300 * kGiB, "\n" + day_line("2024-03-02", 2) + cut_record},
              {600 * kGiB, R"({"input_tokens":4}}})"
                           "\n" +
                               day_line("2024-03-04", 8)},
              {kTiB - last.size() - 1, "\n" + last}});
  sparse_log(claude_dir() / "b" / "cut.jsonl", kTiB,
             {{0, day_line("2024-03-06", 32) + "{\"t\":\"caf\xC3"},
              {kGiB, "\n" + day_line("2024-03-07", 64)}});
  sparse_log(claude_dir() / "c" / "open-end.jsonl", kTiB,
             {{0, day_line("2024-03-08", 128) + day_line("2024-03-09", 256)}});
  const std::string ends_in_hole = day_line("2024-03-10", 512);
  sparse_log(claude_dir() / "c" / "hole-end.jsonl", kTiB,
             {{0, day_line("2024-03-11", 1024) + ends_in_hole.substr(0, ends_in_hole.size() - 1)}});

  const uint64_t before = bytes_read_by_process();
  ASSERT_GT(before, 0u) << "no /proc/self/io";
  const auto [claude, codex] = scan();
  EXPECT_LT(bytes_read_by_process() - before, std::uint64_t{1} << 20);
  EXPECT_EQ(claude, R"([{"date":"2024-03-01","tokens":1},{"date":"2024-03-02","tokens":2},)"
                    R"({"date":"2024-03-04","tokens":8},{"date":"2024-03-05","tokens":16},)"
                    R"({"date":"2024-03-06","tokens":32},{"date":"2024-03-08","tokens":128},)"
                    R"({"date":"2024-03-09","tokens":256},{"date":"2024-03-11","tokens":1024}])");
  EXPECT_EQ(poll_log_lines(), std::vector<std::string>{});
}

// A smaller budget of zero bytes per file for the scans of one test.
class ScopedFileZerosMax {
 public:
  explicit ScopedFileZerosMax(std::uint64_t bytes) { token_file_zeros_max_set(bytes); }
  ~ScopedFileZerosMax() { token_file_zeros_max_set(0); }
  ScopedFileZerosMax(const ScopedFileZerosMax&) = delete;
  ScopedFileZerosMax& operator=(const ScopedFileZerosMax&) = delete;
};

// The ids of the cards, as the pages get them, that tell of a token log read only in part.
std::vector<std::string> cut_cards() {
  const std::array<ReadingRecord, kSourceCount> readings{};
  const std::array<ExtraRecord, kSourceCount> extras{};
  std::string out;
  provider_cards_write(out, provider_cards_build(readings, extras, kNowMs, {}, Settings()));
  std::vector<std::string> ids;
  const auto cards = json_parse(out);
  EXPECT_TRUE(cards && cards->is_array()) << out;
  if (!cards || !cards->is_array()) return ids;
  for (const json& card : *cards) {
    if (card.value("tokensCut", false)) ids.push_back(card.value("id", ""));
  }
  return ids;
}

TEST_F(TokenHistoryScan, ALogCountsWholeHoweverMuchTextItHoldsAndOnlyZeroBytesCutIt) {
  constexpr std::size_t kBudget = 64 * 1024;
  const ScopedFileZerosMax small(kBudget);
  const std::string pad = R"({"type":"user","content":")" + std::string(4000, 'x') + "\"}\n";
  // A session of eight days with sixteen times the budget of text between its records, zero
  // bytes a crash left and a hole of a GiB (with the zero bytes of the blocks around it, read
  // as data), fewer than the budget in all: every record counts.
  std::string session;
  TokenDays expected;
  for (int i = 0; i < 8; ++i) {
    const std::string day = "2024-03-1" + std::to_string(i + 2);
    for (std::size_t n = 0; n < 2 * kBudget; n += pad.size()) session += pad;
    session += day_line(day, 1 << i);
    expected[day] = 1u << i;
    if (i == 3) session += std::string(kBudget / 2, '\0') + "\n";
  }
  ASSERT_GT(session.size(), 16 * kBudget);
  const std::string last = "\n" + day_line("2024-03-20", 256);
  expected["2024-03-20"] = 256;
  sparse_log(claude_dir() / "a" / "session.jsonl", session.size() + (std::uint64_t{1} << 30),
             {{0, session}, {session.size() + (std::uint64_t{1} << 30) - last.size(), last}});
  EXPECT_EQ(scan().first, token_days_json(expected));
  EXPECT_EQ(poll_log_lines(), std::vector<std::string>{});
  EXPECT_EQ(cut_cards(), std::vector<std::string>{});

  // Zero bytes past the budget, as a hole reads where the file system cannot tell it: the
  // records before them count, the rest of the file is not read, and both poll.log (once while
  // the program runs) and the source's card tell of it until the file is gone.
  const std::string planted = day_line("2024-03-01", 1024) + std::string(kBudget + 1, '\0') + "\n" +
                              day_line("2024-03-02", 2048);
  write_log(claude_dir() / "b" / "planted.jsonl", planted);
  expected["2024-03-01"] = 1024;
  auto rescan = [this] {
    sink_ = std::make_shared<test::RecordingSink>();
    event_sink_set(sink_);
    return scan().first;
  };
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(rescan(), token_days_json(expected));
    const auto logged = poll_log_lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].ends_with(" token-history read no further than 65536 zero bytes into " +
                                    std::to_string(planted.size()) +
                                    " bytes, the rest passed over: "
                                    "~/.claude/projects/b/planted.jsonl"))
        << logged[0];
    EXPECT_EQ(cut_cards(), std::vector<std::string>{"c"});
  }
  fs::remove(claude_dir() / "b" / "planted.jsonl");
  rescan();
  EXPECT_EQ(cut_cards(), std::vector<std::string>{});
}

TEST_F(TokenHistoryScan, WithoutAHomeFolderBothEventsCarryAnEmptyArray) {
  write_log(claude_dir() / "p" / "a.jsonl",
            claude_line("\"2024-03-01T10:00:00Z\"", "", R"({"input_tokens":1})"));
  ScopedEnv no_home(std::make_shared<MapEnv>());
  const auto [claude, codex] = scan();
  EXPECT_EQ(claude, "[]");
  EXPECT_EQ(codex, "[]");
}

}  // namespace
}  // namespace tally
