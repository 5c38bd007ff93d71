/*
 * Tests the pure Copilot billing functions on already decoded answers. copilot_login_from_user
 * turns the user endpoint's status and JSON into a login or an error text. copilot_usage_items_sum
 * totals one usage report for a unit. copilot_billing_combine merges the AI-credit side and the
 * premium-request side into one answer for a month. Each test is a table of cases checked in a
 * loop, where a null login or a string expectation means an error text is wanted instead of a
 * value.
 */
#include "keyed/copilot/copilot_billing.h"

#include <gtest/gtest.h>

#include <string>

namespace tally {
namespace {

// The login must itself look valid: a 40-character name, a leading hyphen or a non-string is
// refused. The error lists the answer's field names ("id,login", or "none" for a body that is not
// an object). Any status other than 200 gives only "copilot: HTTP <status>", even beside a good
// login.
TEST(CopilotLogin, FromTheUserAnswer) {
  struct Case {
    int status;
    const char* body;
    const char* login;  // nullptr: the error below
    const char* error;
  };
  // The second case is refused only for its length: 40 characters, one more than the 39 the path
  // builder still takes.
  const Case cases[] = {
      {200, R"({"login":"octo-cat","id":1})", "octo-cat", ""},
      {200, R"({"login":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","id":1})", nullptr,
       "copilot: unexpected answer, fields id,login"},
      {200, R"({"login":"-octo"})", nullptr, "copilot: unexpected answer, fields login"},
      {200, R"({"login":7})", nullptr, "copilot: unexpected answer, fields login"},
      {200, "null", nullptr, "copilot: unexpected answer, fields none"},
      {502, R"({"login":"octo"})", nullptr, "copilot: HTTP 502"},
  };
  for (const auto& c : cases) {
    const LoginResult got = copilot_login_from_user(c.status, json::parse(c.body));
    if (c.login != nullptr) {
      EXPECT_EQ(got.login, c.login) << c.body;
    } else {
      EXPECT_FALSE(got.login) << c.body;
      EXPECT_EQ(got.error, c.error) << c.body;
    }
  }
}

// An item counts when its product contains Copilot in any case, when its sku is
// copilot_premium_request, or when its unitType is "AI Credits", but that last only for the credit
// unit. Quantities may be numbers or padded numeric strings. In the fourth case the used total is
// 10 + 1.5 = 11.5, with 8 included and 2 billed. The "x" discount, the bare Copilot item, the 7
// and the Packages item add nothing.
TEST(CopilotUsage, CopilotItemsSummed) {
  struct Case {
    int status;
    const char* body;
    const char* unit;
    // The type of want chooses the check: a string is the expected error, anything else the
    // expected JSON of the sum. Null there means a report with nothing counted, as for an empty
    // list, a 404 or items of another unit.
    json want;  // the sum as copilot_usage_json writes it, or the error text
  };
  // In the HTTP 500 case the error code is appended with its hyphen and "!" removed. A usageItems
  // that is not an array also names its field.
  const Case cases[] = {
      {200, R"({"usageItems":[{"product":"Copilot","grossQuantity":"12.5"}]})", "credit",
       json{{"used", 12.5}, {"included", 0.0}, {"billed", 0.0}}},
      {200, R"({"usageItems":[{"product":"Actions","unitType":"AI Credits","grossQuantity":3}]})",
       "credit", json{{"used", 3.0}, {"included", 0.0}, {"billed", 0.0}}},
      {200, R"({"usageItems":[{"product":"Actions","unitType":"AI Credits","grossQuantity":3}]})",
       "request", json()},
      {200,
       R"({"usageItems":[{"product":"GitHub COPILOT","grossQuantity":10,"discountQuantity":"8",
           "netQuantity":2},{"sku":"copilot_premium_request","grossQuantity":" 1.5 ",
           "discountQuantity":"x"},{"product":"Copilot"},7,{"product":"Packages",
           "grossQuantity":99}]})",
       "request", json{{"used", 11.5}, {"included", 8.0}, {"billed", 2.0}}},
      {200, R"({"usageItems":[]})", "credit", json()},
      {404, "{}", "credit", json()},
      {500, R"({"error":{"code":"rate-limit!"}})", "credit", "copilot: HTTP 500 ratelimit"},
      {500, "null", "credit", "copilot: HTTP 500"},
      {200, R"({"items":[]})", "credit", "copilot: unexpected answer, fields items"},
      {200, R"({"usageItems":{}})", "credit",
       "copilot: unexpected answer, fields usageItems / usageItems: "},
  };
  for (const auto& c : cases) {
    const UsageSide got = copilot_usage_items_sum(c.status, json::parse(c.body), c.unit);
    if (c.want.is_string()) {
      EXPECT_FALSE(got.sum) << c.body;
      EXPECT_EQ(got.error, c.want.get<std::string>()) << c.body;
    } else {
      // ASSERT rather than EXPECT, so the empty optional is never dereferenced; the error text is
      // printed to show why.
      ASSERT_TRUE(got.sum) << c.body << ": " << got.error;
      EXPECT_EQ(copilot_usage_json(*got.sum), c.want) << c.body;
    }
  }
}

// A side with nothing found writes as null beside a found side, and nothing found on both sides is
// the "no personal Copilot billing" error. A failed premium report becomes null when AI credits
// were found, but its error stands when nothing was. A failed AI-credit report's error wins even
// when premium usage was found.
TEST(CopilotUsage, BothReportsCombined) {
  // This sum writes as used 4, included 3, billed 1, the sum json below. A default UsageSum counts
  // as nothing found.
  const UsageSide found{UsageSum{true, 4, 3, 1}, {}};
  const UsageSide none{UsageSum{}, {}};
  const UsageSide failed{std::nullopt, "copilot: HTTP 500"};
  const UsageSide signed_out{std::nullopt, "copilot: gh is not logged in"};
  const json sum = json{{"used", 4.0}, {"included", 3.0}, {"billed", 1.0}};
  struct Case {
    const char* what;
    UsageSide ai, premium;
    json want;  // the answer, or the error text
  };
  const Case cases[] = {
      {"premium only", none, found,
       json{{"ai_credits", nullptr}, {"month", "2025-03"}, {"premium_requests", sum}}},
      {"neither found", none, none, "copilot: no personal Copilot billing"},
      {"AI credits and a failed premium report", found, failed,
       json{{"ai_credits", sum}, {"month", "2025-03"}, {"premium_requests", nullptr}}},
      {"nothing found and a failed premium report", none, failed, "copilot: HTTP 500"},
      {"a failed AI-credit report stands", signed_out, found, "copilot: gh is not logged in"},
  };
  for (const auto& c : cases) {
    // The month text is passed through unchanged into the answer's "month" field.
    const Outcome got = copilot_billing_combine(c.ai, c.premium, "2025-03");
    if (c.want.is_string()) {
      EXPECT_EQ(got.error, c.want.get<std::string>()) << c.what;
      EXPECT_FALSE(got.value) << c.what;
    } else {
      ASSERT_TRUE(got.value) << c.what;
      // The JSON is compared as dumped text, so the written form of numbers such as 4.0 must match
      // as well as their values.
      EXPECT_EQ(json_dump(*got.value), json_dump(c.want)) << c.what;
    }
  }
}

}  // namespace
}  // namespace tally
