// Runs a keyed provider's parser over an answer text.
#pragma once

#include <string_view>

#include "keyed/keyed_table.h"
#include "support/reading_json.h"

namespace tally::test {

// The parser's value, or its error text as a JSON string.
template <typename Parse>
json parsed(Parse parse, uint16_t status, std::string_view body, std::string_view region = "intl") {
  auto value = json_parse(body);
  Outcome out = parse(KeyedAnswer{status, value ? *value : json(nullptr)}, region);
  return out.value ? *out.value : json(out.error);
}

}  // namespace tally::test
