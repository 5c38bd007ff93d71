// The two JSON-RPC requests the Grok agent gets over its standard input, and reading its
// answers from its standard output, one JSON object per line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "util/json.h"

namespace tally {

// The agent's own method that answers the account's current billing configuration
// (`config` with the current period, the credit usage and the on-demand numbers, and the
// subscription tier). Its name is the build setting TALLYMERE_GROK_BILLING_METHOD.
extern const std::string_view kGrokBillingMethod;

// The longest answer line taken from the agent; a longer one ends the exchange.
inline constexpr std::size_t kGrokLineMax = 1u << 20;

struct GrokRequest {
  std::optional<std::string> line;  // one compact JSON object and a newline
  std::string error;                // set when there is no line
};

// The request line of `method` with `id`: "initialize" (with this program's name and
// version) or the billing method; any other method is refused with
// "grok: method {method} is not allowed". Keys in byte order.
GrokRequest grok_request_write(int64_t id, std::string_view method);

enum class GrokAnswerStatus { answer, closed, timed_out, ended };

struct GrokAnswer {
  GrokAnswerStatus status = GrokAnswerStatus::closed;
  json answer;  // the answer object when status is answer
};

// Reads lines until the answer to `expected_id`: lines that are not JSON objects, carry a
// `method` (the agent's notifications and requests) or another id (a text id included) are
// skipped. The end of output, a read error and an overlong line are `closed`; the reader's
// own deadline gives `timed_out`, the program's end `ended`.
GrokAnswer grok_answer_read(const std::function<platform::LineResult()>& next_line,
                            int64_t expected_id);

}  // namespace tally
