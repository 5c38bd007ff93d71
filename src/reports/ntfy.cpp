#include "reports/ntfy.h"

#include <chrono>
#include <mutex>

#include "util/http.h"
#include "util/json.h"

#ifndef TALLYMERE_NTFY_BASE_URL
#define TALLYMERE_NTFY_BASE_URL "https://ntfy.sh"
#endif

namespace tally {

namespace {

constexpr std::chrono::milliseconds kNtfyTimeLimit{10000};

// Made on first use, so that a base address set during static initialisation (the test
// build's hooks) holds.
struct BaseAddress {
  std::mutex mutex;
  std::string value = TALLYMERE_NTFY_BASE_URL;
};

BaseAddress& base_address() {
  static BaseAddress b;
  return b;
}

bool topic_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string ntfy_base() {
  BaseAddress& b = base_address();
  std::lock_guard lock(b.mutex);
  return b.value;
}

void ntfy_base_set(std::string base) {
  BaseAddress& b = base_address();
  std::lock_guard lock(b.mutex);
  b.value = std::move(base);
}

bool ntfy_topic_valid(std::string_view topic) {
  if (topic.empty()) return false;
  for (char c : topic) {
    if (!topic_char(c)) return false;
  }
  return true;
}

std::string ntfy_send(std::string_view topic, std::string_view title, std::string_view message) {
  if (!ntfy_topic_valid(topic)) return "invalid topic";
  HttpRequest request;
  request.method = "POST";
  request.url = ntfy_base();
  request.headers = {{"Content-Type", "application/json"}};
  // Keys in ascending order: message, title, topic. The topic travels in the body only, so
  // no failure text of the client (which may name the address) can carry it.
  request.body = json_dump(json{{"message", std::string(message)},
                                {"title", std::string(title)},
                                {"topic", std::string(topic)}});
  request.timeout = kNtfyTimeLimit;
  request.follow_redirects = false;
  HttpResult result = http_send(request);
  if (!result.ok()) return "ntfy: " + result.error;
  const long status = result.response->status;
  if (status >= 200 && status <= 299) return {};
  return "ntfy: the server answered with HTTP status " + std::to_string(status);
}

}  // namespace tally
