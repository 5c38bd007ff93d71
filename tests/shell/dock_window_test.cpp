/*
 * Tests the dock window: a 1×1 transparent taskbar window, parked off-screen and minimised, whose
 * only job is its taskbar button. When the user restores it, the panel opens. The fixture replaces
 * the panel timers with a recorder, so delayed jobs wait in `later_` until a test runs them
 * itself, usually after moving the fake clock. Each step reads the fake shell's call log through
 * `take_calls`, in the order the calls were made. Tests that loop over cases undo the dock and
 * panel state at the end of each round.
 */
#include "shell/dock_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/refresh.h"
#include "core/slots.h"
#include "shell/commands_test_support.h"
#include "shell/flags.h"
#include "shell/panel_test_support.h"
#include "shell/panel_window.h"
#include "support/eventually.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using platform::WindowEvent;
using platform::WindowEventKind;

class DockWindow : public test::PanelShellTest {
 protected:
  void SetUp() override {
    shell_setup();
    shared_state_reset();
    test::readings_fresh(*clock_);
    refresh_flags().running = true;  // spawned passes only ask for one more
    on_top_flag = true;
    dock_flag = true;
    PanelTimers t;
    // Nothing is scheduled here: each job is stored with its delay in milliseconds. A test can
    // check that delay, for example 1600, and then run the job on the main thread when it chooses.
    t.post_later = [this](std::chrono::milliseconds d, std::function<void()> job) {
      std::lock_guard lock(later_mutex_);
      later_.emplace_back(d.count(), std::move(job));
    };
    panel_timers_set(std::move(t));
  }
  void TearDown() override { shell_teardown(); }

  // Dock changes and the recorded jobs both go through `platform::run_on_main`, so they run where
  // the shell's own events would run them.
  void on_main(std::function<void()> fn) { platform::run_on_main(std::move(fn)); }
  void dock_set(bool on) {
    on_main([on] { dock_window_set(on); });
  }
  template <typename F>
  void with_window(const std::string& label, F fn) {
    // Holds the fake shell's mutex while `fn` changes the window, so no event or shell call sees
    // the change half done.
    std::lock_guard lock(fake_->mutex);
    fn(fake_->windows.at(label));
  }
  // Returns a copy taken under the lock. Later checks read this snapshot, not the live window.
  test::FakeShell::Window window(const std::string& label) {
    std::lock_guard lock(fake_->mutex);
    return fake_->windows.at(label);
  }
  void make_window(const std::string& label, bool visible) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.visible = visible;
    // Only the popover gets `panel_window_event` as its handler. Focus events on the strip or dock
    // reach no panel code through this window.
    fake_->window_create(spec, label == "popover" ? panel_window_event : nullptr);
  }
  std::vector<std::pair<int64_t, std::function<void()>>> later() {
    std::lock_guard lock(later_mutex_);
    return later_;
  }
  // Un-minimising the window fires nothing by itself. Clearing the call log first means the next
  // `take_calls` holds only what the `focus_gained` reaction did.
  void restore_through_the_taskbar() {
    with_window("dock", [](auto& w) { w.minimized = false; });
    take_calls();
    fake_->fire("dock", WindowEvent{WindowEventKind::focus_gained});
  }

  std::mutex later_mutex_;
  std::vector<std::pair<int64_t, std::function<void()>>> later_;
};

TEST_F(DockWindow, OnBuildsAOnePixelTaskbarWindowParkedAndMinimised) {
  dock_set(true);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"create dock", "position dock -32000,-32000",
                                                    "show dock", "minimize dock"}));
  const auto w = window("dock");
  EXPECT_EQ(w.spec.title, "Tallymere");
  EXPECT_EQ(w.spec.page, "");
  EXPECT_EQ(w.spec.width, 1);
  EXPECT_EQ(w.spec.height, 1);
  EXPECT_FALSE(w.spec.resizable);
  EXPECT_FALSE(w.spec.maximizable);
  EXPECT_FALSE(w.spec.visible);
  EXPECT_TRUE(w.spec.transparent);
  EXPECT_FALSE(w.spec.decorations);
  EXPECT_FALSE(w.spec.focused);
  EXPECT_FALSE(w.spec.skip_taskbar);  // its button is the point
  EXPECT_FALSE(w.spec.shadow);
  EXPECT_TRUE(w.minimized);
  EXPECT_TRUE(dock_ready_flag);
  // The hide guard ends 1500 ms after the build, so a focus loss caused by the dock's own show and
  // minimise does not hide the panel.
  EXPECT_EQ(panel_hide_guard_until, clock_->wall_ms() + 1500);
  EXPECT_TRUE(later().empty());  // no panel was open
}

TEST_F(DockWindow, SetDockOnTwiceBuildsOnceAndOffWithoutADockDoesNothing) {
  panel_commands_install();
  for (bool on : {true, true}) {
    auto answer = test::call("set_dock", {{"on", on}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "null");
  }
  auto c = take_calls();
  EXPECT_EQ(std::count(c.begin(), c.end(), "create dock"), 1);
  EXPECT_TRUE(dock_flag);

  for (bool on : {false, false}) EXPECT_EQ(test::call("set_dock", {{"on", on}}).text, "null");
  EXPECT_EQ(take_calls(), std::vector<std::string>{"destroy dock"});
  EXPECT_FALSE(fake_->window_exists("dock"));
  EXPECT_FALSE(dock_ready_flag);
  EXPECT_FALSE(dock_flag);
}

TEST_F(DockWindow, AFailedBuildStopsSilently) {
  {
    std::lock_guard lock(fake_->mutex);
    fake_->window_create_failures = 1;
  }
  dock_set(true);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"create dock"});
  EXPECT_FALSE(dock_ready_flag);
  // A failed create sets no guard and no ready flag, so later focus events on the dock are
  // ignored.
  EXPECT_EQ(panel_hide_guard_until, 0);
}

TEST_F(DockWindow, AnOpenPanelIsShownAgainAndCheckedLater) {
  struct Case {
    const char* what;
    bool pinned;
    bool focused;
    bool hidden_after;
  } cases[] = {
      {"unpinned, lost the focus: hidden", false, false, true},
      {"unpinned, focused: stays", false, true, false},
      {"pinned: stays", true, false, false},
  };
  for (const auto& c : cases) {
    make_window("popover", true);
    take_calls();
    dock_set(true);
    const auto c1 = take_calls();
    EXPECT_EQ(std::vector<std::string>(c1.end() - 2, c1.end()),
              (std::vector<std::string>{"show popover", "focus popover"}))
        << c.what;
    auto jobs = later();
    ASSERT_EQ(jobs.size(), 1u) << c.what;
    // The check is posted for 1600 ms, which is 100 ms after the 1500 ms guard ends.
    EXPECT_EQ(jobs[0].first, 1600);

    // The focus loss fell inside the guard and was ignored.
    fake_->fire("popover", WindowEvent{WindowEventKind::focus_lost});
    EXPECT_TRUE(window("popover").visible) << c.what;

    // Moves the clock past the guard. The job then judges the panel by its pin and its focus
    // alone.
    clock_->advance(1600ms);
    panel_pinned = c.pinned;
    with_window("popover", [&](auto& w) { w.focused = c.focused; });
    on_main(jobs[0].second);
    EXPECT_EQ(window("popover").visible, !c.hidden_after) << c.what;
    EXPECT_EQ(panel_last_hide_at, c.hidden_after ? clock_->wall_ms() : 0) << c.what;

    // Resets the dock, the popover, the panel state and the recorded jobs, so the next case builds
    // from nothing.
    dock_set(false);
    fake_->window_destroy("popover");
    panel_state_reset();
    std::lock_guard lock(later_mutex_);
    later_.clear();
  }
}

TEST_F(DockWindow, RestoringTheDockWindowParksItAndOpensThePanel) {
  make_window("popover", false);
  dock_set(true);
  restore_through_the_taskbar();
  const auto c = take_calls();
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 2),
            (std::vector<std::string>{"position dock -32000,-32000", "minimize dock"}));
  EXPECT_TRUE(window("dock").minimized);
  EXPECT_TRUE(window("popover").visible);
  EXPECT_TRUE(window("popover").focused);

  // Still minimised, or not ready: nothing.
  fake_->fire("dock", WindowEvent{WindowEventKind::focus_gained});
  dock_ready_flag = false;
  with_window("dock", [](auto& w) { w.minimized = false; });
  fake_->fire("dock", WindowEvent{WindowEventKind::focus_gained});
  dock_ready_flag = true;
  fake_->fire("dock", WindowEvent{WindowEventKind::focus_lost});
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(DockWindow, RestoringWithoutAPanelBuildsIt) {
  dock_set(true);
  restore_through_the_taskbar();
  // The panel is built asynchronously. Wait for `panel_creating` to clear, then drain the fake
  // shell's pending work before checking the window.
  EXPECT_TRUE(test::eventually([] { return !panel_creating; }));
  fake_->drain();
  ASSERT_TRUE(fake_->window_exists("popover"));
  EXPECT_TRUE(window("popover").visible);
}

TEST_F(DockWindow, TheMeterComesToTheFrontOnlyWhenNotOnTop) {
  struct Case {
    bool on_top;
    bool meter_visible;
    bool raised;
  } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
  make_window("popover", false);
  dock_set(true);
  for (const auto& c : cases) {
    on_top_flag = c.on_top;
    // The strip is rebuilt each round, so its visibility matches the case and not the round
    // before.
    if (fake_->window_exists("strip")) fake_->window_destroy("strip");
    make_window("strip", c.meter_visible);
    restore_through_the_taskbar();
    const auto calls = take_calls();
    const auto at = std::find(calls.begin(), calls.end(), "on-top strip");
    EXPECT_EQ(at != calls.end(), c.raised) << c.on_top << c.meter_visible;
    if (c.raised) {
      // The strip is raised by setting it on top and then, in the very next call, not on top. This
      // brings it to the front without leaving it pinned there.
      ASSERT_NE(at + 1, calls.end());
      EXPECT_EQ(*(at + 1), "not-on-top strip");
      EXPECT_FALSE(window("strip").on_top);
    } else {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "not-on-top strip"), 0);
    }
  }
}

}  // namespace
}  // namespace tally
