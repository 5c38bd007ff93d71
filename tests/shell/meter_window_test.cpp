/*
 * Drives the meter window (labelled strip) and the panel it opens through the command layer
 * against a fake shell, and asserts the exact sequence of create, position, size, show, hide and
 * focus calls that the shell records. The MeterWindow fixture installs the meter commands and
 * fakes one primary 1.25-scale display. It also swaps the panel timers for recorders, so delayed
 * room checks run only when a test asks and their wait schedule can be inspected. Saved places,
 * the failure marker and the poll log are written asynchronously, so tests wait on
 * file_queue_settled before reading them. MeterPanel adds a visible meter and a hidden popover to
 * test where the panel is placed next to the meter.
 */
#include "shell/meter_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "shell/commands_test_support.h"
#include "shell/flags.h"
#include "shell/panel_test_support.h"
#include "shell/panel_window.h"
#include "shell/tray_icons.h"
#include "support/eventually.h"
#include "util/files.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using platform::Monitor;
using platform::Rect;
using platform::WindowEvent;
using platform::WindowEventKind;

// Builds a primary display whose bounds default to 1920x1080, so most tests vary only the work
// area and the scale.
Monitor screen(double scale, Rect work, Rect bounds = {0, 0, 1920, 1080}) {
  Monitor m;
  m.bounds = bounds;
  m.work = work;
  m.scale = scale;
  m.primary = true;
  return m;
}

// Resets meter and tray state before and after every test, so that a window, flag or failure left
// by one test never reaches the next.
class MeterWindow : public test::PanelShellTest {
 protected:
  void SetUp() override {
    shell_setup();
    dir_create_all(data_dir());
    test::readings_fresh(*clock_);
    meter_state_reset();
    tray_state_reset();
    meter_commands_install();
    // The always-on-top flag is global; it is set to true here and again in TearDown because a
    // test that clears it would otherwise change the meter specs built by later tests.
    on_top_flag = true;
    monitors({screen(1.25, {0, 0, 1920, 1040})});
    // The waits run at once; the jobs they would post later are kept for the test to run.
    PanelTimers timers;
    // Records the requested wait and returns at once, so the room rechecks after a scale change
    // run without real delays and their schedule can be compared in sleeps_.
    timers.sleep = [this](std::chrono::milliseconds d) {
      std::lock_guard lock(timers_mutex_);
      sleeps_.push_back(d);
    };
    // Keeps each delayed job together with its delay instead of running it; run_later_jobs fires
    // them, and tests read later_.back().first to check the 300 ms delay.
    timers.post_later = [this](std::chrono::milliseconds d, std::function<void()> job) {
      std::lock_guard lock(timers_mutex_);
      later_.emplace_back(d, std::move(job));
    };
    panel_timers_set(std::move(timers));
  }
  void TearDown() override {
    tray_state_reset();
    meter_state_reset();
    shell_teardown();
    on_top_flag = true;
  }

  void monitors(std::vector<Monitor> list) { monitor_list_set(std::move(list)); }
  // Takes the fake's mutex because the shell side may read the monitor list from another thread;
  // nullopt stands for a shell that reports no display list at all.
  void monitor_list_set(std::optional<std::vector<Monitor>> list) {
    std::lock_guard lock(fake_->mutex);
    fake_->monitor_list = std::move(list);
  }
  // Runs fn on the fake's record of a window while the mutex is held; at() throws if no window
  // with that label exists, so call it only after the window has been created.
  template <typename F>
  void with_window(const std::string& label, F fn) {
    std::lock_guard lock(fake_->mutex);
    fn(fake_->windows.at(label));
  }
  // Creates a window directly in the fake without going through the meter commands, and asserts
  // that the fake returned empty error text.
  void window_put(const std::string& label, double w, double h, bool visible) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.width = w;
    spec.height = h;
    spec.visible = visible;
    ASSERT_EQ(fake_->window_create(spec, nullptr), "");
  }
  // Turns the meter on through the command layer; a successful strip_set answers with the JSON
  // text null.
  void meter_show() {
    auto answer = test::call("strip_set", {{"on", true}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
  }
  // Collects the payloads of one event name in the order they were emitted, for example the widths
  // sent as strip-room.
  std::vector<std::string> emitted(const std::string& event) {
    std::lock_guard lock(fake_->mutex);
    std::vector<std::string> out;
    for (const auto& e : fake_->emitted) {
      if (e.event == event) out.push_back(e.payload);
    }
    return out;
  }
  std::optional<std::string> meter_file() const {
    return file_read(data_dir() / "strip-position.json");
  }
  // Returns an empty string while the log does not exist yet, so a failure that was never logged
  // compares equal to "".
  std::string poll_log() const {
    return file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  }
  // The pending jobs are moved out under the lock before any of them runs. A job that posts
  // another delayed job therefore cannot deadlock on the non-recursive timers_mutex_, and the new
  // job waits for the next call instead of running in this pass.
  void run_later_jobs() {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> jobs;
    {
      std::lock_guard lock(timers_mutex_);
      jobs = std::exchange(later_, {});
    }
    for (auto& [d, job] : jobs) platform::run_on_main(job);
  }

  // Guards sleeps_ and later_, which the timer hooks fill from whatever thread the panel code
  // calls them on.
  std::mutex timers_mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later_;
};

// Turning the meter off when none exists creates nothing. Turning it on creates it once, and every
// later toggle only shows or hides that same window.
TEST_F(MeterWindow, ShowBuildsTheMeterOnceAtItsDefaultPlace) {
  auto off = test::call("strip_set", {{"on", false}});
  EXPECT_TRUE(off.ok);
  EXPECT_EQ(off.text, "null");
  EXPECT_TRUE(take_calls().empty()) << "no meter is built to be hidden";

  on_top_flag = false;
  // The expected x of 823 works out as (1920 - 220 × 1.25) / 2 = 822.5, rounded half away from
  // zero.
  meter_show();
  // Made hidden and shown once at its place, so that the window manager never places it.
  EXPECT_EQ(take_calls(),
            (std::vector<std::string>{"create strip", "position strip 823,930", "show strip"}));
  with_window("strip", [](const test::FakeShell::Window& w) {
    const auto& s = w.spec;
    EXPECT_EQ(s.page, "strip.html");
    EXPECT_EQ(s.title, "Limits meter");
    EXPECT_EQ(s.width, 220);
    EXPECT_EQ(s.height, 36);
    EXPECT_TRUE(s.transparent && s.all_workspaces && s.skip_taskbar && s.accept_first_mouse);
    EXPECT_FALSE(s.visible || s.resizable || s.decorations || s.shadow || s.focused ||
                 s.always_on_top);
  });

  // A second show finds the existing window and only shows it again.
  meter_show();
  EXPECT_EQ(take_calls(), std::vector<std::string>{"show strip"});
  ASSERT_TRUE(test::call("strip_set", {{"on", false}}).ok);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"hide strip"});
  EXPECT_TRUE(fake_->window_exists("strip")) << "hiding never closes the meter";
}

TEST_F(MeterWindow, SavedPlaceIsUsedWhileItIsOnADisplay) {
  const struct {
    const char* what;
    std::optional<std::string> saved;
    bool monitor_list;
    bool primary;
    std::vector<std::string> want;
  } cases[] = {
      {"30 left of the display", R"({"x":-30,"y":100})", true, true, {"position strip -30,100"}},
      {"fractions are taken", R"({"x":10.5,"y":99.4})", true, true, {"position strip 11,99"}},
      {"off every display", R"({"x":5000,"y":5000})", true, true, {"position strip 823,930"}},
      {"in the last 40 pixels", R"({"x":1880,"y":100})", true, true, {"position strip 823,930"}},
      {"not numbers", R"({"x":"5","y":1})", true, true, {"position strip 823,930"}},
      {"not JSON", "{x:1", true, true, {"position strip 823,930"}},
      {"no file", std::nullopt, true, true, {"position strip 823,930"}},
      {"no display list: any place",
       R"({"x":9000,"y":9000})",
       false,
       true,
       {"position strip 9000,9000"}},
      {"no primary display: where the shell put it", std::nullopt, true, false, {}},
  };
  // Each row has its own fresh fake shell and saved file. Fractions round half away from zero
  // (10.5 to 11, 99.4 to 99). Places off every display, or within the last 40 pixels of its width
  // such as 1880, fall back to 823,930, as do wrong-typed or unreadable files. With no display
  // list any place is kept. A non-primary display gets no position call at all.
  for (const auto& c : cases) {
    fake_ = std::make_shared<test::FakeShell>();
    platform::shell_set(fake_);
    auto m = screen(1.25, {0, 0, 1920, 1040});
    m.primary = c.primary;
    monitor_list_set(c.monitor_list ? std::optional(std::vector<Monitor>{m}) : std::nullopt);
    file_remove(data_dir() / "strip-position.json");
    if (c.saved) {
      ASSERT_EQ(file_write_atomic(data_dir() / "strip-position.json", *c.saved), "");
    }
    positions_load();
    meter_show();
    auto calls = take_calls();
    // Only the calls in the middle vary between rows: create and show must bracket them, and the
    // no-primary row expects nothing in between.
    ASSERT_GE(calls.size(), 2U);
    EXPECT_EQ(calls.front(), "create strip");
    EXPECT_EQ(calls.back(), "show strip");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end() - 1), c.want) << c.what;
  }
}

// Each moved event rewrites the saved place with the reported position, negative x included; other
// event kinds leave the file alone.
TEST_F(MeterWindow, EveryMoveIsSaved) {
  meter_show();
  fake_->fire("strip", WindowEvent{WindowEventKind::moved, 640, 900});
  ASSERT_TRUE(test::file_queue_settled("strip-position.json"));
  EXPECT_EQ(meter_file(), R"({"x":640,"y":900})");
  fake_->fire("strip", WindowEvent{WindowEventKind::moved, -12, 901});
  ASSERT_TRUE(test::file_queue_settled("strip-position.json"));
  EXPECT_EQ(meter_file(), R"({"x":-12,"y":901})");
  // focus_lost carries coordinates too, but they must not reach the file.
  fake_->fire("strip", WindowEvent{WindowEventKind::focus_lost, 1, 2});
  ASSERT_TRUE(test::file_queue_settled("strip-position.json"));
  EXPECT_EQ(meter_file(), R"({"x":-12,"y":901})");

  // The next start puts the meter back there.
  fake_ = std::make_shared<test::FakeShell>();
  // A new fake shell and reloaded positions stand for the next start. The meter reopens at -12,901
  // even though that is left of the display, because saves up to 40 pixels left of an edge are
  // accepted.
  platform::shell_set(fake_);
  positions_load();
  monitors({screen(1.25, {0, 0, 1920, 1040})});
  meter_show();
  EXPECT_EQ(take_calls(),
            (std::vector<std::string>{"create strip", "position strip -12,901", "show strip"}));
}

// Three create failures are queued: one while the tray is visible, then two while it is hidden.
TEST_F(MeterWindow, AMeterThatCannotBeShownBringsBackAHiddenTray) {
  ASSERT_EQ(fake_->tray_create("main", {}, "", nullptr), "");
  {
    std::lock_guard lock(fake_->mutex);
    fake_->window_create_failures = 3;
    fake_->next_window_error = "no display";
  }
  // The tray shown: it stays as it is and nothing is logged.
  auto answer = test::call("strip_set", {{"on", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "no display");
  EXPECT_EQ(poll_log(), "");
  // The tray hidden: it comes back at every failure, and the failure is logged once.
  for (int i = 0; i < 2; ++i) {
    // Each pass hides the tray first, so the failure has a hidden tray to bring back; the shell's
    // error text is returned unchanged as the answer.
    tray_visible(false);
    answer = test::call("strip_set", {{"on", true}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "no display");
    EXPECT_FALSE(tray_hidden());
    std::lock_guard lock(fake_->mutex);
    EXPECT_TRUE(fake_->trays.at("main").visible);
  }
  // The failure marker goes through the file queue, so the test waits for it to settle before
  // reading the log.
  ASSERT_TRUE(test::file_queue_settled("strip-failure-logged"));
  const std::string log = poll_log();
  const std::string line = "meter could not be shown, tray icons shown again: no display";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // find and rfind agree only when the line occurs exactly once, so a second logged failure fails
  // here.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";
}

// Meter and tray state are reset for each simulated start, but the marker file in the data
// directory outlives them, so the marker alone decides whether a repeated failure is logged.
TEST_F(MeterWindow, TheFailureIsNotLoggedAgainAtLaterStartsUntilTheMeterIsShown) {
  const std::string line = "meter could not be shown, tray icons shown again: no display";
  const auto logged = [&] {
    const std::string log = poll_log();
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  const auto marker = data_dir() / "strip-failure-logged";
  // Each row is a start of the program with the tray hidden and the meter asked for.
  const struct {
    const char* what;
    bool fails;
    int logged;
    bool marked;
  } starts[] = {
      {"first failure: logged and marked", true, 1, true},
      {"the same failure at the next start: not logged again", true, 1, true},
      {"the meter shown: the mark is gone", false, 1, false},
      {"a failure after that: logged again", true, 2, true},
  };
  // The rows run in order and depend on each other. The logged count accumulates across starts (1,
  // 1, 1, 2), and the third row's success removes the marker, which lets the fourth row log again.
  for (const auto& start : starts) {
    meter_state_reset();
    tray_state_reset();
    fake_ = std::make_shared<test::FakeShell>();
    platform::shell_set(fake_);
    monitors({screen(1.25, {0, 0, 1920, 1040})});
    ASSERT_EQ(fake_->tray_create("main", {}, "", nullptr), "");
    tray_visible(false);
    if (start.fails) {
      std::lock_guard lock(fake_->mutex);
      fake_->window_create_failures = 1;
      fake_->next_window_error = "no display";
    }
    EXPECT_EQ(test::call("strip_set", {{"on", true}}).ok, !start.fails) << start.what;
    EXPECT_EQ(tray_hidden(), !start.fails) << start.what;
    // Waited on even when nothing fails, so the third row sees the marker's removal rather than a
    // stale file.
    ASSERT_TRUE(test::file_queue_settled("strip-failure-logged")) << start.what;
    EXPECT_EQ(logged(), start.logged) << start.what;
    EXPECT_EQ(std::filesystem::exists(marker), start.marked) << start.what;
  }
}

// Files that are slow to reach (their writers' turns held here, as a slow disk holds a write)
// hold neither the main thread that reports the meter's moves nor the caller of strip_set that
// marks a failure; the meter's place is known at once, and each file ends with the last change.
TEST_F(MeterWindow, ItsFilesNeverHoldTheMainThreadOrTheCaller) {
  // First half: moves fired on another thread while the position file's write turn is held must
  // all return, and the in-memory place must already hold the last of them.
  meter_show();
  std::future<void> moves;  // given up after the turn, which lets a held move go on
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "strip-position.json");
  moves = std::async(std::launch::async, [this] {
    for (int32_t x : {100, 200, 300}) {
      fake_->fire("strip", WindowEvent{WindowEventKind::moved, x, 900});
    }
  });
  ASSERT_EQ(moves.wait_for(10s), std::future_status::ready) << "a move waited for the file";
  // strip_position_read gives the place kept in memory, which already holds x 300 while the file
  // is still unwritten.
  const auto kept = strip_position_read();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->x, 300);
  EXPECT_FALSE(meter_file());
  // Releasing the turn lets the queued writes finish; only the last move, x 300, may end up in the
  // file.
  turn.reset();
  ASSERT_TRUE(test::file_queue_settled("strip-position.json"));
  EXPECT_EQ(meter_file(), R"({"x":300,"y":900})");

  // Second half: the meter is removed and one create failure is queued with the tray hidden, so
  // strip_set takes the failure path that writes the marker.
  fake_->window_destroy("strip");
  ASSERT_EQ(fake_->tray_create("main", {}, "", nullptr), "");
  tray_visible(false);
  {
    std::lock_guard lock(fake_->mutex);
    fake_->window_create_failures = 1;
    fake_->next_window_error = "no display";
  }
  const auto marker = data_dir() / "strip-failure-logged";
  // Holding the marker's turn must not delay strip_set's answer; the marker appears only after the
  // turn is released.
  turn = std::make_unique<FileWriteTurn>(marker);
  auto failed = std::async(std::launch::async, [] {
    return test::call("strip_set", {{"on", true}});
  });
  EXPECT_EQ(failed.wait_for(10s), std::future_status::ready) << "strip_set waited for the marker";
  EXPECT_FALSE(std::filesystem::exists(marker));
  turn.reset();
  EXPECT_FALSE(failed.get().ok);
  ASSERT_TRUE(test::file_queue_settled("strip-failure-logged"));
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_NE(poll_log().find("meter could not be shown, tray icons shown again: no display"),
            std::string::npos);
}

// Width is held between 1 and 32767 and height is at least 36. Every resize, even one that changes
// nothing, posts a recheck 300 ms later.
TEST_F(MeterWindow, ResizeSetsTheSizeMovesOnAFlipAndChecksTheRoom) {
  // With no meter window the command still succeeds and records no calls.
  ASSERT_TRUE(test::call("strip_resize", {{"width", 300}}).ok);
  EXPECT_TRUE(take_calls().empty()) << "no meter, nothing to do";

  monitors({screen(1, {0, 0, 1920, 1040})});
  meter_show();
  // The outer position is set directly on the fake and reset before every row, so each case starts
  // from 500,900.
  with_window("strip", [](auto& w) { w.outer = {500, 900}; });
  take_calls();
  const struct {
    json args;
    double scale;
    std::vector<std::string> want;
  } cases[] = {
      {{{"width", 240}, {"height", nullptr}}, 1, {"size strip 240.000000x36.000000"}},
      {{{"width", 240}, {"height", 20}, {"shift", 0.5}}, 1, {"size strip 240.000000x36.000000"}},
      {{{"width", 240}, {"height", 90}, {"shift", 5000}}, 1, {"size strip 240.000000x90.000000"}},
      {{{"width", 90}, {"height", 100}, {"shift", -64}},
       1.5,
       {"position strip 500,804", "size strip 90.000000x100.000000"}},
      {{{"width", 1e12}, {"height", 36}}, 1, {"size strip 32767.000000x36.000000"}},
      {{{"width", -5}, {"height", 36}}, 1, {"size strip 1.000000x36.000000"}},
  };
  // Rows: a null height and a height of 20 both give 36; a width of 1e12 becomes 32767 and -5
  // becomes 1. Of the shifts shown, only -64 moves the meter, by -64 × 1.5 = -96 physical pixels
  // from y 900 to 804, and that position call comes before the size call.
  for (const auto& c : cases) {
    with_window("strip", [&](auto& w) {
      w.outer = {500, 900};
      w.scale = c.scale;
    });
    ASSERT_TRUE(test::call("strip_resize", c.args).ok);
    auto calls = take_calls();
    // A size far beyond the display is also brought back onto it.
    if (c.args["width"].get<double>() > 1920) {
      // The room sent is the work area's width of 1920, and the new x puts the 32767-wide meter's
      // right edge on the work area's: 1920 - 32767 = -30847.
      EXPECT_EQ(emitted("strip-room").back(), "1920");
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls.back(), "position strip -30847,900");
      calls.pop_back();
    }
    EXPECT_EQ(calls, c.want) << c.args;
    // Checked after every row, including rows that changed nothing.
    std::lock_guard lock(timers_mutex_);
    ASSERT_FALSE(later_.empty());
    EXPECT_EQ(later_.back().first, 300ms);
  }
}

TEST_F(MeterWindow, RoomIsToldAndTheMeterComesBackRightAwayAndLater) {
  // The display reaches further left than its work area, so a meter pushed left of the work
  // area is still on it.
  monitors({screen(1, {0, 0, 1280, 760}, {-200, 0, 1480, 800})});
  meter_show();
  with_window("strip", [](auto& w) { w.outer = {0, 600}; });
  take_calls();
  // 1300 is wider than the 1280 work area, so strip-room reports 1280 and the meter moves left
  // until its right edge meets the work area's: 1280 - 1300 = -20, which is still on the display
  // because its bounds start at -200.
  ASSERT_TRUE(test::call("strip_resize", {{"width", 1300}, {"height", 36}}).ok);
  EXPECT_EQ(emitted("strip-room"), std::vector<std::string>{"1280"});
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"size strip 1300.000000x36.000000",
                                                    "position strip -20,600"}));

  // 300 ms later the check runs again with the size the window reports.
  run_later_jobs();
  // The recheck sends the room again but issues no move, since the meter is already at -20.
  EXPECT_EQ(emitted("strip-room").size(), 2u);
  EXPECT_TRUE(take_calls().empty()) << "already in place";

  // A bottom edge below the work area: moved up.
  ASSERT_TRUE(test::call("strip_resize", {{"width", 220}, {"height", 36}}).ok);
  // The position is changed after the resize, so only the delayed check sees the low edge: 740 +
  // 36 = 776 passes the work area's 760, and y becomes 760 - 36 = 724.
  with_window("strip", [](auto& w) { w.outer = {100, 740}; });
  run_later_jobs();
  EXPECT_EQ(take_calls().back(), "position strip 100,724");
}

TEST_F(MeterWindow, ScaleOrDisplayChangeRechecksTheRoomFiveTimes) {
  // The display reaches further left than its work area, so a meter pushed left of the work
  // area is still on it.
  monitors({screen(1, {0, 0, 1280, 760}, {-200, 0, 1480, 800})});
  meter_show();
  with_window("strip", [](auto& w) {
    w.outer = {0, 600};
    w.inner = {1400, 36};
  });
  fake_->fire("strip", WindowEvent{WindowEventKind::scale_changed, 0, 0});
  // The checks may finish after fire returns, so the room count is polled rather than read once.
  ASSERT_TRUE(test::eventually([&] { return emitted("strip-room").size() == 5; }));
  std::lock_guard lock(timers_mutex_);
  EXPECT_EQ(sleeps_,
            (std::vector<std::chrono::milliseconds>{200ms, 1300ms, 2500ms, 4000ms, 5000ms}));
}

// Starts each panel test with a visible 220x36 meter at 100,300 and a hidden 380x400 popover, on a
// work area 536 high. That leaves 300 pixels above the meter and 536 - 336 = 200 below it.
class MeterPanel : public MeterWindow {
 protected:
  void SetUp() override {
    MeterWindow::SetUp();
    monitors({screen(1, {0, 0, 1920, 536}, {0, 0, 1920, 600})});
    window_put("strip", 220, 36, true);
    window_put("popover", 380, 400, false);
    with_window("strip", [](auto& w) { w.outer = {100, 300}; });
    take_calls();
  }
  // The guard returned by panel_anchor_lock lives until the end of the return statement, long
  // enough to copy the stored anchor out.
  std::optional<PanelAnchor> anchor() { return *panel_anchor_lock(); }
};

TEST_F(MeterPanel, OpensNextToTheMeterAndKeepsItsRectangle) {
  // The shortened panel ends at 8 + 284 = 292, which is 8 above the meter's top at 300.
  ASSERT_TRUE(test::call("strip_open_panel").ok);
  // 300 above and 200 below: above, shortened to 284, 8 below the work area's top.
  EXPECT_EQ(take_calls(),
            (std::vector<std::string>{"size popover 380.000000x284.000000",
                                      "position popover 100,8", "show popover", "focus popover"}));
  // The anchor keeps the meter's logical x, y and height plus the work area that was used, which
  // resize_popover later uses to place the panel again.
  EXPECT_EQ(anchor(), (PanelAnchor{100, 300, 36, WorkArea{0, 0, 1920, 536}}));
  EXPECT_EQ(panel_move_quiet_until, clock_->wall_ms() + 800);
  EXPECT_TRUE(emitted("refit").empty());

  // At scale 2 the rectangle and the placement are logical; the panel moves in physical
  // pixels.
  monitors({screen(2, {0, 0, 3840, 2160}, {0, 0, 3840, 2160})});
  // Physical 400,1600 and 440x72 at scale 2 give the logical anchor 200,800 with height 36, and
  // the 3840x2160 work area becomes 1920x1080.
  with_window("strip", [](auto& w) {
    w.scale = 2;
    w.outer = {400, 1600};
    w.inner = {440, 72};
  });
  with_window("popover", [](auto& w) {
    w.scale = 2;
    w.visible = false;
    w.inner = {760, 800};
  });
  // At 400 logical pixels high the panel fits above: y = 800 - 8 - 400 = 392, which is 784 at
  // scale 2. No size call follows, because the height is unchanged.
  ASSERT_TRUE(test::call("strip_open_panel").ok);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"position popover 400,784", "show popover",
                                                    "focus popover"}));
  EXPECT_EQ(anchor(), (PanelAnchor{200, 800, 36, WorkArea{0, 0, 1920, 1080}}));
}

TEST_F(MeterPanel, ToggleHidesAndHonoursTheReopenBlock) {
  with_window("popover", [](auto& w) { w.visible = true; });
  panel_last_hide_at = 5;
  ASSERT_TRUE(test::call("strip_open_panel").ok);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"hide popover"});
  EXPECT_EQ(panel_last_hide_at, 5) << "a hide by the button is not a focus-loss hide";

  const struct {
    int64_t since_hide;
    bool opens;
  } cases[] = {{0, false}, {399, false}, {400, true}, {-60000, true}};
  // Each row gives the time since the last focus-loss hide. Under 400 ms reopening is blocked, at
  // 400 ms it opens, and a hide stamped 60 s in the future blocks nothing.
  for (const auto& c : cases) {
    with_window("popover", [](auto& w) { w.visible = false; });
    panel_last_hide_at = clock_->wall_ms() - c.since_hide;
    ASSERT_TRUE(test::call("strip_open_panel").ok);
    const auto calls = take_calls();
    EXPECT_EQ(!calls.empty() && calls.back() == "focus popover", c.opens) << c.since_hide;
  }

  // Asked by the panel page: a visible panel is only focused, a hidden one opens at once.
  with_window("popover", [](auto& w) { w.visible = true; });
  ASSERT_TRUE(test::call("strip_show_panel").ok);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"focus popover"});
  with_window("popover", [](auto& w) { w.visible = false; });
  // A hide stamped now would block strip_open_panel, yet strip_show_panel still opens the panel.
  panel_last_hide_at = clock_->wall_ms();
  ASSERT_TRUE(test::call("strip_show_panel").ok);
  EXPECT_EQ(take_calls().back(), "focus popover");
}

// An anchor with no work area, together with outer sizes the fake cannot report, leaves the panel
// shown where it is and the anchor untouched.
TEST_F(MeterPanel, SavedPlaceOrUnknownSizesLeaveTheRuleAside) {
  *panel_anchor_lock() = PanelAnchor{1, 2, 3, std::nullopt};
  {
    std::lock_guard lock(fake_->mutex);
    fake_->outer_size_unknown = true;
  }
  ASSERT_TRUE(test::call("strip_open_panel").ok);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"show popover", "focus popover"}));
  EXPECT_EQ(anchor(), (PanelAnchor{1, 2, 3, std::nullopt})) << "kept when nothing was placed";

  // A saved panel position is used as it stands instead of placing the panel next to the meter, so
  // the anchor is cleared.
  ASSERT_EQ(file_write_atomic(position_file(), R"({"x":700,"y":50})"), "");
  positions_load();
  with_window("popover", [](auto& w) { w.visible = false; });
  ASSERT_TRUE(test::call("strip_open_panel").ok);
  EXPECT_EQ(take_calls(),
            (std::vector<std::string>{"position popover 700,50", "show popover", "focus popover"}));
  EXPECT_FALSE(anchor().has_value());

  // Without a meter nothing happens.
  fake_->window_destroy("strip");
  take_calls();
  with_window("popover", [](auto& w) { w.visible = false; });
  ASSERT_TRUE(test::call("strip_open_panel").ok);
  EXPECT_EQ(take_calls(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tally
