// GitHub Copilot's billing answers: the login of the signed-in user, the Copilot part of a
// month's usage report, and the two reports combined into the cached answer
//   {"ai_credits": {used, included, billed} | null, "month": "%Y-%m",
//    "premium_requests": {used, included, billed} | null}.
// Pure: the answers come from gh or from GitHub's API.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/outcome.h"

namespace tally {

struct LoginResult {
  std::optional<std::string> login;
  std::string error;  // set when there is no login
};

// The login of a `user` answer: status 200 and a `login` that is a GitHub login.
// Errors: "copilot: unexpected answer, fields {…}" for any other 200, "copilot: HTTP {status}".
LoginResult copilot_login_from_user(int status, const json& body);

struct UsageSum {
  bool found = false;
  double used = 0;
  double included = 0;
  double billed = 0;
};

// One report's side of the combination: a sum, or the error text of its request or answer.
struct UsageSide {
  std::optional<UsageSum> sum;
  std::string error;  // set when there is no sum
};

// The Copilot items of a usage report. An item counts when its `product` (A-Z lower-cased)
// holds "copilot", or else its `sku` does, or else its `unitType` holds the unit word
// ("credit", "request"); a counting item with a numeric `grossQuantity` adds it to `used`,
// its `discountQuantity` to `included` and its `netQuantity` to `billed`. Status 404: not
// found. Errors: "copilot: HTTP {status} {code}", "copilot: unexpected answer, fields {…}".
UsageSide copilot_usage_items_sum(int status, const json& body, std::string_view unit);

// {"used", "included", "billed"} of a found sum; null otherwise.
json copilot_usage_json(const UsageSum& sum);

// The cached answer labelled with `month`, or the error that stands for both reports. An
// error of the AI-credit side stands; an error of the premium side stands unless AI credits
// were found; "copilot: no personal Copilot billing" when neither report found usage.
Outcome copilot_billing_combine(const UsageSide& ai_credits, const UsageSide& premium,
                                const std::string& month);

}  // namespace tally
