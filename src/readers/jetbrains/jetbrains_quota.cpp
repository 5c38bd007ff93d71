/*
 * Finds the newest AI Assistant quota file among the IDE configuration folders, reads it within a
 * size limit, and turns its quotaInfo and nextRefill options into the flat answer.
 * jetbrains_quota_read runs the whole path: jetbrains_quota_files_find picks the file,
 * file_read_result and a UTF-8 check take its text, and jetbrains_quota_answer parses the two
 * options as JSON and scales their amounts.
 */
#include "readers/jetbrains/jetbrains_quota.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/answer_text.h"
#include "core/answer_values.h"
#include "readers/jetbrains/jetbrains_options.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"
#include "util/home_dir.h"
#include "util/json_access.h"
#include "util/utf8.h"

namespace tally {

namespace {

namespace fs = std::filesystem;

constexpr double kMinutesPerDay = 1440;

// ${XDG_CONFIG_HOME:-~/.config}/JetBrains; nothing without an absolute folder.
std::optional<fs::path> jetbrains_root() {
  // A relative or empty XDG_CONFIG_HOME is ignored in favour of the home folder, which must itself
  // be absolute.
  if (auto config = env_text("XDG_CONFIG_HOME");
      config && !config->empty() && config->front() == '/') {
    return fs::path(*config) / "JetBrains";
  }
  auto home = home_dir_get();
  if (!home || home->front() != '/') return std::nullopt;
  return fs::path(*home) / ".config" / "JetBrains";
}

// A decimal number filling the whole text, read without the process locale; a leading
// "+" is allowed.
std::optional<double> finite_decimal_parse(std::string_view text) {
  // std::from_chars rejects a leading "+", so it is stripped here; "+-5" is still refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // Trailing text, "inf", "nan" and out-of-range values all fail, e.g. "12h" or "1e400".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// An amount in units of 1/100000, with six decimals (halves away from zero).
std::optional<double> amount_scale(std::optional<double> raw) {
  if (!raw) return std::nullopt;
  // Example: 2500000 becomes 25 and 123456 becomes 1.23456; std::round settles halves away from
  // zero at the sixth decimal.
  const double amount = std::round(*raw / 100000.0 * 1000000.0) / 1000000.0;
  if (!std::isfinite(amount)) return std::nullopt;
  return amount;
}

std::optional<double> time_text(const json* value) {
  const std::string* t = text(value);
  return t ? datetime_text_parse(*t) : std::nullopt;
}

json resets_at_pick(const json& next_refill, const json& quota_info) {
  std::optional<double> when;
  // A Known next refill wins; otherwise quotaInfo's `until` is used, and a `next` text that does
  // not parse also falls through to it.
  if (text_is(at(&next_refill, "type"), "Known")) when = time_text(at(&next_refill, "next"));
  if (!when) when = time_text(at(&quota_info, "until"));
  return finite_or_null(when);
}

json minutes_pick(const json& next_refill) {
  // The tariff's own duration is preferred over nextRefill's; when neither is text the result is
  // null.
  const std::string* duration = text(at(next_refill, {"tariff", "duration"}));
  if (duration == nullptr) duration = text(at(&next_refill, "duration"));
  if (duration == nullptr) return nullptr;
  return finite_or_null(jetbrains_duration_minutes(*duration));
}

std::optional<json> option_json(std::string_view xml, std::string_view name) {
  auto value = jetbrains_options_parse(xml, name);
  if (!value) return std::nullopt;
  return json_parse(*value);
}

}  // namespace

std::optional<QuotaFile> jetbrains_quota_files_find() {
  auto root = jetbrains_root();
  if (!root) return std::nullopt;
  std::error_code ec;
  // The error_code form makes a missing or unreadable root give nothing instead of throwing.
  fs::directory_iterator it(*root, ec);
  if (ec) return std::nullopt;
  // Directory order is not stable here, so ties go to the first name.
  std::vector<fs::path> dirs;
  for (const auto& entry : it) dirs.push_back(entry.path());
  std::sort(dirs.begin(), dirs.end());

  std::optional<QuotaFile> chosen;
  timespec chosen_time{};
  for (const auto& dir : dirs) {
    fs::path candidate = dir / "options" / "AIAssistantQuotaManager2.xml";
    struct stat st {};
    // stat follows links, so a link to a regular file counts; folders without the file are
    // skipped.
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const timespec t = st.st_mtim;
    // Times are compared to the nanosecond, and only a strictly later time replaces the choice, so
    // among equal times the earliest sorted name stays.
    const bool later = !chosen || t.tv_sec > chosen_time.tv_sec ||
                       (t.tv_sec == chosen_time.tv_sec && t.tv_nsec > chosen_time.tv_nsec);
    if (!later) continue;
    chosen = QuotaFile{std::move(candidate), epoch_ticks_to_ms(t.tv_sec, t.tv_nsec)};
    chosen_time = t;
  }
  return chosen;
}

std::optional<double> jetbrains_duration_minutes(std::string_view text) {
  if (text.empty() || text.front() != 'P') return std::nullopt;
  text.remove_prefix(1);
  // Example: "P1DT12H30M" splits into the date "1D" (1440 minutes) and the time "12H30M".
  const std::size_t t = text.find('T');
  const std::string_view date = text.substr(0, t);
  const std::string_view time =
      t == std::string_view::npos ? std::string_view() : text.substr(t + 1);

  double total = 0;
  if (!date.empty()) {
    if (date.back() != 'D') return std::nullopt;
    auto days = finite_decimal_parse(date.substr(0, date.size() - 1));
    if (!days) return std::nullopt;
    total += *days * kMinutesPerDay;
  }
  std::size_t stop = 0;
  // The letters are looked for in the order H, M, S, each search starting just past the previous
  // letter, and a missing letter is skipped. For "12H30M", H gives 720, then M reads "30", so the
  // total is 2190.
  for (const auto& [letter, minutes] : {std::pair{'H', 60.0}, {'M', 1.0}, {'S', 1.0 / 60.0}}) {
    const std::size_t at_letter = time.find(letter, stop);
    if (at_letter == std::string_view::npos) continue;
    auto number = finite_decimal_parse(time.substr(stop, at_letter - stop));
    if (!number) return std::nullopt;
    total += *number * minutes;
    stop = at_letter + 1;
  }
  // "P", "PT" and "P0D" all total 0 and give nothing, as does a negative total.
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  return total;
}

Outcome jetbrains_quota_answer(std::string_view xml, int64_t file_at) {
  auto quota_info = option_json(xml, "quotaInfo");
  if (!quota_info) return Outcome::failure("jetbrains: unexpected answer, fields none");
  const json next_refill = option_json(xml, "nextRefill").value_or(json(nullptr));

  const json* tariff = at(&*quota_info, "tariffQuota");
  // Amounts come from tariffQuota when it is an object, otherwise from quotaInfo itself.
  const json& quota = tariff != nullptr && tariff->is_object() ? *tariff : *quota_info;
  const auto current = amount_scale(json_number_get(at(&quota, "current")));
  const auto maximum_raw = json_number_get(at(&quota, "maximum"));
  if (!maximum_raw || !(*maximum_raw > 0)) {
    return Outcome::failure("jetbrains: unexpected answer, fields " +
                            json_fields_describe(*quota_info));
  }
  const auto maximum = amount_scale(maximum_raw);
  std::optional<double> left;
  // An explicit `available` wins; without it, left is the scaled maximum minus the scaled current,
  // e.g. 25 − 10.5 = 14.5.
  if (const auto available = json_number_get(at(&quota, "available"))) {
    left = amount_scale(available);
  } else if (current && maximum) {
    left = *maximum - *current;
  }

  json answer = json::object();
  answer["file_at"] = file_at;
  answer["left"] = finite_or_null(left);
  answer["limit"] = finite_or_null(maximum);
  answer["mins"] = minutes_pick(next_refill);
  answer["resets_at"] = resets_at_pick(next_refill, *quota_info);
  // topUpQuota is always read from quotaInfo, even when the tariff amounts come from tariffQuota.
  answer["topup_left"] =
      finite_or_null(amount_scale(json_number_get(at(*quota_info, {"topUpQuota", "available"}))));
  const auto type = label_text_clean(at(&*quota_info, "type"));
  answer["type"] = type ? json(*type) : json(nullptr);
  answer["used"] = finite_or_null(current);
  return Outcome::answer(std::move(answer));
}

Outcome jetbrains_quota_read() {
  auto file = jetbrains_quota_files_find();
  if (!file) return Outcome::failure("JetBrains AI is not installed");
  const std::string too_large = "jetbrains: unexpected answer, file too large";
  const std::string unreadable = "jetbrains: could not read the quota file";
  struct stat st {};
  // A size above the limit fails before any read; a failed stat falls through to the read, which
  // then reports its own error.
  if (::stat(file->path.c_str(), &st) == 0 &&
      static_cast<std::uintmax_t>(st.st_size) > kJetBrainsFileLimit) {
    return Outcome::failure(too_large);
  }
  // The read takes no more than the limit either, so a file that grew since the check
  // is turned down the same way.
  FileReadResult read = file_read_result(file->path, kJetBrainsFileLimit);
  if (!read.bytes) {
    // Only an error text beginning "larger than" maps to too large; any other read error counts as
    // unreadable.
    if (read.error.rfind("larger than", 0) == 0) return Outcome::failure(too_large);
    return Outcome::failure(unreadable);
  }
  // Text that is not valid UTF-8 is refused before any regex runs on it.
  if (!utf8_valid(*read.bytes)) return Outcome::failure(unreadable);
  return jetbrains_quota_answer(*read.bytes, file->modified_ms);
}

}  // namespace tally
