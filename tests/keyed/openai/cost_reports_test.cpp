// The two monthly cost reports and what they share.
#include <gtest/gtest.h>

#include "keyed/anthropic/anthropic_costs.h"
#include "keyed/keyed_answers.h"
#include "keyed/keyed_parse_support.h"
#include "keyed/month_costs.h"
#include "keyed/openai/openai_costs.h"
#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::parsed;

// Both queries start at the first day of the month that holds the given time. OpenAI takes that
// start as Unix seconds (1740787200 here) and Anthropic as an ISO text. Both ask for daily
// buckets, at most 31.
TEST(CostQueries, MonthStartInEachForm) {
  const double mid_march = 1742036400000;  // 2025-03-15T11:00:00Z
  EXPECT_EQ(openai_cost_query(mid_march), "?start_time=1740787200&bucket_width=1d&limit=31");
  EXPECT_EQ(anthropic_cost_query(mid_march),
            "?starting_at=2025-03-01T00:00:00Z&bucket_width=1d&limit=31");
}

TEST(OpenAiCosts, SumsPerCurrency) {
  struct Case {
    uint16_t status;
    const char* body;
    const char* expected;
  };
  // Amounts are summed per upper-cased code: 1.5 usd plus the text 2.25 USD gives 3.75, and the
  // dollars entry is dropped because it is not a three-letter code. An entry with a text
  // start_time is passed over when readable entries sit beside it, but rejects the answer when it
  // is the only one. A bucket with no results still yields 0 USD, and amounts round to four places
  // (0.123456 becomes 0.1235). An empty data list or has_more rejects the answer.
  const Case cases[] = {
      {200,
       R"({"data":[{"start_time":1740873600,"results":[{"amount":{"value":1.5,"currency":"usd"}}]},
          {"start_time":1740787200,"results":[{"amount":{"value":"2.25","currency":"USD"}},
          {"amount":{"value":9,"currency":"dollars"}}]},{"start_time":"1"}]})",
       R"({"month":"2025-03","costs":[{"currency":"USD","amount":3.75}]})"},
      {200, R"({"data":[{"start_time":1740787200,"results":[]}]})",
       R"({"month":"2025-03","costs":[{"currency":"USD","amount":0}]})"},
      {200,
       R"({"data":[{"start_time":1740787200,"results":[{"amount":{"value":0.123456,"currency":"EUR"}}]}]})",
       R"({"month":"2025-03","costs":[{"currency":"EUR","amount":0.1235}]})"},
      {200, R"({"has_more":true,"data":[]})", R"("openai: unexpected answer, more than one page")"},
      {200, R"({"data":[]})", R"("openai: unexpected answer, fields data")"},
      {200, R"({"data":[{"start_time":"x"}]})",
       R"("openai: unexpected answer, fields data / data[0]: start_time")"},
      {401, "{}", R"("OpenAI key not accepted")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(openai_cost_parse, c.status, c.body), answer_parse(c.expected)) << c.body;
  }
}

TEST(AnthropicCosts, CentsPerCurrencyInOrder) {
  struct Case {
    uint16_t status;
    const char* body;
    const char* expected;
  };
  // Anthropic amounts are cents summed per currency: the text 1234 plus 66 is 1300, so 13.0 USD,
  // and 50 EUR is 0.5. Currencies keep the order in which they are first met, and each code is
  // trimmed and upper-cased.
  const Case cases[] = {
      {200,
       R"({"has_more":false,"data":[{"starting_at":"2025-03-02T00:00:00Z","results":[
          {"amount":"1234","currency":" usd"},{"amount":50,"currency":"EUR"}]},
          {"starting_at":"2025-03-01T00:00:00Z","results":[{"amount":66,"currency":"USD"}]}]})",
       R"({"month":"2025-03","costs":[{"currency":"USD","amount":13.0},
          {"currency":"EUR","amount":0.5}]})"},
      {200, R"({"has_more":true})", R"("anthropic: unexpected answer, more than one page")"},
      {403, "{}", R"("Anthropic key not accepted")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(anthropic_cost_parse, c.status, c.body), answer_parse(c.expected)) << c.body;
  }
}

TEST(MonthSpendReading, OnlyTheCurrentMonthShows) {
  // Only costs whose month matches the month of the reading time show. The first cost gets the
  // plain month id and a later one gets a currency suffix. XX is dropped as no currency code, and
  // the text 2 is accepted as an amount.
  const test::ReadingCase cases[] = {
      {R"({"month":"2025-03","costs":[{"currency":"USD","amount":3.75},
          {"currency":"XX","amount":1},{"currency":"EUR","amount":"2"}]})",
       R"({"spend":[{"id":"anthropic:month","amount":3.75,"currency":"USD","period":"mo"},
          {"id":"anthropic:month:EUR","amount":2,"currency":"EUR","period":"mo"}]})"},
      {R"({"month":"2025-02","costs":[{"currency":"USD","amount":3.75}]})", R"({})"},
  };
  test::readings_expect(anthropic_reading_build, cases);
  // A lone EUR cost still gets the plain openai:month id, so the plain id is not kept for USD.
  EXPECT_EQ(test::reading_of(openai_reading_build, R"({"month":"2025-03","costs":[
      {"currency":"EUR","amount":1}]})"),
            answer_parse(R"({"spend":[{"id":"openai:month","amount":1,"currency":"EUR",
                "period":"mo"}]})"));
}

TEST(CurrencyCodes, ThreeLettersOnly) {
  // Codes are trimmed and upper-cased. Anything other than exactly three letters gives nothing,
  // and so does a JSON number.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"(" eur ")", "EUR"},   {R"("EURO")", std::nullopt}, {R"("US1")", std::nullopt},
      {R"("")", std::nullopt}, {"12", std::nullopt},
  };
  for (const auto& [text, code] : cases) {
    json v = answer_parse(text);
    EXPECT_EQ(currency_code_parse(&v), code) << text;
  }
}

}  // namespace
}  // namespace tally
