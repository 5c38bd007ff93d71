/*
 * Checks the Kimi balance parser and reading builder against table-driven cases. Each parse case
 * sends a status, body and region through test::parsed and compares the result with the expected
 * cache value or error text, parsed as JSON. Each reading case goes through test::readings_expect.
 */
#include "keyed/kimi/kimi_balance.h"

#include <gtest/gtest.h>

#include "keyed/keyed_parse_support.h"
#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::parsed;

TEST(KimiParse, AnswersAndFailuresByRegion) {
  struct Case {
    uint16_t status;
    const char* body;
    const char* region;
    const char* expected;
  };
  // Region picks the currency: cn gives CNY and intl gives USD. Fields of the wrong type become
  // null, except available_balance, whose text value rejects the answer. Code -5 is reported as
  // error 5, and 403 means the key was refused.
  const Case cases[] = {
      {200, R"({"code":0,"data":{"available_balance":4.5,"voucher_balance":1,"cash_balance":"x"}})",
       "cn", R"({"available":4.5,"voucher":1.0,"cash":null,"currency":"CNY"})"},
      {200, R"({"data":{"available_balance":-1.5}})", "intl",
       R"({"available":-1.5,"voucher":null,"cash":null,"currency":"USD"})"},
      {200, R"({"code":-5,"data":{"available_balance":1}})", "intl", R"("kimi: error 5")"},
      // A code with a fraction is no error code.
      {200, R"({"code":1.5,"data":{"available_balance":1}})", "intl",
       R"({"available":1.0,"voucher":null,"cash":null,"currency":"USD"})"},
      {200, R"({"data":{"available_balance":"4"}})", "intl",
       R"("kimi: unexpected answer, fields data / data: available_balance")"},
      {403, R"({"code":7})", "cn", R"("Kimi key not accepted")"},
      {500, R"({"code":"server_busy"})", "cn", R"("kimi: HTTP 500 server_busy")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(kimi_balance_parse, c.status, c.body, c.region), answer_parse(c.expected))
        << c.body;
  }
}

TEST(KimiReading, BalanceInItsCurrency) {
  // A negative balance adds the credits_depleted flag, and without a currency no balance is shown.
  const test::ReadingCase cases[] = {
      {R"({"available":4.5,"currency":"CNY"})",
       R"({"balances":[{"id":"kimi:balance","amount":4.5,"unit":"money","currency":"CNY"}]})"},
      {R"({"available":-1.5,"currency":"USD"})",
       R"({"balances":[{"id":"kimi:balance","amount":-1.5,"unit":"money","currency":"USD"}],
          "detail":["credits_depleted"]})"},
      {R"({"available":4.5})", R"({})"},
  };
  test::readings_expect(kimi_reading_build, cases);
}

}  // namespace
}  // namespace tally
