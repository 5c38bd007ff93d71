/*
 * Fetches and normalises Manus credit data. `manus_usage_fetch` checks the key, builds a GET to
 * the API host (or the test base), and sends it without redirects and with a body cap. It passes
 * the status and parsed body to `manus_answer_parse`. That function unwraps a wrapper member if
 * there is one, renames keys to snake_case and coerces the known fields to numbers, seconds or
 * lower-case text. It accepts the result only when the first credit key present is numeric;
 * `error_rule` builds every other failure text.
 */
#include "readers/manus/manus_usage.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <span>
#include <string_view>

#include "core/answer_text.h"
#include "core/answer_values.h"
#include "util/ascii.h"
#include "util/http.h"
#include "util/local_time.h"
#include "util/saturate.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr std::string_view kHost = "https://api.manus.im";
constexpr std::string_view kPath = "/v2/usage.availableCredits";
constexpr std::chrono::milliseconds kManusTimeLimit{10000};
// The answer is a few hundred bytes; a longer body is read as no JSON.
constexpr std::size_t kManusBodyLimit = 1u << 20;
// Members that may hold the credits, in the order they are looked for.
constexpr std::array<std::string_view, 4> kWrappers = {"data", "result", "response",
                                                       "availableCredits"};
// Times above this are in milliseconds.
constexpr std::size_t kCodeMax = 40;

constexpr std::string_view kTimeKeys[] = {"current_period_end", "next_refresh_time"};
constexpr std::string_view kNumberKeys[] = {
    "addon_credits",    "event_credits",       "free_credits",    "max_refresh_credits",
    "periodic_credits", "pro_monthly_credits", "refresh_credits", "total_credits"};
constexpr std::string_view kIntervalKey = "refresh_interval";
// The first of these the answer has must be a number.
constexpr std::string_view kCreditKeys[] = {"total_credits", "refresh_credits", "periodic_credits"};

// The test base shared between the setter and the fetch, guarded by its mutex.
struct ManusSeams {
  std::mutex mutex;
  std::string base;
};

ManusSeams& manus_seams() {
  // Allocated once and never destroyed.
  static auto* s = new ManusSeams();
  return *s;
}

bool listed(std::span<const std::string_view> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Example: "maxRefreshCredits" becomes "max_refresh_credits"; a leading capital gives a leading
// underscore, and non-ASCII bytes pass through unchanged.
std::string snake_case(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

json number_value(const json& value) {
  if (value.is_number()) return value;
  if (value.is_string()) {
    // A numeric text such as "12.5" counts as a number; any other text becomes null.
    if (auto number = json_number_get(value)) return *number;
  }
  return nullptr;
}

// Whole seconds since the epoch; 0 for what is neither a number nor an RFC 3339 date-time
// (a date-time without a zone, or a bare date, names no instant: it is not read as local
// time).
int64_t time_value(const json& value) {
  std::optional<double> number;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    number = json_number_get(value);
    if (!number) {
      if (auto ms = rfc3339_parse(text)) return f64_to_int_sat<int64_t>(*ms / 1000.0);
    }
  }
  if (!number) return 0;
  double seconds = *number;
  // A value above the millisecond threshold is divided by 1000, so both seconds and milliseconds
  // end up as seconds.
  if (seconds > kUnixMsAbove) seconds /= 1000.0;
  return f64_to_int_sat<int64_t>(seconds);
}

const json* credit_object(const json& reply) {
  if (reply.is_object()) {
    for (std::string_view name : kWrappers) {
      auto it = reply.find(std::string(name));
      // Only the first wrapper in list order that is an object is used; without one, the reply
      // itself is read.
      if (it != reply.end() && it->is_object()) return &*it;
    }
  }
  return &reply;
}

Outcome error_rule(long status, const json& reply) {
  std::string code;
  if (reply.is_object()) {
    if (auto error = reply.find("error"); error != reply.end() && error->is_object()) {
      if (auto c = error->find("code"); c != error->end() && c->is_string()) {
        // The code keeps only word characters, up to kCodeMax of them, before it goes into the
        // message.
        code = text_keep_word_chars(c->get_ref<const std::string&>(), kCodeMax);
      }
    }
  }
  // A 200 with no error code means the body had an unknown shape, so the message lists its fields.
  if (status == 200 && code.empty()) {
    return Outcome::failure("manus: unexpected answer, fields " + manus_fields_detail(reply));
  }
  std::string text = "manus: HTTP " + std::to_string(status);
  if (!code.empty()) text += " " + code;
  return Outcome::failure(std::move(text));
}

std::string without(std::string text, std::string_view part) {
  if (part.empty()) return text;
  // Each search restarts where the last match was removed, so every occurrence goes, including one
  // formed by the removal.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
  return text;
}

}  // namespace

std::string manus_fields_detail(const json& reply) {
  std::string out = json_key_list(reply);
  if (!reply.is_object()) return out;
  for (std::string_view name : kWrappers) {
    auto it = reply.find(std::string(name));
    if (it == reply.end() || !it->is_object()) continue;
    out += " / " + std::string(name) + ": " + json_key_list(*it);
    break;
  }
  return out;
}

Outcome manus_answer_parse(long status, const json& reply) {
  // A rejected key is reported from the status alone, before the body is looked at.
  if (status == 401 || status == 403) return Outcome::failure("Manus key not accepted");
  if (reply.is_object()) {
    // An explicit ok: false is an error even when credit fields are present.
    if (auto ok = reply.find("ok"); ok != reply.end() && ok->is_boolean() && !ok->get<bool>()) {
      return error_rule(status, reply);
    }
  }
  const json* credits = credit_object(reply);
  if (!credits->is_object()) return error_rule(status, reply);
  json answer = json::object();
  for (const auto& [name, value] : credits->items()) {
    const std::string key = snake_case(name);
    if (key == kIntervalKey) {
      // A non-text interval becomes the empty text.
      answer[key] = value.is_string() ? ascii_lower(value.get_ref<const std::string&>()) : "";
    } else if (listed(kTimeKeys, key)) {
      answer[key] = time_value(value);
    } else if (listed(kNumberKeys, key)) {
      answer[key] = number_value(value);
    }
  }
  // Only the first credit key present decides. A non-numeric total_credits fails the answer even
  // when refresh_credits is numeric, and an answer with none of these keys fails too.
  for (std::string_view key : kCreditKeys) {
    auto it = answer.find(std::string(key));
    if (it == answer.end()) continue;
    if (!it->is_number()) return error_rule(status, reply);
    return Outcome::answer(std::move(answer));
  }
  return error_rule(status, reply);
}

Outcome manus_usage_fetch(const std::string& key) {
  // A key that fails this check is never sent.
  if (!token_text_valid(key)) return Outcome::failure("Manus key looks wrong");
  HttpRequest request;
  {
    std::lock_guard lock(manus_seams().mutex);
    request.url =
        (manus_seams().base.empty() ? std::string(kHost) : manus_seams().base) + std::string(kPath);
  }
  request.timeout = kManusTimeLimit;
  request.max_body = kManusBodyLimit;
  // With redirects off, the key header can only reach the requested host.
  request.follow_redirects = false;
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("x-manus-api-key", key);
  HttpResult result = http_send(request);
  if (result.ok()) {
    auto reply = json_parse(result.response->body);
    // A body that is not JSON is passed as null, which falls through to the error rule.
    return manus_answer_parse(result.response->status, reply ? *reply : json(nullptr));
  }
  // A body cut short or over the cap still has its status: a rejection stays one.
  if (result.cut_status != 0) return manus_answer_parse(result.cut_status, nullptr);
  // A setup failure's message is passed on without the "manus: " prefix.
  if (result.failure == HttpFailure::setup) return Outcome::failure(result.error);
  // The request URL is removed from the client's message before it is shown.
  std::string message = without(result.error, request.url);
  message = trim_white_space(message);
  return Outcome::failure("manus: " + (message.empty() ? std::string("request failed") : message));
}

void manus_test_base_set(std::string base) {
  std::lock_guard lock(manus_seams().mutex);
  manus_seams().base = std::move(base);
}

}  // namespace tally
