#include "keyed/keyed_request.h"

#include <algorithm>
#include <mutex>

#include "core/answer_text.h"
#include "core/app_paths.h"
#include "keyed/key_hosts.h"
#include "keyed/keyed_answers.h"
#include "util/ending.h"
#include "util/files.h"
#include "util/http.h"

namespace tally {

namespace {

constexpr std::chrono::milliseconds kTimeLimit{10000};
// Answers of these APIs are a few kilobytes; a longer body is read as no JSON.
constexpr std::size_t kBodyLimit = 1u << 20;

struct RequestSeams {
  std::mutex mutex;
  std::string base;
  std::optional<std::string> trust_pem;
  std::chrono::milliseconds limit{0};
};

RequestSeams& request_seams() {
  static auto* s = new RequestSeams();
  return *s;
}

std::string url_of(const KeyedSource& source, const KeyedEndpoint& endpoint) {
  std::string base;
  {
    std::lock_guard lock(request_seams().mutex);
    base = request_seams().base;
  }
  if (base.empty()) return std::string(endpoint.host) + std::string(endpoint.path);
  return base + "/" + std::string(source.id) + "/" + std::string(endpoint.region) +
         std::string(endpoint.path);
}

std::string transport_text(const KeyedSource& source, HttpFailure failure) {
  std::string name(source.id);
  switch (failure) {
    case HttpFailure::setup:
      return name + ": could not start a request";
    case HttpFailure::timed_out:
      return name + ": timed out";
    case HttpFailure::connect:
      return name + ": could not connect";
    case HttpFailure::ended:
      return name + ": " + kProgramEnding;
    default:
      return name + ": request failed";
  }
}

uint16_t status_of(long status) {
  return static_cast<uint16_t>(std::clamp<long>(status, 0, 65535));
}

json body_of(const std::string& text) {
  auto value = json_parse(text);
  return value ? std::move(*value) : json(nullptr);
}

}  // namespace

std::vector<KeyedRequest> keyed_requests_build(const KeyedSource& source, double now_ms) {
  std::vector<KeyedRequest> out;
  const std::string query = source.query != nullptr ? source.query(now_ms) : std::string();
  for (const KeyedEndpoint& endpoint : source.endpoints) {
    out.push_back({url_of(source, endpoint) + query, std::string(endpoint.region)});
  }
  return out;
}

KeyedGet keyed_get(const std::string& url, const std::string& key, const KeyedSource& source) {
  if (!token_text_valid(key)) return {std::nullopt, std::string(source.label) + " key looks wrong"};
  HttpRequest request;
  request.url = url;
  request.max_body = kBodyLimit;
  request.follow_redirects = false;
  request.headers.emplace_back("Accept", "application/json");
  if (source.auth_header.empty()) {
    request.headers.emplace_back("Authorization", "Bearer " + key);
  } else {
    request.headers.emplace_back(std::string(source.auth_header), key);
    for (const KeyedHeader& header : source.extra_headers) {
      request.headers.emplace_back(std::string(header.name), std::string(header.value));
    }
  }
  {
    std::lock_guard lock(request_seams().mutex);
    request.timeout = request_seams().limit.count() > 0 ? request_seams().limit : kTimeLimit;
    request.trusted_ca_pem = request_seams().trust_pem;
  }
  HttpResult result = http_send(request);
  if (result.ok()) {
    return {KeyedAnswer{status_of(result.response->status), body_of(result.response->body)}, {}};
  }
  // A body that could not be read to its end still has its status: a rejection stays one.
  if (result.cut_status != 0) {
    return {KeyedAnswer{status_of(result.cut_status), nullptr}, {}};
  }
  return {std::nullopt, transport_text(source, result.failure)};
}

KeyedTry keyed_try(const KeyedSource& source, std::span<const KeyedRequest> requests,
                   const std::string& key) {
  std::optional<std::string> first_error;
  std::optional<std::string> last_rejection;
  for (const KeyedRequest& request : requests) {
    KeyedGet got = keyed_get(request.url, key, source);
    if (!got.answer) {
      if (!first_error) first_error = std::move(got.error);
      continue;
    }
    Outcome parsed = source.parse(*got.answer, request.region);
    if (parsed.value) return {std::move(parsed), request.region};
    if (unexpected_answer_is(parsed.error)) return {std::move(parsed), request.region};
    if (key_rejected_is(parsed.error)) {
      last_rejection = std::move(parsed.error);
    } else if (!first_error) {
      first_error = std::move(parsed.error);
    }
  }
  if (first_error) return {Outcome::failure(std::move(*first_error)), std::nullopt};
  if (last_rejection) return {Outcome::failure(std::move(*last_rejection)), std::nullopt};
  return {Outcome::failure(key_rejected_text(source.label)), std::nullopt};
}

Outcome keyed_read(const KeyedSource& source, const std::string& key,
                   const std::filesystem::path& data_dir) {
  std::vector<KeyedRequest> requests = keyed_requests_build(source, static_cast<double>(now_ms()));
  const json hosts = key_hosts_read(data_dir);
  bool remembered = false;
  if (auto it = hosts.find(std::string(source.id)); it != hosts.end() && it->is_string()) {
    for (const KeyedRequest& request : requests) {
      if (request.region != it->get_ref<const std::string&>()) continue;
      requests = {request};
      remembered = true;
      break;
    }
  }
  KeyedTry tried = keyed_try(source, requests, key);
  if (tried.region && !remembered && source.endpoints.size() >= 2) {
    key_hosts_set(data_dir, source.id, tried.region);
  }
  return std::move(tried.outcome);
}

void keyed_test_base_set(std::string base) {
  std::lock_guard lock(request_seams().mutex);
  request_seams().base = std::move(base);
}

void keyed_test_trust_set(std::string pem_file) {
  // Read once; a file that cannot be read trusts nothing rather than the system's store.
  std::optional<std::string> pem;
  if (!pem_file.empty()) pem = file_read(pem_file).value_or(std::string());
  std::lock_guard lock(request_seams().mutex);
  request_seams().trust_pem = std::move(pem);
}

void keyed_time_limit_set(std::chrono::milliseconds limit) {
  std::lock_guard lock(request_seams().mutex);
  request_seams().limit = limit;
}

}  // namespace tally
