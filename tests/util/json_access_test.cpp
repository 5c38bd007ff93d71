/*
 * Tests the JSON accessors that report absence with a null pointer or an empty optional instead of
 * throwing. at() walks object members by name, number, finite, positive and seconds_to_ms read
 * numbers by kind, and text and text_is read strings. Each accepts a null pointer and passes the
 * absence on, so results can be fed straight into further calls.
 */
#include "util/json_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace tally {
namespace {

TEST(JsonAccess, MembersAndPathsNeverThrow) {
  const json value = json::parse(R"({"a":{"b":{"c":7}},"list":[1],"s":"t","n":null})");
  ASSERT_NE(at(&value, "a"), nullptr);
  EXPECT_EQ(*at(value, {"a", "b", "c"}), 7);
  // An empty path returns the very value it was given, not a copy.
  EXPECT_EQ(at(value, {}), &value);
  EXPECT_EQ(at(value, {"a", "x", "c"}), nullptr);  // a missing step
  EXPECT_EQ(at(value, {"list", "0"}), nullptr);    // arrays have no members
  EXPECT_EQ(at(value, {"s", "length"}), nullptr);  // nor do texts
  EXPECT_EQ(at(nullptr, "a"), nullptr);
  ASSERT_NE(at(&value, "n"), nullptr);  // a null member is there
  EXPECT_TRUE(at(&value, "n")->is_null());
  // A null member is present, but it has no members of its own, so the next step yields null.
  EXPECT_EQ(at(at(&value, "n"), "x"), nullptr);
}

TEST(JsonAccess, NumbersByKind) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    json value;
    std::optional<double> number, finite, positive, ms;
  };
  // Zero and negatives are finite but not positive, infinities are numbers only, and non-numbers
  // give nothing; seconds_to_ms scales by 1000, so 1.5 gives 1500.
  const Case cases[] = {
      {1.5, 1.5, 1.5, 1.5, 1500.0},
      {7, 7.0, 7.0, 7.0, 7000.0},
      {0, 0.0, 0.0, std::nullopt, 0.0},
      {-2, -2.0, -2.0, std::nullopt, -2000.0},
      {inf, inf, std::nullopt, std::nullopt, std::nullopt},
      {-inf, -inf, std::nullopt, std::nullopt, std::nullopt},
      {"3", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {json::array({1}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number(&c.value), c.number) << c.value.dump();
    EXPECT_EQ(finite(&c.value), c.finite) << c.value.dump();
    EXPECT_EQ(positive(&c.value), c.positive) << c.value.dump();
    EXPECT_EQ(seconds_to_ms(&c.value), c.ms) << c.value.dump();
  }
  // NaN is checked apart from the table because NaN never compares equal, so an EXPECT_EQ on the
  // optional would fail even on a correct result.
  const json nan = std::nan("");
  EXPECT_TRUE(number(&nan).has_value());
  EXPECT_FALSE(finite(&nan));
  EXPECT_FALSE(positive(&nan));
  EXPECT_FALSE(seconds_to_ms(&nan));
  EXPECT_FALSE(number(nullptr));
  EXPECT_FALSE(seconds_to_ms(nullptr));
}

TEST(JsonAccess, TextsOnlyFromJsonTexts) {
  const json word = "weekly";
  const json empty = "";
  const json num = 5;
  ASSERT_NE(text(&word), nullptr);
  EXPECT_EQ(*text(&word), "weekly");
  // The pointer points into the value's own string.
  EXPECT_EQ(text(&word), &word.get_ref<const std::string&>());  // no copy
  EXPECT_EQ(text(&num), nullptr);
  EXPECT_EQ(text(nullptr), nullptr);
  EXPECT_TRUE(text_is(&word, "weekly"));
  EXPECT_FALSE(text_is(&word, "Weekly"));
  EXPECT_FALSE(text_is(&word, "week"));
  EXPECT_TRUE(text_is(&empty, ""));
  EXPECT_FALSE(text_is(&num, "5"));
  EXPECT_FALSE(text_is(nullptr, ""));
}

}  // namespace
}  // namespace tally
