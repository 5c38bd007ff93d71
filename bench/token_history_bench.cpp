// The token-history scan over a synthetic log tree shaped like the tools' own: about 500 MB of
// recent .jsonl files in 2,000 files (four fifths Claude Code sessions in project folders, one
// fifth Codex rollouts in dated folders), most lines without token counts, a few very long
// ones (tool output and large tool input, some past the 512 KiB cap). The tree "dense" is
// shaped like long coding sessions instead: most Claude Code lines are short assistant records
// with a message id (a fifth of them repeating the one before), so the scan keeps many ids.
// The tree "realistic" is shaped like a few days of recent heavy use: about half the Claude
// Code lines are assistant records, one line per content block (so a third repeat the message
// before, its usage and time with it), with short texts and tool calls between short tool
// results; very long lines are rare, so the bytes are spread over many records and many ids.
// The tree "heavy" has the realistic tree's lines in 80 files (by default), each written over
// the eight days up to now, as a heavy user's sessions are. The tree is made in a temporary
// folder, which is removed at the end, or in a folder given, where it is kept (with
// "tree.txt") and used again by the next run given that folder; its files are then in the page
// cache, so the figures are those of a warm scan.
//
// Each way of reading the lines runs in a child process of its own, several times: the median,
// lowest and highest wall time, the CPU time (user and system) per run, and that child's peak
// resident memory, with the machine's load average before and after. Each way's totals are
// checked against what the tree maker wrote: "exact" when every day of both tools matches.
// The children run as a desktop session does, without TZ (the system's zone, which GLib works
// out from /etc/localtime), unless the zones say otherwise: a list of TZ values separated by
// commas, "unset" for none, each way run once per zone, side by side; "both" is "unset,UTC".
//   build/default/bench/bench_token_history [megabytes=500] [runs=7] [only ways whose name holds
//   this] [tree: mixed (the default), dense, realistic or heavy] [zones: unset (the default),
//   both, or a list] [files: 2000, for heavy 80] [folder to make the tree in and keep it]
#include <malloc.h>
#include <simdjson.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/events.h"
#include "core/token_history.h"
#include "platform/thread.h"
#include "sources.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/json.h"
#include "util/json_access.h"
#include "util/local_time.h"
#include "util/saturate.h"

namespace {

namespace fs = std::filesystem;
using tally::TokenDays;

constexpr int64_t kDayMs = int64_t{86400} * 1000;
constexpr int64_t kRecentMs = 8 * kDayMs;

// --- The synthetic tree -------------------------------------------------------------------

enum class Shape { mixed, dense, realistic, heavy };

class TreeMaker {
 public:
  TreeMaker(int64_t now_ms, Shape shape) : shape_(shape), now_ms_(now_ms) {
    // A pool of JSON-ready text: words, escapes and characters outside ASCII, each followed
    // by a space, so any piece from one space to another is valid string content.
    const char* words[] = {"the",
                           "value",
                           "function",
                           "return",
                           "const",
                           "\\n",
                           "\\\"x\\\"",
                           "file",
                           "caf\xC3\xA9",
                           "\xE2\x86\x92",
                           "test",
                           "error",
                           "path",
                           "src/core/refresh.cpp",
                           "\xF0\x9F\x98\x80",
                           "{",
                           "}",
                           "0x7f",
                           "\\t",
                           "int64_t",
                           "std::string",
                           "=>",
                           "//"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    while (pool_.size() < (8u << 20)) {
      pool_ += words[pick(rng_)];
      pool_ += ' ';
    }
  }

  struct Facts {
    std::size_t files = 0, bytes = 0, lines = 0, counted_lines = 0, long_lines = 0;
  };
  // The tokens each tool's scan must count, per minute since the epoch.
  struct Expected {
    std::map<int64_t, uint64_t> claude, codex;
  };

  void make(const fs::path& home, std::size_t total_bytes, std::size_t files) {
    const std::size_t claude_files = files * 4 / 5;
    std::uniform_real_distribution<double> spread(0.2, 1.8);
    for (std::size_t i = 0; i < files; ++i) {
      // What is left shared among the files still to make, so long lines do not overshoot.
      const std::size_t left = total_bytes > facts_.bytes ? total_bytes - facts_.bytes : 0;
      const auto target =
          static_cast<std::size_t>(static_cast<double>(left / (files - i)) * spread(rng_));
      const bool claude = i < claude_files;
      fs::path dir;
      std::string name = "s" + std::to_string(i) + "-" + hex(12) + ".jsonl";
      if (claude) {
        dir = home / ".claude/projects" / ("-home-me-project-" + std::to_string(i % 80));
        if (i % 7 == 0) dir /= hex(8) + "/subagents";
      } else {
        const int day = static_cast<int>(i % 7) + 1;
        dir = home / ".codex/sessions/2025/06" / ("0" + std::to_string(day));
        name = "rollout-2025-06-0" + std::to_string(day) + "-" + hex(12) + ".jsonl";
      }
      fs::create_directories(dir);
      write_file(dir / name, target, claude);
    }
  }

  const Facts& facts() const { return facts_; }
  const Expected& expected() const { return expected_; }

 private:
  std::string hex(int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) s += digits[rng_() % 16];
    return s;
  }
  // A piece of the pool about `n` bytes long, from one space to another.
  std::string_view text(std::size_t n) {
    n = std::min(n, pool_.size() / 2);
    std::size_t from = rng_() % (pool_.size() - n - 64);
    from = pool_.find(' ', from) + 1;
    const std::size_t to = pool_.find(' ', from + n);
    return std::string_view(pool_).substr(from, to - from);
  }
  std::size_t size_between(std::size_t lo, std::size_t hi) {
    // Mostly short, now and then long: the square of a uniform draw.
    const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    return lo + static_cast<std::size_t>(u * u * static_cast<double>(hi - lo));
  }
  std::string timestamp() {
    if (shape_ == Shape::heavy) {
      // As far into the file's time as its bytes are into its size, give or take a second.
      const double done = static_cast<double>(written_) / static_cast<double>(target_);
      const auto into =
          static_cast<int64_t>(done * static_cast<double>(span_to_ms_ - span_from_ms_));
      ts_ms_ = std::max(ts_ms_, span_from_ms_ + into + static_cast<int64_t>(rng_() % 1000));
    } else {
      ts_ms_ += 1000 + static_cast<int64_t>(rng_() % 60000);
    }
    const std::time_t secs = static_cast<std::time_t>(ts_ms_ / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char out[80];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ts_ms_ % 1000));
    return out;
  }
  uint64_t count() { return rng_() % 20000; }
  // What an assistant record holds that a repeat of its message (the next content block)
  // holds again: its usage, its time, its request, and what the scan counts of the usage.
  struct Message {
    std::string usage, timestamp, request;
    int64_t ms = 0;
    uint64_t tokens = 0;
  };
  Message message() {
    const uint64_t input = count(), creation = count(), read = count(), output = count();
    return {R"("usage":{"input_tokens":)" + std::to_string(input) +
                R"(,"cache_creation_input_tokens":)" + std::to_string(creation) +
                R"(,"cache_read_input_tokens":)" + std::to_string(read) + R"(,"output_tokens":)" +
                std::to_string(output) + R"(,"service_tier":"standard"})",
            timestamp(), "req_" + hex(24), ts_ms_, input + creation + output};
  }
  static void expect(std::map<int64_t, uint64_t>& per_minute, int64_t ms, uint64_t tokens) {
    per_minute[ms / 60000] += tokens;
  }

  void claude_line(std::string& out) {
    const unsigned roll = rng_() % 1000;
    const bool dense = shape_ == Shape::dense;
    const bool realistic = shape_ == Shape::realistic || shape_ == Shape::heavy;
    const std::string common = R"("parentUuid":")" + hex(32) +
                               R"(","isSidechain":false,"userType":"external","cwd":"/home/me/)"
                               R"(project","sessionId":")" +
                               hex(32) + R"(","version":"1.0.51","gitBranch":"main",)";
    // The realistic tree has a fifteenth as many very long lines.
    if (roll < 3 && (!realistic || rng_() % 15 == 0)) {
      // Very long: a large tool input (with its usage) or a large tool result.
      const std::size_t n = size_between(64 * 1024, 1536 * 1024);
      ++facts_.long_lines;
      if (roll < 1) {
        const std::size_t begin = out.size();
        const Message m = message();
        out += "{" + common + R"("message":{"id":"msg_)" + hex(24) +
               R"(","type":"message","role":"assistant","model":"model-4","content":[{"type":)"
               R"("tool_use","id":"toolu_)" +
               hex(24) + R"(","name":"Write","input":{"file_path":"/home/me/a.txt","content":")";
        out += text(n);
        out += R"("}}],"stop_reason":null,)" + m.usage + R"(},"type":"assistant","uuid":")" +
               hex(32) + R"(","timestamp":")" + m.timestamp + "\"}\n";
        ++facts_.counted_lines;
        // Past the longest line read, it counts nothing.
        if (out.size() - begin - 1 <= tally::kTokenLineMax) {
          expect(expected_.claude, m.ms, m.tokens);
        }
        return;
      }
      out += "{" + common +
             R"("type":"user","message":{"role":"user","content":[{"tool_use_id":)"
             R"("toolu_)" +
             hex(24) + R"(","type":"tool_result","content":")";
      out += text(n);
      out += R"("}]},"uuid":")" + hex(32) + R"(","timestamp":")" + timestamp() + "\"}\n";
      return;
    }
    if (roll < (dense ? 800u : realistic ? 500u : 300u)) {
      // An assistant record; now and then the same message again (one per content block).
      const bool again = roll < (dense ? 160u : realistic ? 170u : 60u);
      if (!again || last_id_.empty()) {
        last_id_ = "msg_" + hex(24);
        last_ = message();
        expect(expected_.claude, last_.ms, last_.tokens);
      }
      out += "{" + common + R"("message":{"id":")" + last_id_ +
             R"(","type":"message","role":"assistant","model":"model-4","content":[{"type":)"
             R"("text","text":")";
      out += text(size_between(realistic ? 50 : 100, dense ? 600 : realistic ? 800 : 6000));
      out += R"("}],"stop_reason":null,)" + last_.usage + R"(},"requestId":")" + last_.request +
             R"(","type":"assistant","uuid":")" + hex(32) + R"(","timestamp":")" + last_.timestamp +
             "\"}\n";
      ++facts_.counted_lines;
      return;
    }
    out += "{" + common +
           R"("type":"user","message":{"role":"user","content":[{"tool_use_id":)"
           R"("toolu_)" +
           hex(24) + R"(","type":"tool_result","content":")";
    out += text(size_between(100, dense ? 2000 : realistic ? 2500 : 20000));
    out += R"("}]},"uuid":")" + hex(32) + R"(","timestamp":")" + timestamp() + "\"}\n";
  }

  void codex_line(std::string& out) {
    const unsigned roll = rng_() % 1000;
    const std::string ts = timestamp();
    out += R"({"timestamp":")" + ts + "\",";
    if (roll < 150) {
      const uint64_t last_total = count();
      out += R"("type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)"
             R"({"input_tokens":)" +
             std::to_string(count()) + R"(,"cached_input_tokens":)" + std::to_string(count()) +
             R"(,"output_tokens":)" + std::to_string(count()) + R"(,"total_tokens":)" +
             std::to_string(count()) + R"(},"last_token_usage":{"input_tokens":)" +
             std::to_string(count()) + R"(,"cached_input_tokens":)" + std::to_string(count()) +
             R"(,"output_tokens":)" + std::to_string(count()) + R"(,"total_tokens":)" +
             std::to_string(last_total) +
             R"(},"model_context_window":272000},"rate_limits":{"primary":{"used_percent":12.0,)"
             R"("window_minutes":300,"resets_in_seconds":9000}}}})"
             "\n";
      expect(expected_.codex, ts_ms_, last_total);
      ++facts_.counted_lines;
      return;
    }
    const bool realistic = shape_ == Shape::realistic || shape_ == Shape::heavy;
    const bool long_line = roll < 153 && (!realistic || rng_() % 15 == 0);
    if (long_line) ++facts_.long_lines;
    out += R"("type":"response_item","payload":{"type":"function_call_output","call_id":"call_)" +
           hex(24) + R"(","output":")";
    out += text(long_line   ? size_between(64 * 1024, 1536 * 1024)
                : realistic ? size_between(100, 2500)
                            : size_between(100, 12000));
    out += "\"}}\n";
  }

  void write_file(const fs::path& path, std::size_t target, bool claude) {
    // A heavy user's session goes on from a time in the first day of the eight up to now.
    span_from_ms_ = now_ms_ - 8 * kDayMs + 3600000 + static_cast<int64_t>(rng_() % kDayMs);
    span_to_ms_ = now_ms_ - 60000;
    ts_ms_ = shape_ == Shape::heavy
                 ? span_from_ms_
                 : now_ms_ - 6 * kDayMs + static_cast<int64_t>(rng_() % (5 * kDayMs));
    target_ = std::max<std::size_t>(target, 1);
    written_ = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      std::perror(path.c_str());
      std::exit(1);
    }
    std::string chunk;
    while (written_ < target) {
      chunk.clear();
      claude ? claude_line(chunk) : codex_line(chunk);
      std::fwrite(chunk.data(), 1, chunk.size(), f);
      written_ += chunk.size();
      ++facts_.lines;
    }
    // On disk before the scans start, so no write-back runs beside them.
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
    facts_.bytes += written_;
    ++facts_.files;
  }

  Shape shape_;
  std::mt19937_64 rng_{20250601};
  std::string pool_;
  std::string last_id_;
  Message last_;
  int64_t now_ms_;
  int64_t ts_ms_ = 0;
  int64_t span_from_ms_ = 0, span_to_ms_ = 0;  // the file's time, in the heavy tree
  std::size_t target_ = 1, written_ = 0;       // the file's size to be, and so far
  Facts facts_;
  Expected expected_;
};

// --- Ways of reading the lines ------------------------------------------------------------

// The local zone of the run going on, taken once at its start as the shipped scan takes it.
std::optional<tally::LocalZone> g_run_zone;

std::optional<std::string> day_key(const std::string* timestamp) {
  return tally::token_day_key(timestamp, *g_run_zone);
}

void day_add(TokenDays& days, const std::string& day, uint64_t tokens) {
  uint64_t& total = days[day];
  total = tally::sat_add(total, tokens);
}

using ClaudeFn =
    std::function<void(std::string_view, TokenDays&, std::unordered_set<std::string>&)>;
using CodexFn = std::function<void(std::string_view, TokenDays&)>;

std::pair<TokenDays, TokenDays> scan_with(const fs::path& home, int64_t now, const ClaudeFn& claude,
                                          const CodexFn& codex) {
  std::pair<TokenDays, TokenDays> out;
  std::unordered_set<std::string> ids;
  tally::token_log_lines(home / ".claude/projects", now - kRecentMs, "\"usage\"",
                         [&](std::string_view line) { claude(line, out.first, ids); });
  tally::token_log_lines(home / ".codex/sessions", now - kRecentMs, "\"token_count\"",
                         [&](std::string_view line) { codex(line, out.second); });
  return out;
}

// nlohmann's parser, through util/json (with its nesting check) or on its own.
tally::json nlohmann_parse(std::string_view line, bool checked) {
  if (checked)
    return tally::json_parse(line).value_or(tally::json(tally::json::value_t::discarded));
  return tally::json::parse(line.begin(), line.end(), nullptr, false);
}

template <bool checked>
void claude_nlohmann(std::string_view line, TokenDays& days, std::unordered_set<std::string>& ids) {
  using tally::json;
  const json record = nlohmann_parse(line, checked);
  if (record.is_discarded()) return;
  const json* usage = tally::at(record, {"message", "usage"});
  if (usage == nullptr) return;
  const auto day = day_key(tally::text(tally::at(&record, "timestamp")));
  if (!day) return;
  const std::string* id = tally::text(tally::at(record, {"message", "id"}));
  if (id != nullptr && !id->empty() && !ids.insert(*id).second) return;
  uint64_t tokens = 0;
  for (const char* key : {"input_tokens", "output_tokens", "cache_creation_input_tokens"}) {
    const json* v = tally::at(usage, key);
    if (v != nullptr && v->is_number_unsigned()) {
      tokens = tally::sat_add(tokens, v->get<uint64_t>());
    }
  }
  day_add(days, *day, tokens);
}

template <bool checked>
void codex_nlohmann(std::string_view line, TokenDays& days) {
  using tally::json;
  const json record = nlohmann_parse(line, checked);
  if (record.is_discarded()) return;
  const auto day = day_key(tally::text(tally::at(&record, "timestamp")));
  if (!day) return;
  const json* v = tally::at(record, {"payload", "info", "last_token_usage", "total_tokens"});
  day_add(days, *day, v != nullptr && v->is_number_unsigned() ? v->get<uint64_t>() : 0);
}

// The document model: the whole line is checked, as the scan requires.
struct SimdDom {
  simdjson::dom::parser parser;
  SimdDom() {
    if (parser.allocate(tally::kTokenLineMax + 64, tally::kJsonDepthLimit) != simdjson::SUCCESS) {
      std::abort();
    }
  }
  static uint64_t count(simdjson::simdjson_result<simdjson::dom::element> v) {
    uint64_t n = 0;
    return v.get_uint64().get(n) == simdjson::SUCCESS ? n : 0;
  }
  static std::optional<std::string> day(simdjson::dom::element doc) {
    std::string_view ts;
    if (doc["timestamp"].get_string().get(ts) != simdjson::SUCCESS) return std::nullopt;
    const std::string owned(ts);
    return day_key(&owned);
  }
  void claude(std::string_view line, TokenDays& days, std::unordered_set<std::string>& ids) {
    simdjson::dom::element doc;
    if (parser.parse(line.data(), line.size()).get(doc) != simdjson::SUCCESS) return;
    simdjson::dom::element usage;
    if (doc["message"]["usage"].get(usage) != simdjson::SUCCESS) return;
    const auto d = day(doc);
    if (!d) return;
    std::string_view id;
    if (doc["message"]["id"].get_string().get(id) == simdjson::SUCCESS && !id.empty() &&
        !ids.insert(std::string(id)).second) {
      return;
    }
    uint64_t tokens = 0;
    for (const char* key : {"input_tokens", "output_tokens", "cache_creation_input_tokens"}) {
      tokens = tally::sat_add(tokens, count(usage[key]));
    }
    day_add(days, *d, tokens);
  }
  void codex(std::string_view line, TokenDays& days) {
    simdjson::dom::element doc;
    if (parser.parse(line.data(), line.size()).get(doc) != simdjson::SUCCESS) return;
    const auto d = day(doc);
    if (!d) return;
    day_add(days, *d, count(doc["payload"]["info"]["last_token_usage"]["total_tokens"]));
  }
};

// On-Demand: reads only what it is asked for. It does not check the rest of the line, so a
// broken line can still count: shown for its speed only.
struct SimdOnDemand {
  simdjson::ondemand::parser parser{tally::kTokenLineMax + 64};
  std::vector<char> padded = std::vector<char>(tally::kTokenLineMax + simdjson::SIMDJSON_PADDING);

  simdjson::ondemand::document load(std::string_view line, bool& ok) {
    std::memcpy(padded.data(), line.data(), line.size());
    simdjson::ondemand::document doc;
    ok = parser.iterate(padded.data(), line.size(), padded.size()).get(doc) == simdjson::SUCCESS;
    return doc;
  }
  static std::optional<std::string> day(simdjson::ondemand::document& doc) {
    std::string_view ts;
    if (doc.at_pointer("/timestamp").get_string().get(ts) != simdjson::SUCCESS) {
      return std::nullopt;
    }
    const std::string owned(ts);
    return day_key(&owned);
  }
  void claude(std::string_view line, TokenDays& days, std::unordered_set<std::string>& ids) {
    bool ok = false;
    auto doc = load(line, ok);
    if (!ok) return;
    const auto d = day(doc);
    std::string_view id_view;
    std::string id;
    if (doc.at_pointer("/message/id").get_string().get(id_view) == simdjson::SUCCESS) {
      id = id_view;
    }
    simdjson::ondemand::object usage;
    if (doc.at_pointer("/message/usage").get_object().get(usage) != simdjson::SUCCESS) return;
    uint64_t tokens = 0;
    for (auto field : usage) {
      std::string_view key;
      if (field.unescaped_key().get(key) != simdjson::SUCCESS) return;
      if (key == "input_tokens" || key == "output_tokens" || key == "cache_creation_input_tokens") {
        uint64_t n = 0;
        if (field.value().get_uint64().get(n) == simdjson::SUCCESS) {
          tokens = tally::sat_add(tokens, n);
        }
      }
    }
    if (!d) return;
    if (!id.empty() && !ids.insert(id).second) return;
    day_add(days, *d, tokens);
  }
  void codex(std::string_view line, TokenDays& days) {
    bool ok = false;
    auto doc = load(line, ok);
    if (!ok) return;
    const auto d = day(doc);
    if (!d) return;
    uint64_t n = 0;
    if (doc.at_pointer("/payload/info/last_token_usage/total_tokens").get_uint64().get(n) !=
        simdjson::SUCCESS) {
      n = 0;
    }
    day_add(days, *d, n);
  }
};

class CountSink : public tally::EventSink {
 public:
  bool emit(std::string_view event, const std::string& payload) override {
    if (event == "claude-tokens") claude = payload;
    if (event == "codex-tokens") codex = payload;
    return true;
  }
  std::string claude, codex;
};

struct Way {
  const char* name;
  // One scan; answers the totals (Claude Code's, Codex's) as event payloads.
  std::function<std::pair<std::string, std::string>()> run;
};

std::vector<Way> ways(const fs::path& home, int64_t now) {
  std::vector<Way> out;
  out.push_back({"token_history_scan as shipped (files side by side)", [] {
                   auto sink = std::make_shared<CountSink>();
                   tally::event_sink_set(sink);
                   tally::token_history_scan();
                   tally::event_sink_set(nullptr);
                   return std::pair{sink->claude, sink->codex};
                 }});
  out.push_back({"walk + substring test only, no parsing", [home, now] {
                   std::size_t n = 0;
                   for (auto [log, needle] : {std::pair{".claude/projects", "\"usage\""},
                                              std::pair{".codex/sessions", "\"token_count\""}}) {
                     tally::token_log_lines(home / log, now - kRecentMs, needle,
                                            [&](std::string_view) { ++n; });
                   }
                   return std::pair{std::to_string(n), std::string()};
                 }});
  out.push_back({"nlohmann through util/json (nesting checked first)", [home, now] {
                   auto [c, x] = scan_with(home, now, claude_nlohmann<true>, codex_nlohmann<true>);
                   return std::pair{tally::token_days_json(c), tally::token_days_json(x)};
                 }});
  out.push_back({"nlohmann alone", [home, now] {
                   auto [c, x] =
                       scan_with(home, now, claude_nlohmann<false>, codex_nlohmann<false>);
                   return std::pair{tally::token_days_json(c), tally::token_days_json(x)};
                 }});
  out.push_back({"simdjson DOM alone (whole line checked, depth 128)", [home, now] {
                   SimdDom dom;
                   auto [c, x] = scan_with(
                       home, now,
                       [&](std::string_view l, TokenDays& d, auto& ids) { dom.claude(l, d, ids); },
                       [&](std::string_view l, TokenDays& d) { dom.codex(l, d); });
                   return std::pair{tally::token_days_json(c), tally::token_days_json(x)};
                 }});
  out.push_back({"simdjson On-Demand (reads only the members asked for)", [home, now] {
                   SimdOnDemand od;
                   auto [c, x] = scan_with(
                       home, now,
                       [&](std::string_view l, TokenDays& d, auto& ids) { od.claude(l, d, ids); },
                       [&](std::string_view l, TokenDays& d) { od.codex(l, d); });
                   return std::pair{tally::token_days_json(c), tally::token_days_json(x)};
                 }});
  return out;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// What the tree holds and what each tool's scan must count of it, kept beside the tree in
// "tree.txt", so a tree that is kept is checked again when it is used once more: a line of
// facts, then "claude MINUTE TOKENS" and "codex MINUTE TOKENS" lines.
void tree_record_save(const fs::path& home, const TreeMaker::Facts& f,
                      const TreeMaker::Expected& e) {
  std::FILE* out = std::fopen((home / "tree.txt").c_str(), "w");
  if (out == nullptr) {
    std::perror("tree.txt");
    std::exit(1);
  }
  std::fprintf(out, "%zu %zu %zu %zu %zu\n", f.files, f.bytes, f.lines, f.counted_lines,
               f.long_lines);
  for (const auto& [name, per_minute] : {std::pair{"claude", &e.claude}, {"codex", &e.codex}}) {
    for (const auto& [minute, tokens] : *per_minute) {
      std::fprintf(out, "%s %lld %llu\n", name, static_cast<long long>(minute),
                   static_cast<unsigned long long>(tokens));
    }
  }
  std::fclose(out);
}

bool tree_record_load(const fs::path& home, TreeMaker::Facts& f, TreeMaker::Expected* e) {
  std::FILE* in = std::fopen((home / "tree.txt").c_str(), "r");
  if (in == nullptr) return false;
  bool ok = std::fscanf(in, "%zu %zu %zu %zu %zu", &f.files, &f.bytes, &f.lines, &f.counted_lines,
                        &f.long_lines) == 5;
  char name[16];
  long long minute = 0;
  unsigned long long tokens = 0;
  while (ok && e != nullptr && std::fscanf(in, "%15s %lld %llu", name, &minute, &tokens) == 3) {
    (std::string_view(name) == "claude" ? e->claude : e->codex)[minute] += tokens;
  }
  std::fclose(in);
  return ok;
}

// Per-day totals as the scan hands them over, from totals per minute, in the local days of
// the zone in force.
std::string days_json(const std::map<int64_t, uint64_t>& per_minute) {
  const tally::LocalZone zone = tally::LocalZone::current();
  TokenDays days;
  for (const auto& [minute, tokens] : per_minute) {
    const std::time_t secs = static_cast<std::time_t>(minute * 60);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    const std::string timestamp = text;
    day_add(days, *tally::token_day_key(&timestamp, zone), tokens);
  }
  return tally::token_days_json(days);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string only = argc > 3 ? argv[3] : "";
  const std::string shape = argc > 4 ? argv[4] : "mixed";
  if (shape != "mixed" && shape != "dense" && shape != "realistic" && shape != "heavy") {
    std::fprintf(stderr, "tree: mixed, dense, realistic or heavy, not %s\n", shape.c_str());
    return 2;
  }
  std::string zone_list = argc > 5 ? argv[5] : "unset";
  if (zone_list == "both") zone_list = "unset,UTC";
  std::vector<std::string> zones;
  for (std::size_t from = 0;;) {
    const std::size_t comma = zone_list.find(',', from);
    zones.push_back(zone_list.substr(from, comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  const std::size_t file_count = argc > 6           ? std::strtoul(argv[6], nullptr, 10)
                                 : shape == "heavy" ? 80
                                                    : 2000;
  const bool kept = argc > 7;

  fs::path home;
  if (kept) {
    home = fs::absolute(argv[7]);
  } else {
    std::string templ = (fs::temp_directory_path() / "tallymere-token-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    home = templ;
  }
  const int64_t now = tally::SystemClock().wall_ms();

  auto start = std::chrono::steady_clock::now();
  TreeMaker::Facts f;
  if (kept && tree_record_load(home, f, nullptr)) {
    std::printf("tree kept in %s: ", home.c_str());
  } else {
    // Gone before the ways run, so its text pool is not part of their memory.
    TreeMaker maker(now, shape == "dense"       ? Shape::dense
                         : shape == "realistic" ? Shape::realistic
                         : shape == "heavy"     ? Shape::heavy
                                                : Shape::mixed);
    maker.make(home, megabytes << 20, file_count);
    f = maker.facts();
    tree_record_save(home, f, maker.expected());
    std::printf("tree (%s) made in %.1f s: ", shape.c_str(), ms_since(start) / 1000);
  }
  ::malloc_trim(0);  // what the maker freed is not part of the ways' memory either
  std::printf("%zu files, %.1f MB, %zu lines (%zu with counts, %zu of 64 KiB and more)\n", f.files,
              static_cast<double>(f.bytes) / 1e6, f.lines, f.counted_lines, f.long_lines);

  auto env = std::make_shared<tally::MapEnv>();
  env->set("HOME", home.string());
  tally::ScopedEnv scoped_env(env);
  tally::sources_install();  // the tools' log rules, as the program has them

  auto load = [] {
    double avg[3] = {0, 0, 0};
    if (::getloadavg(avg, 3) < 0) return std::string("load average unknown");
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", avg[0], avg[1], avg[2]);
    return std::string(text);
  };
  std::printf("%u cores, %u of them usable here, %s\n", std::thread::hardware_concurrency(),
              tally::platform::cores_usable(), load().c_str());
  std::printf("%-56s %-9s %9s %9s %9s %9s %9s %10s  %s\n", "way", "TZ", "median", "min", "max",
              "CPU/run", "MB/s", "peak RSS", "totals");
  for (const Way& way : ways(home, now)) {
    if (std::string_view(way.name).find(only) == std::string_view::npos) continue;
    for (const std::string& zone : zones) {
      int pipe_fds[2];
      if (::pipe(pipe_fds) != 0) return 1;
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(pipe_fds[0]);
        if (zone == "unset") {
          ::unsetenv("TZ");
        } else {
          ::setenv("TZ", zone.c_str(), 1);
        }
        std::vector<double> times;
        std::pair<std::string, std::string> totals;
        for (int r = 0; r < runs; ++r) {
          const auto t0 = std::chrono::steady_clock::now();
          g_run_zone = tally::LocalZone::current();
          totals = way.run();
          times.push_back(ms_since(t0));
        }
        std::sort(times.begin(), times.end());
        // The totals against what the tree holds, once the runs are over.
        std::string verdict = "(not comparable)";
        TreeMaker::Facts facts;
        TreeMaker::Expected expected;
        if (totals.first.starts_with('[') && tree_record_load(home, facts, &expected)) {
          const bool claude = totals.first == days_json(expected.claude);
          const bool codex = totals.second == days_json(expected.codex);
          verdict = claude && codex ? "exact"
                    : claude        ? "Codex's NOT EXACT"
                    : codex         ? "Claude Code's NOT EXACT"
                                    : "NOT EXACT";
        }
        char head[128];
        std::snprintf(head, sizeof head, "%f %f %f\n", times[times.size() / 2], times.front(),
                      times.back());
        const std::string out = head + verdict;
        if (::write(pipe_fds[1], out.data(), out.size()) < 0) _exit(1);
        _exit(0);
      }
      ::close(pipe_fds[1]);
      std::string got;
      char buf[65536];
      for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
      ::close(pipe_fds[0]);
      int status = 0;
      struct rusage usage {};
      ::wait4(child, &status, 0, &usage);
      double median = 0, lo = 0, hi = 0;
      std::sscanf(got.c_str(), "%lf %lf %lf", &median, &lo, &hi);
      const std::string verdict = got.substr(got.find('\n') + 1);
      const double cpu_ms =
          (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3) /
          runs;
      std::printf("%-56s %-9s %7.0fms %7.0fms %7.0fms %7.0fms %9.0f %6.1f MiB  %s\n", way.name,
                  zone.c_str(), median, lo, hi, cpu_ms, static_cast<double>(f.bytes) / 1e3 / median,
                  static_cast<double>(usage.ru_maxrss) / 1024, verdict.c_str());
    }
  }
  std::printf("(each way in its own process, %d runs; peak RSS of that process; %s)\n", runs,
              load().c_str());

  if (!kept) {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  return 0;
}
