/*
 * Turns GitHub answers into Copilot billing outcomes. The user answer yields the login, each usage
 * answer is summed over the items that concern Copilot or the given unit, and
 * copilot_billing_combine joins the two sums with the month into one answer or a failure text.
 */
#include "keyed/copilot/copilot_billing.h"

#include "core/answer_text.h"
#include "core/answer_values.h"
#include "keyed/copilot/copilot_gh.h"
#include "util/ascii.h"
#include "util/json_access.h"
#include "util/utf8.h"

namespace tally {

namespace {

// The member's text with A-Z lower-cased; empty when it is not a text.
std::string text_lower(const json* value) {
  const std::string* t = text(value);
  return t == nullptr ? std::string() : ascii_lower(*t);
}

// An item counts when its product or sku holds "copilot" in any case, or its lower-cased unitType
// holds `unit`, which is compared as given and so matches only in lower case.
bool item_counts(const json& item, std::string_view unit) {
  if (text_lower(at(&item, "product")).find("copilot") != std::string::npos) return true;
  if (text_lower(at(&item, "sku")).find("copilot") != std::string::npos) return true;
  return text_lower(at(&item, "unitType")).find(unit) != std::string::npos;
}

std::string unexpected(const json& body) {
  return "copilot: unexpected answer, fields " + json_fields_describe(body);
}

}  // namespace

LoginResult copilot_login_from_user(int status, const json& body) {
  if (status != 200) return {std::nullopt, "copilot: HTTP " + std::to_string(status)};
  const std::string* login = text(at(&body, "login"));
  if (login == nullptr || !github_login_valid(*login)) return {std::nullopt, unexpected(body)};
  return {*login, {}};
}

UsageSide copilot_usage_items_sum(int status, const json& body, std::string_view unit) {
  // A 404 is read as no usage: an empty sum and no error, not a failure.
  if (status == 404) return {UsageSum{}, {}};
  if (status != 200) {
    return {std::nullopt, trim_white_space("copilot: HTTP " + std::to_string(status) + " " +
                                           api_error_code(body))};
  }
  const json* items = at(&body, "usageItems");
  if (items == nullptr || !items->is_array()) return {std::nullopt, unexpected(body)};
  UsageSum sum;
  for (const json& item : *items) {
    // Items without a numeric grossQuantity are skipped; a missing discountQuantity or netQuantity
    // adds 0.
    if (!item_counts(item, unit)) continue;
    const auto gross = json_number_get(at(&item, "grossQuantity"));
    if (!gross) continue;
    sum.used += *gross;
    sum.included += json_number_get(at(&item, "discountQuantity")).value_or(0.0);
    sum.billed += json_number_get(at(&item, "netQuantity")).value_or(0.0);
    // Marks that at least one item was summed, even when all its quantities are zero.
    sum.found = true;
  }
  return {sum, {}};
}

json copilot_usage_json(const UsageSum& sum) {
  // A side with no counted item goes out as null.
  if (!sum.found) return json();
  return json{{"used", sum.used}, {"included", sum.included}, {"billed", sum.billed}};
}

Outcome copilot_billing_combine(const UsageSide& ai_credits, const UsageSide& premium,
                                const std::string& month) {
  // A failed ai-credits side fails the whole outcome, whatever the premium side holds.
  if (!ai_credits.sum) return Outcome::failure(ai_credits.error);
  if (!premium.sum) {
    // A failed premium side fails only when ai-credits counted nothing; otherwise premium_requests
    // goes out as null.
    if (!ai_credits.sum->found) return Outcome::failure(premium.error);
    return Outcome::answer(json{{"ai_credits", copilot_usage_json(*ai_credits.sum)},
                                {"month", month},
                                {"premium_requests", nullptr}});
  }
  // Both sides read but neither counted an item.
  if (!ai_credits.sum->found && !premium.sum->found) {
    return Outcome::failure("copilot: no personal Copilot billing");
  }
  return Outcome::answer(json{{"ai_credits", copilot_usage_json(*ai_credits.sum)},
                              {"month", month},
                              {"premium_requests", copilot_usage_json(*premium.sum)}});
}

}  // namespace tally
