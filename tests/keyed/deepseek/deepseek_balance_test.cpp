/*
 * Tests DeepSeek's balance handling in two steps. deepseek_balance_parse turns a status and body
 * into either a normalised answer or an error string, and deepseek_reading_build turns that answer
 * into money balances and a flag.
 */
#include "keyed/deepseek/deepseek_balance.h"

#include <gtest/gtest.h>

#include "keyed/keyed_parse_support.h"
#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::parsed;

TEST(DeepSeekParse, AnswersAndFailures) {
  struct Case {
    uint16_t status;
    const char* body;
    const char* expected;
  };
  // Currencies are trimmed and upper-cased. An entry such as USDT is dropped while others parse,
  // but a list with no usable entry fails. Numeric strings count as numbers, and a non-boolean
  // is_available becomes null.
  const Case cases[] = {
      {200,
       R"({"is_available":true,"balance_infos":[{"currency":" cny ","total_balance":"12.5"},
          {"currency":"USDT","total_balance":1},{"currency":"usd","total_balance":2,
          "granted_balance":"0.5","topped_up_balance":1.5}]})",
       R"({"is_available":true,"balances":[
          {"currency":"CNY","total":12.5,"granted":null,"topped_up":null},
          {"currency":"USD","total":2.0,"granted":0.5,"topped_up":1.5}]})"},
      {200, R"({"is_available":"yes","balance_infos":[]})",
       R"({"is_available":null,"balances":[]})"},
      {200, R"({"balance_infos":[{"currency":"EURO","total_balance":1}]})",
       R"("deepseek: unexpected answer, fields balance_infos / balance_infos[0]: currency,total_balance")"},
      {200, R"({"balance":1})", R"("deepseek: unexpected answer, fields balance")"},
      {401, "{}", R"("DeepSeek key not accepted")"},
      {402, R"({"error":{"code":"insufficient"}})", R"("deepseek: HTTP 402 insufficient")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(deepseek_balance_parse, c.status, c.body), answer_parse(c.expected)) << c.body;
  }
}

TEST(DeepSeekReading, BalancesAndFlag) {
  // is_available false adds credits_depleted. Of the two USD entries, only the one with numeric
  // total 0 appears, and an empty answer gives {}.
  const test::ReadingCase cases[] = {
      {R"({"is_available":false,"balances":[{"currency":"CNY","total":12.5},
          {"currency":"USD","total":"2"},{"currency":"USD","total":0}]})",
       R"({"balances":[{"id":"deepseek:CNY","amount":12.5,"unit":"money","currency":"CNY"},
          {"id":"deepseek:USD","amount":0,"unit":"money","currency":"USD"}],
          "detail":["credits_depleted"]})"},
      {R"({"is_available":null,"balances":[]})", R"({})"},
  };
  test::readings_expect(deepseek_reading_build, cases);
}

}  // namespace
}  // namespace tally
