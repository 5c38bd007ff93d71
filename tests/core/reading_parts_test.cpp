#include "core/reading_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json.h"

namespace tally {
namespace {

TEST(NumberTextFormat, IntegersShortestDecimalsAndNonNumbers) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {300, "300"},
      {300.0, "300"},
      {-7, "-7"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-0.0, "0"},
      {1e-7, "0.0000001"},
      {8999999999999999.0, "8999999999999999"},
      {9e15, "9000000000000000"},
      {1e16, "10000000000000000"},
      {18446744073709551615ULL, "18446744073709552000"},
      {-1.5e20, "-150000000000000000000"},
      {123.456, "123.456"},
      {-0.00125, "-0.00125"},
      {"300", "undefined"},
      {nullptr, "undefined"},
      {true, "undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text_format(c.value), c.text) << c.value.dump();
}

TEST(IdTaker, LaterCopiesOfAnIdGetTheFirstFreeNumber) {
  IdTaker ids;
  std::vector<std::string> got;
  for (const char* id : {"a", "a", "a#2", "b", "a", "a#2"}) got.push_back(ids.take(id));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "a#2", "a#2#2", "b", "a#3", "a#2#3"}));
}

}  // namespace
}  // namespace tally
