// Kimi's account balance, in US dollars on the international endpoint and in yuan on the
// mainland-China one, and the reading made of it.
#pragma once

#include <string_view>

#include "core/cards.h"
#include "keyed/keyed_table.h"

namespace tally {

// The cache value {available, voucher, cash, currency} of an answer of the endpoint of
// `region`, or the failure text.
Outcome kimi_balance_parse(const KeyedAnswer& answer, std::string_view region);

// The balance; "credits_depleted" when nothing is left.
SourceReading kimi_reading_build(const json& value, double now_ms);

}  // namespace tally
