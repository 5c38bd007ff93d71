#include "readers/antigravity/antigravity_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::kReadingNow;  // 2025-03-01T00:00:00Z

json antigravity_reading_of(std::string_view answer, double now = kReadingNow) {
  return test::reading_of(antigravity_reading_build, answer, now);
}

TEST(AntigravityReading, GroupsAndBuckets) {
  EXPECT_EQ(antigravity_reading_of(R"({
      "userStatus": {"userTier": {"name": ""},
                     "planStatus": {"planInfo": {"planName": "Pro Plan"}}},
      "quotaSummary": {"groups": [
        {"displayName": "Gemini Pro", "buckets": [
          {"window": "weekly", "remainingFraction": 0.25, "resetTime": "2025-03-08T00:00:00Z",
           "bucketId": "gp-week"},
          {"window": "5h", "remainingFraction": 0.999999, "resetTime": "2025-03-01T05:00:00Z"},
          {"window": "5h", "remainingFraction": 0}]},
        {"displayName": 0, "buckets": [{"remainingFraction": 0.5}, {"remainingFraction": 0.1}]},
        {"displayName": 2.5, "buckets": [
          {"window": "5h", "resetTime": "2025-03-01T05:00:00Z"},
          {"window": "weekly", "remainingFraction": null, "resetTime": "2025-03-08T00:00:00Z"}]},
        {"displayName": true, "buckets": [
          {"window": "5h", "resetTime": "junk"},
          {"window": "daily", "remainingFraction": 1},
          {"remainingFraction": 1.2, "bucketId": ""}]},
        "not an object"]}})"),
            answer_parse(R"({"plan": "Pro Plan", "windows": [
      {"id": "a:Gemini Pro:5h", "kind": "s", "leftPct": 99, "resetsAt": 1740805200000,
       "group": "Gemini Pro", "mins": 300, "groupId": "a:Gemini Pro"},
      {"id": "a:gp-week", "kind": "w", "leftPct": 25, "resetsAt": 1741392000000,
       "group": "Gemini Pro", "mins": 10080, "groupId": "a:Gemini Pro"},
      {"id": "a:\u2014:w", "kind": "w", "leftPct": 50, "group": "\u2014", "mins": 10080,
       "groupId": "a:\u2014"},
      {"id": "a:2.5:5h", "kind": "s", "leftPct": 0, "resetsAt": 1740805200000, "group": "2.5",
       "mins": 300, "groupId": "a:2.5"},
      {"id": "a:true:w", "kind": "w", "leftPct": 100, "group": "true", "mins": 10080,
       "groupId": "a:true"}]})"));
}

TEST(AntigravityReading, DisplayNamesAndPlan) {
  struct Case {
    const char* name;
    const char* group_id;
  };
  const Case cases[] = {
      {R"("Flash")", "a:Flash"}, {R"("")", "a:\u2014"}, {"0", "a:\u2014"},   {"-0.0", "a:\u2014"},
      {"false", "a:\u2014"},     {"null", "a:\u2014"},  {"[1]", "a:\u2014"}, {"{}", "a:\u2014"},
      {"300", "a:300"},          {"-1.25", "a:-1.25"},
  };
  for (const auto& c : cases) {
    const json reading = antigravity_reading_of(
        std::string(R"({"quotaSummary":{"groups":[{"displayName":)") + c.name +
        R"(,"buckets":[{"window":"weekly","remainingFraction":1}]}]}})");
    EXPECT_EQ(reading.at("windows").at(0).at("groupId"), c.group_id) << c.name;
  }
  EXPECT_EQ(antigravity_reading_of(R"({"userStatus":{"userTier":{"name":" Ultra "},)"
                                   R"("planStatus":{"planInfo":{"planName":"Pro"}}}})"),
            answer_parse(R"({"plan": "Ultra"})"));
}

}  // namespace
}  // namespace tally
