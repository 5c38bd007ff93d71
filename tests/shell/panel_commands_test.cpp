/*
 * Drives the panel's commands through the command layer against a fake shell that holds one hidden
 * 380x400 popover on a 2400x1350 display. Resizing bounds the popover's height, keeps it on its
 * display and, when an anchor next to the meter is set, places it again. Each move pushes
 * panel_move_quiet_until 800 ms ahead. Saved positions and the pinning flag decide whether an
 * anchored panel is moved at all.
 */
#include <gtest/gtest.h>

#include "shell/commands_test_support.h"
#include "shell/panel_test_support.h"
#include "shell/panel_window.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

using platform::Monitor;
using platform::Rect;

// TearDown detaches the shell and resets panel state, so anchors, quiet times and saved positions
// do not carry over between tests.
class PanelCommands : public test::PanelShellTest {
 protected:
  void SetUp() override {
    shell_setup();
    dir_create_all(data_dir());
    panel_commands_install();
    set_monitor(1.25, 1040);
    platform::WindowSpec spec;
    spec.label = "popover";
    spec.width = 380;
    spec.height = 400;
    spec.visible = false;
    fake_->window_create(spec, nullptr);
    take_calls();
  }
  void TearDown() override {
    fake_->drain();
    platform::shell_set(nullptr);
    panel_state_reset();
  }

  // Replaces the single known display; only the scale and the work height vary between tests.
  void set_monitor(double scale, double work_height) {
    Monitor m;
    m.bounds = {0, 0, 2400, 1350};
    m.work = {0, 0, 2400, work_height};
    m.scale = scale;
    std::lock_guard lock(fake_->mutex);
    fake_->monitor_list = std::vector<Monitor>{m};
  }
  template <typename F>
  void with_panel(F fn) {
    std::lock_guard lock(fake_->mutex);
    fn(fake_->windows.at("popover"));
  }
  void resize(const json& height) {
    auto answer = test::call("resize_popover", {{"height", height}});
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
  }
  // std::to_string prints six decimals, matching the fake's size records; the width stays 380 for
  // every resize.
  static std::string size_call(double h) {
    return "size popover " + std::to_string(380.0) + "x" + std::to_string(h);
  }
};

TEST_F(PanelCommands, ResizeHoldsTheHeightBetween120AndTheWorkArea) {
  struct Case {
    json height;
    std::optional<double> scale;  // none: no monitor known
    double want;
  } cases[] = {
      {50, 1.25, 120},      {5000, 1.25, 820},  // 1040 / 1.25 - 12
      {400, 1.25, 400},                         // an integer is a number
      {400.5, 1.25, 400.5}, {5000, std::nullopt, 900},
  };
  // Heights under 120 rise to 120. With a display the cap is its work height in logical pixels
  // less 12, so 1040 / 1.25 - 12 = 820; with no display it is 900. Integer and fractional JSON
  // numbers are both taken, and 400.5 is kept as it is.
  for (const auto& c : cases) {
    if (c.scale) {
      set_monitor(*c.scale, 1040);
    } else {
      std::lock_guard lock(fake_->mutex);
      fake_->monitor_list.reset();
    }
    resize(c.height);
    EXPECT_EQ(take_calls(), std::vector<std::string>{size_call(c.want)}) << c.height;
    EXPECT_EQ(panel_move_quiet_until, 0);  // nothing was moved
  }
}

TEST_F(PanelCommands, ResizeKeepsThePanelOnItsDisplayAndQuietensTheMove) {
  // At y 700 a 500-physical-pixel panel would end at 1200, past the 1040 work area, so it is
  // pulled up with a margin of 6 × 1.25 = 7.5.
  with_panel([](auto& w) { w.outer = {0, 700}; });
  resize(400);
  // 400 logical pixels are 500 physical at scale 1.25: 1040 - 7.5 - 500 = 532.5.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{size_call(400), "position popover 0,533"}));
  EXPECT_EQ(panel_move_quiet_until, clock_->wall_ms() + 800);
}

TEST_F(PanelCommands, ResizeNextToTheMeterPlacesThePanelAgain) {
  set_monitor(1.0, 1040);
  struct Case {
    const char* what;
    PanelAnchor anchor;
    json height;
    double scale;
    std::vector<std::string> want;
  } cases[] = {
      {"no room on either side: above, shortened",
       {100, 300, 36, WorkArea{0, 0, 1920, 536}},
       400,
       1.0,
       {size_call(284), "position popover 100,8"}},
      {"logical placement on a scale-2 panel",
       {100, 300, 36, WorkArea{0, 0, 1920, 536}},
       400,
       2.0,
       {size_call(284), "position popover 200,16"}},
      {"work area caps the height first",
       {100, 0, 36, WorkArea{0, 0, 1920, 300}},
       5000,
       1.0,
       {size_call(248), "position popover 100,44"}},
      {"no work area: the monitor's cap, halves rounded",
       {100, 200, 36, std::nullopt},
       400.5,
       1.0,
       {size_call(401), "position popover 100,244"}},
  };
  // A 300-high work area from y 0 caps 5000 at 248 and places the panel below the meter at 0 + 36
  // + 8 = 44, ending 8 short of 300. On a scale-2 panel the logical 100,8 becomes 200,16, while
  // the size call stays logical.
  for (const auto& c : cases) {
    *panel_anchor_lock() = c.anchor;
    with_panel([&](auto& w) { w.scale = c.scale; });
    panel_move_quiet_until = 0;
    resize(c.height);
    EXPECT_EQ(take_calls(), c.want) << c.what;
    EXPECT_EQ(panel_move_quiet_until, clock_->wall_ms() + 800) << c.what;
  }
}

// A saved position outranks the anchor: the height changes, but no position call follows.
TEST_F(PanelCommands, ASavedPositionKeepsAnAnchoredPanelWhereItIs) {
  set_monitor(1.0, 1040);
  ASSERT_EQ(file_write_atomic(position_file(), "{\"x\":10,\"y\":10}"), "");
  positions_load();
  *panel_anchor_lock() = PanelAnchor{100, 300, 36, WorkArea{0, 0, 1920, 536}};
  resize(400);
  EXPECT_EQ(take_calls(), std::vector<std::string>{size_call(400)});
}

// With the popover destroyed, both commands still answer null and record no calls.
TEST_F(PanelCommands, WithoutAPanelResizeAndCloseDoNothing) {
  fake_->window_destroy("popover");
  take_calls();
  resize(400);
  EXPECT_EQ(test::call("close_panel").text, "null");
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(PanelCommands, CloseHidesWithoutCountingAsAFocusLossHide) {
  with_panel([](auto& w) { w.visible = true; });
  panel_last_hide_at = 5;
  EXPECT_EQ(test::call("close_panel").text, "null");
  EXPECT_EQ(take_calls(), std::vector<std::string>{"hide popover"});
  EXPECT_EQ(panel_last_hide_at, 5);
}

// Pinning clears the anchor and the quiet time, and writes no file until the next move. Unpinning
// drops the saved position from memory at once, removes the file through the queue, and still
// succeeds when there is no file.
TEST_F(PanelCommands, PinningFollowsTheFlagAndUnpinningForgetsThePosition) {
  EXPECT_EQ(test::call("is_pinned").text, "false");
  panel_move_quiet_until = 999;
  *panel_anchor_lock() = PanelAnchor{1, 2, 3, std::nullopt};
  EXPECT_EQ(test::call("set_pinned", {{"on", true}}).text, "null");
  EXPECT_EQ(test::call("is_pinned").text, "true");
  EXPECT_EQ(panel_move_quiet_until, 0);
  EXPECT_FALSE(panel_anchor_lock()->has_value());
  EXPECT_FALSE(file_read(position_file()));  // the next move writes it

  ASSERT_EQ(file_write_atomic(position_file(), "{\"x\":1,\"y\":2}"), "");
  positions_load();
  EXPECT_EQ(test::call("set_pinned", {{"on", false}}).text, "null");
  EXPECT_EQ(test::call("is_pinned").text, "false");
  EXPECT_FALSE(panel_position_read());
  // The removal is queued, so the test waits before checking the disk.
  ASSERT_TRUE(test::file_queue_settled("panel-position.json"));
  EXPECT_FALSE(std::filesystem::exists(position_file()));
  EXPECT_EQ(test::call("set_pinned", {{"on", false}}).text, "null");  // no file: fine
}

}  // namespace
}  // namespace tally
