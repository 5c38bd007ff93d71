// DeepSeek's account balances, one per currency, and the reading made of them.
#pragma once

#include <optional>
#include <string_view>

#include "core/cards.h"
#include "keyed/keyed_table.h"

namespace tally {

// The cache value {is_available, balances: [{currency, total, granted, topped_up}]} of an
// answer, or the failure text.
Outcome deepseek_balance_parse(const KeyedAnswer& answer, std::string_view region);

// One balance item of the answer; nothing without a currency code and a total.
std::optional<json> deepseek_balance_item_parse(const json& item);

// A balance per currency; "credits_depleted" when the account says it is not available.
SourceReading deepseek_reading_build(const json& value, double now_ms);

}  // namespace tally
