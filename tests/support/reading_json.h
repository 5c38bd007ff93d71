// Readings as the card writer puts them, for the tests of the sources' reading mappings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/cards.h"
#include "util/json.h"

namespace tally::test {

// 2025-03-01T00:00:00Z: the time the mapping tests read their answers at.
inline constexpr double kReadingNow = 1740787200000;

inline json answer_parse(std::string_view text) {
  auto value = json_parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json());
}

// Drops null members and empty lists, so an expected reading shows only what was set.
inline json compact(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(compact(item));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [key, member] : value.items()) {
    if (member.is_null() || (member.is_array() && member.empty())) continue;
    out[key] = compact(member);
  }
  return out;
}

// A reading as the card writer puts it on a card, compacted.
inline json reading_json(const SourceReading& reading) {
  SourceCard card;
  card.reading = reading;
  std::string out;
  provider_cards_write(out, {card});
  return compact(answer_parse(out).at(0).at("reading"));
}

// The compacted reading a mapping makes of an answer text.
template <typename Mapping>
json reading_of(Mapping mapping, std::string_view answer, double now = kReadingNow) {
  return reading_json(mapping(answer_parse(answer), now));
}

// An answer text and the compacted reading it must give.
struct ReadingCase {
  const char* answer;
  const char* reading;
};

// Every case's answer gives its reading.
template <typename Mapping, std::size_t N>
void readings_expect(Mapping mapping, const ReadingCase (&cases)[N], double now = kReadingNow) {
  for (const auto& c : cases) {
    EXPECT_EQ(reading_of(mapping, c.answer, now), answer_parse(c.reading)) << c.answer;
  }
}

}  // namespace tally::test
