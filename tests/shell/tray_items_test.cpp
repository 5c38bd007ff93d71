/*
 * Tests the TrayItem reader, writer and equality. tray_items_parse takes an already parsed JSON
 * value and returns either the items or an error message ending in the failing path; on any error
 * the items are empty. Each item can be an object with named keys, where unknown keys are ignored,
 * or an array holding the fields in a fixed order, at most twelve of them. tray_items_to_json
 * writes a fixed key order and the shortest 32-bit float form, with non-finite floats written as
 * null. The round-trip test checks that this output reads back to equal items.
 */
#include "shell/tray_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tally {
namespace {

// If the text does not parse, a null value is passed instead, so the failure is reported by the
// expectations and the items come back empty.
std::vector<TrayItem> parse_ok(const char* text) {
  auto value = json_parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto parsed = tray_items_parse(value.value_or(json()));
  EXPECT_TRUE(parsed.ok()) << text << ": " << parsed.error;
  return parsed.items;
}

TEST(TrayItemsParse, ReadsObjectsAndIgnoresUnknownKeys) {
  // "left", "key" and the gauge's "extra" are unknown keys and are ignored; 255 is the largest
  // accepted level.
  auto items = parse_ok(R"([{
      "title": "Claude 42%", "level": 42, "pace": 0.1, "tip": "Claude\n5h 42% left",
      "lead": "left:", "used": true, "grey": false, "left": 42, "key": "c",
      "gauges": [{"letter": "S", "level": 42, "pace": -0.5, "mark": 12.5, "text": "42%",
                  "reset": "17:00", "extra": 1},
                 {"letter": "W", "level": 255, "pace": null, "mark": null}],
      "name": "Claude", "tail": "left", "id": "g:claude", "start": {"target": "claudeCode"}},
    {"title": "x", "level": null, "pace": null, "tip": null, "start": null}])");
  ASSERT_EQ(items.size(), 2u);
  const TrayItem& a = items[0];
  EXPECT_EQ(a.title, "Claude 42%");
  EXPECT_EQ(a.level, std::optional<uint8_t>(42));
  EXPECT_EQ(a.pace, std::optional<float>(0.1f));
  EXPECT_EQ(a.tip, "Claude\n5h 42% left");
  EXPECT_EQ(a.lead, "left:");
  EXPECT_TRUE(a.used);
  EXPECT_FALSE(a.grey);
  ASSERT_EQ(a.gauges.size(), 2u);
  EXPECT_EQ(a.gauges[0].letter, "S");
  EXPECT_EQ(a.gauges[0].level, 42);
  EXPECT_EQ(a.gauges[0].pace, std::optional<float>(-0.5f));
  EXPECT_EQ(a.gauges[0].mark, std::optional<float>(12.5f));
  EXPECT_EQ(a.gauges[0].text, "42%");
  EXPECT_EQ(a.gauges[0].reset, "17:00");
  EXPECT_EQ(a.gauges[1].level, 255);
  EXPECT_FALSE(a.gauges[1].pace.has_value());
  EXPECT_FALSE(a.gauges[1].text.has_value());
  EXPECT_EQ(a.name, "Claude");
  EXPECT_EQ(a.tail, "left");
  EXPECT_EQ(a.id, "g:claude");
  EXPECT_EQ(a.start, json({{"target", "claudeCode"}}));

  const TrayItem& b = items[1];
  EXPECT_EQ(b.title, "x");
  // In the second item an explicit null leaves each optional field empty, including start, and
  // used and grey default to false.
  EXPECT_FALSE(b.level || b.pace || b.tip || b.lead || b.name || b.tail || b.id || b.start);
  EXPECT_FALSE(b.used);
  EXPECT_FALSE(b.grey);
  EXPECT_TRUE(b.gauges.empty());
}

TEST(TrayItemsParse, ReadsArraysInFieldOrder) {
  // Array order: title, level, pace, tip, lead, used, grey, gauges, name, tail, id, start. Gauge
  // arrays hold letter, level, pace and mark, and a short array leaves the later fields at their
  // defaults.
  auto items = parse_ok(R"([
      ["t", 7, 0.5, "tip", null, false, true, [["W", 9, null, 50], ["S", 1]], "n", "tl", "i", [1]],
      ["only title"]])");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "t");
  EXPECT_EQ(items[0].level, std::optional<uint8_t>(7));
  EXPECT_EQ(items[0].pace, std::optional<float>(0.5f));
  EXPECT_EQ(items[0].tip, "tip");
  EXPECT_FALSE(items[0].lead.has_value());
  EXPECT_FALSE(items[0].used);
  EXPECT_TRUE(items[0].grey);
  ASSERT_EQ(items[0].gauges.size(), 2u);
  EXPECT_EQ(items[0].gauges[0].letter, "W");
  EXPECT_EQ(items[0].gauges[0].mark, std::optional<float>(50.0f));
  EXPECT_EQ(items[0].gauges[1].level, 1);
  EXPECT_EQ(items[0].name, "n");
  EXPECT_EQ(items[0].tail, "tl");
  EXPECT_EQ(items[0].id, "i");
  // start keeps whatever JSON value it was given, here an array.
  EXPECT_EQ(items[0].start, json::array({1}));
  EXPECT_EQ(items[1].title, "only title");
  EXPECT_TRUE(items[1].gauges.empty());
}

TEST(TrayItemsParse, FloatsTakeTheNearest32BitValue) {
  // Doubles are rounded to float: 1e39 is past the float maximum and becomes +infinity, -1e300
  // becomes -infinity, and 3.4028235e38 rounds to the float maximum.
  auto items = parse_ok(R"([{"title": "a", "pace": 1e39, "gauges": [
      {"letter": "W", "level": 0, "pace": -1e300, "mark": 3.4028235e38}]}])");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].pace, std::numeric_limits<float>::infinity());
  EXPECT_EQ(items[0].gauges[0].pace, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(items[0].gauges[0].mark, std::numeric_limits<float>::max());
}

TEST(TrayItemsParse, AnyErrorRejectsTheWholeList) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Several rules show here: a null title counts as missing, level takes integers only (so 100.0
  // is refused), and 256 and -1 fall outside the u8 range. used, grey and a gauge's level refuse
  // null, and an item array may not have thirteen elements.
  const Case cases[] = {
      {R"({"title": "x"})", "invalid type: map, expected a sequence at items"},
      {"null", "invalid type: null, expected a sequence at items"},
      {R"([{"title": "ok"}, "x"])",
       "invalid type: string \"x\", expected struct TrayItem at items[1]"},
      {R"([{"level": 5}])", "missing field `title` at items[0]"},
      {R"([{"title": null}])", "missing field `title` at items[0]"},
      {R"([[]])", "missing field `title` at items[0]"},
      {R"([{"title": 5}])", "invalid type: integer `5`, expected a string at items[0].title"},
      {R"([{"title": "x", "level": 42.5}])",
       "invalid type: floating point `42.5`, expected u8 at items[0].level"},
      {R"([{"title": "x", "level": 100.0}])",
       "invalid type: floating point `100.0`, expected u8 at items[0].level"},
      {R"([{"title": "x", "level": 256}])",
       "invalid value: integer `256`, expected u8 at items[0].level"},
      {R"([{"title": "x", "level": -1}])",
       "invalid value: integer `-1`, expected u8 at items[0].level"},
      {R"([{"title": "x", "level": "5"}])",
       "invalid type: string \"5\", expected u8 at items[0].level"},
      {R"([{"title": "x", "pace": "0.5"}])",
       "invalid type: string \"0.5\", expected f32 at items[0].pace"},
      {R"([{"title": "x", "tip": 1}])",
       "invalid type: integer `1`, expected a string at items[0].tip"},
      {R"([{"title": "x", "used": null}])",
       "invalid type: null, expected a boolean at items[0].used"},
      {R"([{"title": "x", "grey": null}])",
       "invalid type: null, expected a boolean at items[0].grey"},
      {R"([{"title": "x", "grey": 1}])",
       "invalid type: integer `1`, expected a boolean at items[0].grey"},
      {R"([{"title": "x", "gauges": null}])",
       "invalid type: null, expected a sequence at items[0].gauges"},
      {R"([{"title": "x", "gauges": {}}])",
       "invalid type: map, expected a sequence at items[0].gauges"},
      {R"([{"title": "x", "gauges": [{"level": 5}]}])",
       "missing field `letter` at items[0].gauges[0]"},
      {R"([{"title": "x", "gauges": [{"letter": "W"}]}])",
       "missing field `level` at items[0].gauges[0]"},
      {R"([{"title": "x", "gauges": [{"letter": "W", "level": null}]}])",
       "invalid type: null, expected u8 at items[0].gauges[0].level"},
      {R"([{"title": "x", "gauges": [{"letter": "W", "level": 1}, {"letter": "S", "level": 42.5}]}])",
       "invalid type: floating point `42.5`, expected u8 at items[0].gauges[1].level"},
      {R"([{"title": "x", "gauges": [{"letter": "W", "level": 1, "mark": true}]}])",
       "invalid type: boolean `true`, expected f32 at items[0].gauges[0].mark"},
      {R"([{"title": "x", "gauges": [7]}])",
       "invalid type: integer `7`, expected struct Gauge at items[0].gauges[0]"},
      {R"([["t", null, null, null, null, false, false, [], null, null, null, null, 1]])",
       "invalid length 13, expected struct TrayItem with at most 12 elements at items[0]"},
  };
  for (const auto& c : cases) {
    auto value = json_parse(c.json);
    ASSERT_TRUE(value.has_value()) << c.json;
    auto parsed = tray_items_parse(*value);
    EXPECT_EQ(parsed.error, c.error) << c.json;
    // A failed parse never returns a partial list.
    EXPECT_TRUE(parsed.items.empty()) << c.json;
  }
}

TEST(TrayItemsJson, WritesTheFixedKeyOrder) {
  // title through gauges are always written. name, tail, id and start appear only when present, as
  // do a gauge's text and reset.
  EXPECT_EQ(tray_items_to_json(parse_ok(R"([{"title": "x"}])")),
            R"([{"title":"x","level":null,"pace":null,"tip":null,"lead":null,"used":false,)"
            R"("grey":false,"gauges":[]}])");
  EXPECT_EQ(tray_items_to_json({}), "[]");

  auto items = parse_ok(R"([{"start": {"b": [1, 2.5], "a": "s"}, "id": "g:c", "tail": "left",
      "name": "C", "gauges": [{"reset": "17:00", "letter": "W", "level": 3, "mark": 1e-7},
                              {"text": "9%", "letter": "S", "level": 9, "pace": 1e39}],
      "grey": true, "used": true, "lead": "\"L\"", "tip": "t", "pace": 0.1, "level": 42,
      "title": "T"}])");
  // The output follows the fixed order whatever order the input used. start's keys come out
  // sorted, the quote in lead is escaped, mark 1e-7 keeps its short form, and pace 1e39 became
  // infinity and is written as null.
  EXPECT_EQ(tray_items_to_json(items),
            R"([{"title":"T","level":42,"pace":0.1,"tip":"t","lead":"\"L\"","used":true,)"
            R"("grey":true,"gauges":[{"letter":"W","level":3,"pace":null,"mark":1e-7,)"
            R"("reset":"17:00"},{"letter":"S","level":9,"pace":null,"mark":null,"text":"9%"}],)"
            R"("name":"C","tail":"left","id":"g:c","start":{"a":"s","b":[1,2.5]}}])");
}

TEST(TrayItemsJson, FloatsInShortest32BitForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each value is written in the shortest form that reads back to the same float: 0.3333333333
  // becomes 0.33333334, and -1e39 overflows to -infinity and is written as null.
  const Case cases[] = {{"0.1", "0.1"},
                        {"1", "1"},
                        {"-0.25", "-0.25"},
                        {"1e38", "1e38"},
                        {"3.4028235e38", "3.4028235e38"},
                        {"0.3333333333", "0.33333334"},
                        {"-1e39", "null"}};
  for (const auto& c : cases) {
    auto items = parse_ok((std::string(R"([{"title":"x","pace":)") + c.in + "}]").c_str());
    const std::string text = tray_items_to_json(items);
    // The trailing comma makes the match cover the whole number, since tip always follows pace.
    const std::string want = std::string(R"("pace":)") + c.out + ",";
    EXPECT_NE(text.find(want), std::string::npos) << c.in << " -> " << text;
  }
}

TEST(TrayItemsJson, RoundTripsThroughTheReader) {
  const char* text = R"([
      {"title": "a", "level": 0, "pace": 0.7, "tip": "t", "used": true,
       "gauges": [{"letter": "W", "level": 100, "pace": -0.3, "mark": 99.9, "text": "x"}],
       "start": {"k": [true, null]}},
      {"title": "b", "grey": true, "name": "n", "id": "i"}])";
  auto items = parse_ok(text);
  auto again = parse_ok(tray_items_to_json(items).c_str());
  // Reading the writer's output must give equal items and the identical text again.
  EXPECT_TRUE(tray_items_equal(items, again));
  EXPECT_EQ(tray_items_to_json(again), tray_items_to_json(items));
}

TEST(TrayItemsEqual, EveryFieldCounts) {
  const auto base = parse_ok(R"([{"title": "a", "level": 5, "pace": 0.5, "tip": "t", "lead": "l",
      "gauges": [{"letter": "W", "level": 5, "pace": 0.1, "mark": 5, "text": "x", "reset": "r"}],
      "name": "n", "tail": "tl", "id": "i", "start": {"a": 1}}])");
  EXPECT_TRUE(tray_items_equal(base, base));

  using Change = std::function<void(TrayItem&)>;
  // Each change alters a single field of a copy. "start gone" checks that an absent start differs
  // from a present one.
  const std::pair<const char*, Change> changes[] = {
      {"title", [](TrayItem& i) { i.title = "b"; }},
      {"level", [](TrayItem& i) { i.level.reset(); }},
      {"pace", [](TrayItem& i) { i.pace = 0.25f; }},
      {"tip", [](TrayItem& i) { i.tip.reset(); }},
      {"lead", [](TrayItem& i) { i.lead = "L"; }},
      {"used", [](TrayItem& i) { i.used = true; }},
      {"grey", [](TrayItem& i) { i.grey = true; }},
      {"gauge count", [](TrayItem& i) { i.gauges.push_back(i.gauges[0]); }},
      {"gauge letter", [](TrayItem& i) { i.gauges[0].letter = "S"; }},
      {"gauge level", [](TrayItem& i) { i.gauges[0].level = 6; }},
      {"gauge pace", [](TrayItem& i) { i.gauges[0].pace.reset(); }},
      {"gauge mark", [](TrayItem& i) { i.gauges[0].mark = 6; }},
      {"gauge text", [](TrayItem& i) { i.gauges[0].text = "y"; }},
      {"gauge reset", [](TrayItem& i) { i.gauges[0].reset.reset(); }},
      {"name", [](TrayItem& i) { i.name = "m"; }},
      {"tail", [](TrayItem& i) { i.tail.reset(); }},
      {"id", [](TrayItem& i) { i.id = "j"; }},
      {"start value",
       [](TrayItem& i) {
         i.start = json{{"a", 2}};
       }},
      {"start gone", [](TrayItem& i) { i.start.reset(); }},
  };
  for (const auto& [what, change] : changes) {
    auto other = base;
    change(other[0]);
    // Both argument orders are checked, so a check made on only one side would be caught.
    EXPECT_FALSE(tray_items_equal(base, other)) << what;
    EXPECT_FALSE(tray_items_equal(other, base)) << what;
  }
  // Lists of different lengths differ, and two empty lists are equal.
  EXPECT_FALSE(tray_items_equal(base, {}));
  EXPECT_TRUE(tray_items_equal({}, {}));
}

}  // namespace
}  // namespace tally
