/*
 * Tests the strip commands through the command dispatcher, against a fake shell that records
 * emitted events and window calls. SetUp installs the shared fake shell, resets strip state and
 * installs the commands. Each test then drives commands with call() and checks both the answer and
 * what the fake recorded. The emitted helper picks out one event's payloads and requires them to
 * be broadcast with an empty label. The on-top test swaps in a fresh fake shell for each case,
 * then restores the shared one and the flag at its end.
 */
#include "shell/strip_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "shell/commands_test_support.h"
#include "shell/flags.h"
#include "support/fake_shell.h"

namespace tally {
namespace {

using test::call;

class StripCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown undoes these steps in reverse, resetting strip state while the fake shell is still
    // set.
    platform::shell_set(fake);
    strip_state_reset();
    strip_commands_install();
  }
  void TearDown() override {
    strip_state_reset();
    platform::shell_set(nullptr);
  }

  // The payloads of one event, in order.
  std::vector<std::string> emitted(const std::string& event) {
    // The fake's mutex guards its emitted list, so payloads are copied out under the lock and the
    // returned vector can be used after it is released.
    std::lock_guard lock(fake->mutex);
    std::vector<std::string> out;
    for (const auto& e : fake->emitted) {
      if (e.event == event) {
        // An empty label means the event is broadcast to every page; a labelled emit fails the
        // test, but its payload is still returned.
        EXPECT_EQ(e.label, "") << "events go to every page";
        out.push_back(e.payload);
      }
    }
    return out;
  }

  std::shared_ptr<test::FakeShell> fake = std::make_shared<test::FakeShell>();
};

TEST_F(StripCommandsTest, ItemsAreEmittedOnlyWhenTheListChanged) {
  auto stored = call("strip_items");
  ASSERT_TRUE(stored.ok);
  EXPECT_EQ(stored.text, "[]");

  // The first item carries an id and an extra "left" key; the second has one gauge and no level.
  json items = json::array({{{"title", "Claude 42%"}, {"level", 42}, {"id", "g:c"}, {"left", 42}},
                            {{"title", "Codex"}, {"gauges", {{{"letter", "W"}, {"level", 5}}}}}});
  ASSERT_TRUE(call("set_strip_items", {{"items", items}}).ok);
  // Sending the identical list a second time must not emit again.
  ASSERT_TRUE(call("set_strip_items", {{"items", items}}).ok);
  auto sent = emitted("strip-items");
  ASSERT_EQ(sent.size(), 1u);
  // The payload is the normalised list: every field in fixed order with null or false defaults,
  // each gauge filled out, the unknown "left" key dropped, and "id" written only for the item that
  // had one.
  EXPECT_EQ(sent[0],
            R"([{"title":"Claude 42%","level":42,"pace":null,"tip":null,"lead":null,"used":false,)"
            R"("grey":false,"gauges":[],"id":"g:c"},{"title":"Codex","level":null,"pace":null,)"
            R"("tip":null,"lead":null,"used":false,"grey":false,"gauges":[{"letter":"W",)"
            R"("level":5,"pace":null,"mark":null}]}])");
  // The stored list is read back as the same normalised text that was emitted.
  EXPECT_EQ(call("strip_items").text, sent[0]);

  // A change in the start state alone is a change.
  items[0]["start"] = {{"target", "claudeCode"}};
  ASSERT_TRUE(call("set_strip_items", {{"items", items}}).ok);
  sent = emitted("strip-items");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[1].find(R"("start":{"target":"claudeCode"})"), std::string::npos);
  EXPECT_EQ(call("strip_items").text, sent[1]);

  // An empty list differs from the stored one, so it is emitted as "[]".
  ASSERT_TRUE(call("set_strip_items", {{"items", json::array()}}).ok);
  EXPECT_EQ(emitted("strip-items").back(), "[]");
}

TEST_F(StripCommandsTest, MalformedListIsRefusedAndNothingIsEmitted) {
  const json good = json::array({{{"title", "a"}}});
  ASSERT_TRUE(call("set_strip_items", {{"items", good}}).ok);
  const auto answer =
      call("set_strip_items", {{"items", json::array({{{"title", "a"}, {"gauges", nullptr}}})}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text,
            "invalid args `items` for command `set_strip_items`: invalid type: null, expected a "
            "sequence at items[0].gauges");
  // Only the emit from the good list remains, and the stored list is still that good list.
  EXPECT_EQ(emitted("strip-items").size(), 1u);
  EXPECT_NE(call("strip_items").text.find(R"("title":"a")"), std::string::npos);
}

TEST_F(StripCommandsTest, LayoutReachesThePages) {
  // The layout starts horizontal; each change emits its boolean as the payload, one event per
  // call.
  EXPECT_EQ(call("strip_layout_get").text, "false");
  ASSERT_TRUE(call("strip_layout", {{"vertical", true}}).ok);
  EXPECT_EQ(call("strip_layout_get").text, "true");
  ASSERT_TRUE(call("strip_layout", {{"vertical", false}}).ok);
  EXPECT_EQ(call("strip_layout_get").text, "false");
  EXPECT_EQ(emitted("strip-layout"), (std::vector<std::string>{"true", "false"}));
}

TEST_F(StripCommandsTest, OrderReachesThePagesWithTheModelDraggedNamed) {
  const json ids = {"g:x", "c:5h@claude-1", "g:c"};
  // The moved index is resolved to the id at that place in ids; a refused case must emit nothing.
  const struct {
    const char* args;
    const char* sent;  // the event's payload; null: refused, nothing sent
  } cases[] = {
      {R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":1})",
       R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":"c:5h@claude-1"})"},
      {R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":2})",
       R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":"g:c"})"},
      // A caller that names no model: the panel finds the move from the two orders.
      {R"({"ids":["g:x","c:5h@claude-1","g:c"]})",
       R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":null})"},
      {R"({"ids":["g:x"],"moved":null})", R"({"ids":["g:x"],"moved":null})"},
      {R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":3})", nullptr},
      {R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":-1})", nullptr},
      {R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":1.5})", nullptr},
      {R"({"ids":[],"moved":0})", nullptr},
      {R"({"ids":["g:x","c:5h@claude-1","g:c"],"moved":"g:c"})", nullptr},
      {R"({"ids":["a",1],"moved":0})", nullptr},
  };
  // The count before each call lets every case check for exactly one new emit, or none when
  // refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::size_t before = emitted("strip-order").size();
    const auto answer = call("strip_reorder", json::parse(c.args));
    const auto sent = emitted("strip-order");
    if (c.sent == nullptr) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(sent.size(), before);
      continue;
    }
    EXPECT_TRUE(answer.ok) << answer.text;
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), c.sent);
  }
  // The refusal text names the argument and the rule broken: 3 is past the last place of a
  // three-id list.
  EXPECT_EQ(call("strip_reorder", {{"ids", ids}, {"moved", 3}}).text,
            "invalid args `moved` for command `strip_reorder`: invalid value: integer `3`, "
            "expected a place in ids");
}

TEST_F(StripCommandsTest, OnTopSetsTheFlagAndEveryExistingWindowMeterFirst) {
  const struct {
    // Windows are created with the opposite on-top state. The expected calls show "strip" handled
    // before "popover" whatever the creation order, and "dock" left alone.
    std::vector<std::string> windows;  // built before the call, each on top
    bool on;
    std::vector<std::string> calls;  // the on-top calls the command makes
  } cases[] = {
      {{}, false, {}},
      {{"popover"}, false, {"not-on-top popover"}},
      {{"strip", "popover"}, false, {"not-on-top strip", "not-on-top popover"}},
      {{"popover", "strip"}, true, {"on-top strip", "on-top popover"}},
      {{"dock"}, false, {}},
  };
  for (const auto& c : cases) {
    // A fresh shell per case keeps windows and recorded calls from carrying over between cases.
    auto shell = std::make_shared<test::FakeShell>();
    platform::shell_set(shell);
    // The flag starts opposite to the requested value, so the test can see the command set it.
    on_top_flag = !c.on;
    for (const auto& label : c.windows) {
      platform::WindowSpec spec;
      spec.label = label;
      spec.always_on_top = !c.on;
      ASSERT_EQ(shell->window_create(spec, nullptr), "");
    }
    {
      std::lock_guard lock(shell->mutex);
      // Clearing the record leaves only the calls that set_on_top makes.
      shell->calls.clear();
    }
    const auto answer = call("set_on_top", {{"on", c.on}});
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(on_top_flag.load(), c.on);
    std::lock_guard lock(shell->mutex);
    std::vector<std::string> on_top_calls;
    // The match on "on-top" also catches the "not-on-top" lines.
    for (const auto& line : shell->calls) {
      if (line.find("on-top") != std::string::npos) on_top_calls.push_back(line);
    }
    EXPECT_EQ(on_top_calls, c.calls) << c.windows.size() << " windows, on " << c.on;
    for (const auto& [label, window] : shell->windows) {
      // A "dock" window keeps the state it was created with; every other window takes the new
      // state.
      EXPECT_EQ(window.on_top, label == "dock" ? !c.on : c.on) << label;
    }
  }
  // SetUp does not touch the flag, so the shared shell and the flag's value of true are put back
  // here for later tests.
  platform::shell_set(fake);
  on_top_flag = true;
}

}  // namespace
}  // namespace tally
