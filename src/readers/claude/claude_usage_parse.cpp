#include "readers/claude/claude_usage_parse.h"

#include <array>
#include <charconv>
#include <chrono>

#include "util/local_time.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace tally {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Group 1 the kind, 2 the label in parentheses, 3 the percentage, 4 the reset time (which
// stops before any "(", so a zone name in parentheses is not part of it). The separator
// before "resets" is a middle dot.
constexpr std::string_view kUsageLine =
    R"re((?m)^\s*Current (session|5-hour|week)(?: \(([^)]*)\))?: (\d+)% used(?: )re"
    "\xC2\xB7"
    R"re( resets ([^(\n]+))?)re";

// Group 1 the month, 2 the day, 3 the year, 4 the hour, 5 the minutes, 6 am or pm.
constexpr std::string_view kResetTime =
    R"re(^(?:([A-Z][a-z]{2}) (\d{1,2})(?:, (\d{4}))?(?: at|,) )?(\d{1,2})(?::(\d{2}))?\s*(am|pm))re";

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A number written in ASCII digits only; \d also matches other scripts' digits, which do
// not read.
template <typename T>
std::optional<T> ascii_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> days_of(int64_t y, unsigned m, unsigned d) {
  if (y < -32767 || y > 32767) return std::nullopt;
  year_month_day date{std::chrono::year(static_cast<int>(y)), std::chrono::month(m),
                      std::chrono::day(d)};
  if (!date.ok()) return std::nullopt;
  return sys_days(date).time_since_epoch().count();
}

}  // namespace

std::optional<int64_t> claude_reset_time_parse(std::string_view text, int64_t local_now_ms) {
  const Regex* pattern = regex_cached(kResetTime);
  if (pattern == nullptr || !utf8_valid(text)) return std::nullopt;
  const std::string t = trim_white_space(text);
  auto m = pattern->find(t);
  if (!m) return std::nullopt;

  auto hour = ascii_number<uint32_t>(m->group(t, 4));
  if (!hour) return std::nullopt;
  uint32_t minute = 0;
  if (m->has(5)) minute = ascii_number<uint32_t>(m->group(t, 5)).value_or(0);
  if (minute > 59) return std::nullopt;
  const bool pm = m->group(t, 6) == "pm";
  const int64_t time_of_day = int64_t{*hour % 12} * 3600 + (pm ? 43200 : 0) + int64_t{minute} * 60;

  const int64_t today = floor_div(local_now_ms, kMsPerDay);
  int64_t moment;
  if (!m->has(1)) {
    moment = today * kSecsPerDay + time_of_day;
    if (moment * 1000 < local_now_ms) moment += kSecsPerDay;
  } else {
    unsigned month = 0;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
      if (m->group(t, 1) == kMonths[i]) month = static_cast<unsigned>(i + 1);
    }
    if (month == 0) return std::nullopt;
    auto day = ascii_number<unsigned>(m->group(t, 2));
    if (!day) return std::nullopt;
    int64_t year = static_cast<int>(year_month_day(sys_days(days(today))).year());
    if (m->has(3)) year = ascii_number<int64_t>(m->group(t, 3)).value_or(year);
    auto date = days_of(year, month, *day);
    if (!date) return std::nullopt;
    moment = *date * kSecsPerDay + time_of_day;
    if (moment * 1000 < local_now_ms) {
      date = days_of(year + 1, month, *day);
      if (!date) return std::nullopt;
      moment = *date * kSecsPerDay + time_of_day;
    }
  }
  return local_wall_to_unix(moment);
}

std::optional<json> claude_usage_lines_parse(std::string_view text, int64_t now_ms) {
  const Regex* pattern = regex_cached(kUsageLine);
  if (pattern == nullptr) return std::nullopt;
  // Every reset time of one answer is read against the same local now.
  const std::optional<int64_t> local_now = local_wall_of(now_ms);

  json usage = json::object();
  // All matches at once: the text is checked as UTF-8 once, not once per line.
  for (const RegexMatch& m : pattern->find_all(text).value_or(std::vector<RegexMatch>{})) {
    const bool week = m.group(text, 1) == "week";
    auto used = ascii_number<double>(m.group(text, 3));
    if (!used) return std::nullopt;  // a percentage in other digits: as if no line matched
    json resets_at = nullptr;
    if (m.has(4) && local_now) {
      if (auto at = claude_reset_time_parse(m.group(text, 4), *local_now)) resets_at = *at;
    }
    if (week && m.has(2) && m.group(text, 2) != "all models") {
      json& models = usage["models"];
      if (!models.is_array()) models = json::array();
      models.push_back({{"name", std::string(m.group(text, 2))},
                        {"resets_at", resets_at},
                        {"used_percentage", *used}});
    } else {
      usage[week ? "sevenDay" : "fiveHour"] = {{"resets_at", resets_at},
                                               {"used_percentage", *used}};
    }
  }
  if (usage.empty()) return std::nullopt;
  return usage;
}

std::string claude_usage_text_classify(std::string_view text) {
  const std::string valid = utf8_decode_lossy(text);
  for (std::string_view sign : {"Total cost:", "Estimated cost:", "/login"}) {
    if (valid.find(sign) != std::string::npos) return "not signed in";
  }
  if (lower_full(valid).find("api key") != std::string::npos) return "not signed in";
  return "no limits";
}

Outcome claude_usage_answer_parse(const UsageRun& run, int64_t now_ms) {
  Outcome answer;
  // Output cut at the cap is no whole answer, whatever the kept part looks like.
  std::optional<json> parsed;
  if (run.out_total <= run.out.size()) parsed = json_parse(run.out);
  if (!parsed) {
    bool blank = run.out_total == run.out.size();
    for (char c : run.out) {
      if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') blank = false;
    }
    answer.error = std::string("unreadable answer (") + (blank ? "empty" : "not JSON") + ", exit " +
                   std::to_string(run.exit_code) + ", " + std::to_string(run.out_total) + " bytes)";
    return answer;
  }
  std::string text;
  if (parsed->is_object()) {
    auto it = parsed->find("result");
    if (it != parsed->end() && it->is_string()) text = it->get<std::string>();
  }
  if (auto usage = claude_usage_lines_parse(text, now_ms)) {
    answer.value = std::move(usage);
  } else {
    answer.error = claude_usage_text_classify(text);
  }
  return answer;
}

}  // namespace tally
