/*
 * Builds the two request lines the Grok agent accepts and picks the matching answer out of its
 * output. Each request is one compact JSON line, and each answer is read through grok_answer_read
 * with the id its request was sent with.
 */
#include "readers/grok/grok_rpc.h"

#include "config/app_config.h"
#include "util/json_access.h"

#ifndef TALLYMERE_GROK_BILLING_METHOD
#define TALLYMERE_GROK_BILLING_METHOD "billing/get"
#endif

namespace tally {

// The name is fixed at build time, and grok_request_write compares against it, so only this name
// passes as the billing request.
const std::string_view kGrokBillingMethod = TALLYMERE_GROK_BILLING_METHOD;

namespace {

// The product's name as the agent sees its client.
constexpr std::string_view kClientName = "tallymere";

}  // namespace

GrokRequest grok_request_write(int64_t id, std::string_view method) {
  json params;
  if (method == "initialize") {
    params = {{"clientCapabilities", json::object()},
              {"clientInfo", {{"name", kClientName}, {"version", app_version()}}},
              {"protocolVersion", 1}};
  } else if (method == kGrokBillingMethod) {
    params = json::object();
  } else {
    return GrokRequest{std::nullopt, "grok: method " + std::string(method) + " is not allowed"};
  }
  const json request = {{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  return GrokRequest{json_dump(request) + "\n", {}};
}

GrokAnswer grok_answer_read(const std::function<platform::LineResult()>& next_line,
                            int64_t expected_id) {
  for (;;) {
    platform::LineResult line = next_line();
    if (line.status == platform::LineStatus::timed_out) {
      return GrokAnswer{GrokAnswerStatus::timed_out, nullptr};
    }
    if (line.status == platform::LineStatus::ended) {
      return GrokAnswer{GrokAnswerStatus::ended, nullptr};
    }
    if (line.status != platform::LineStatus::line) {
      return GrokAnswer{GrokAnswerStatus::closed, nullptr};
    }
    auto parsed = json_parse(line.text);
    // Notifications and requests from the agent carry `method`, so only responses reach the id
    // check.
    if (!parsed || !parsed->is_object() || at(&*parsed, "method") != nullptr) continue;
    const json* id = at(&*parsed, "id");
    // Text ids, fractional ids and any negative expected id never match, so those lines are
    // skipped and the loop waits for the next one.
    if (id == nullptr || !id->is_number_integer() || json_int64(*id) != expected_id ||
        expected_id < 0) {
      continue;
    }
    return GrokAnswer{GrokAnswerStatus::answer, std::move(*parsed)};
  }
}

}  // namespace tally
