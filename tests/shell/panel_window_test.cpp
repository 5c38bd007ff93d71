#include "shell/panel_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/ingest_server.h"
#include "shell/commands_test_support.h"
#include "shell/flags.h"
#include "shell/panel_hooks.h"
#include "shell/panel_test_support.h"
#include "support/eventually.h"
#include "support/fake_shell.h"
#include "support/installed_sources.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using platform::Monitor;
using platform::Rect;
using platform::WindowEvent;
using platform::WindowEventKind;

Monitor monitor_with_work(double x, double y, double w, double h, double scale, Rect work) {
  Monitor m;
  m.bounds = {x, y, w, h};
  m.work = work;
  m.scale = scale;
  return m;
}

// The waits of the code under test: sleeps on the test thread move the fake clock at once;
// sleeps on other threads (creation threads, drag-settle tasks) wait at a gate that the test
// opens; delayed jobs are kept for the test to run.
class TestTimers {
 public:
  explicit TestTimers(std::shared_ptr<FakeClock> clock)
      : clock_(std::move(clock)), test_thread_(std::this_thread::get_id()) {}

  void sleep(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() == test_thread_) {
      sleeps_.push_back(d.count());
      clock_->advance(d);
      return;
    }
    other_sleeps_.push_back(d.count());
    ++parked_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    --parked_;
    cv_.notify_all();
  }
  bool wait_parked(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return parked_ >= n; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait_none_parked() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return parked_ == 0; });
  }
  std::vector<int64_t> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::vector<int64_t> other_sleeps() {
    std::lock_guard lock(mutex_);
    return other_sleeps_;
  }

 private:
  std::shared_ptr<FakeClock> clock_;
  std::thread::id test_thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int64_t> sleeps_;
  std::vector<int64_t> other_sleeps_;
  int parked_ = 0;
  bool open_ = false;
};

class PanelWindow : public test::PanelShellTest {
 protected:
  void SetUp() override {
    shell_setup();
    shared_state_reset();
    test::readings_fresh(*clock_);
    // A pass that is "running" turns every spawned pass into a request for one more, which
    // the tests can see and which reads nothing.
    refresh_flags().running = true;
    refresh_flags().again = false;
    on_top_flag = true;
    dir_create_all(data_dir());
    PanelTimers t;
    t.sleep = [this](std::chrono::milliseconds d) { timers_.sleep(d); };
    panel_timers_set(std::move(t));
    std::lock_guard lock(fake_->mutex);
    fake_->monitor_list = std::vector<Monitor>{
        monitor_with_work(0, 0, 1920, 1080, 1.0, Rect{0, 0, 1920, 1040}),
        monitor_with_work(1920, 0, 3840, 2160, 2.0, Rect{1920, 0, 3840, 2100})};
  }
  void TearDown() override {
    panel_drag_generation += 1000;  // parked settle tasks end at their next round
    timers_.open();
    EXPECT_TRUE(timers_.wait_none_parked());
    // A settle task that had not reached its first round yet would sleep on these timers
    // after they are gone: wait for every running task and drop the queued ones.
    EXPECT_TRUE(worker_pool().stop(10s));
    worker_pool().resume();
    shell_teardown();
  }

  std::string poll_log() const {
    return file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  }
  int64_t now() const { return clock_->wall_ms(); }

  void build_panel() {
    ASSERT_TRUE(panel_build());
    std::lock_guard lock(fake_->mutex);
    fake_->calls.clear();
  }
  template <typename F>
  void with_panel(F fn) {
    std::lock_guard lock(fake_->mutex);
    fn(fake_->windows.at("popover"));
  }
  test::FakeShell::Window panel() {
    std::lock_guard lock(fake_->mutex);
    return fake_->windows.at("popover");
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(fake_->mutex);
    return fake_->calls;
  }
  bool called(const std::string& call) {
    auto c = calls();
    return std::find(c.begin(), c.end(), call) != c.end();
  }
  void tray_main_at(Rect rect) {
    fake_->tray_create("main", {}, "Tallymere", nullptr);
    std::lock_guard lock(fake_->mutex);
    fake_->trays.at("main").rect = rect;
  }
  void show(std::optional<Rect> anchor = std::nullopt) {
    platform::run_on_main([anchor] { panel_show(anchor); });
  }
  void wait_created() {
    ASSERT_TRUE(test::eventually([] { return !panel_creating; }));
    fake_->drain();
  }

  TestTimers timers_{clock_};
};

TEST_F(PanelWindow, BuildMakesTheHiddenPanelOnceAndLogsNothingOnTheFirstTry) {
  on_top_flag = false;
  ASSERT_TRUE(panel_build());
  ASSERT_TRUE(panel_build());  // takes the window that exists
  const auto spec = panel().spec;
  EXPECT_EQ(spec.page, "index.html");
  EXPECT_EQ(spec.title, "Limits");
  EXPECT_EQ(spec.width, 380);
  EXPECT_EQ(spec.height, 400);
  EXPECT_FALSE(spec.resizable);
  EXPECT_FALSE(spec.visible);
  EXPECT_FALSE(spec.decorations);
  EXPECT_FALSE(spec.always_on_top);  // follows the on-top flag
  EXPECT_TRUE(spec.skip_taskbar);
  EXPECT_TRUE(spec.accept_first_mouse);
  EXPECT_TRUE(spec.focused);
  EXPECT_FALSE(spec.transparent);
  EXPECT_EQ(calls(), std::vector<std::string>{"create popover"});
  EXPECT_TRUE(timers_.sleeps().empty());
  EXPECT_EQ(poll_log(), "");
}

TEST_F(PanelWindow, BuildRetriesLogTheScrubbedFailuresAndTheTryThatWorked) {
  {
    std::lock_guard lock(fake_->mutex);
    fake_->window_create_failures = 2;
    fake_->next_window_error = "no web process for " + home_.path().string() + "/.cache/webkit";
  }
  ASSERT_TRUE(panel_build());
  EXPECT_EQ(timers_.sleeps(), (std::vector<int64_t>{500, 1000}));
  const std::string log = poll_log();
  EXPECT_NE(log.find(" panel try 1 failed: no web process for ~/.cache/webkit\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" panel try 2 failed: no web process for ~/.cache/webkit\n"),
            std::string::npos);
  EXPECT_NE(log.find(" panel made on try 3\n"), std::string::npos);
  EXPECT_EQ(log.find(home_.path().string()), std::string::npos);
  EXPECT_EQ(log.find("try 4"), std::string::npos);
}

TEST_F(PanelWindow, FourFailedTriesReportWebviewCreate) {
  test::IngestServer server;
  report_endpoint_base_set(server.base());
  seen_fingerprints_clear();
  *error_context_lock() = ErrorReportContext{"1.0.37", "linux", "x86_64", "en", data_dir()};
  {
    std::lock_guard lock(fake_->mutex);
    fake_->window_create_failures = 4;
    fake_->next_window_error = "web view could not start";
  }
  EXPECT_FALSE(panel_build());
  EXPECT_EQ(timers_.sleeps(), (std::vector<int64_t>{500, 1000, 2000}));
  const std::string log = poll_log();
  for (int n = 1; n <= 4; ++n) {
    EXPECT_NE(log.find(" panel try " + std::to_string(n) + " failed: web view could not start\n"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(log.find("made"), std::string::npos);
  ASSERT_TRUE(server.wait_for(1));
  const json report = json::parse(server.requests().at(0).body);
  EXPECT_EQ(report["kind"], "webview-create");
  EXPECT_EQ(report["message"], "web view could not start");
  EXPECT_EQ(report["stack"], "");
  EXPECT_FALSE(report["context"].contains("where"));
  *error_context_lock() = ErrorReportContext{};
  report_endpoint_base_set("");
}

TEST_F(PanelWindow, CreateBuildsOnAThreadThenShowsAtTheAnchorAndDropsRequestsMeanwhile) {
  {
    std::lock_guard lock(fake_->mutex);
    fake_->window_create_failures = 1;
  }
  panel_create(Rect{1000, 900, 20, 20});
  ASSERT_TRUE(timers_.wait_parked(1));  // the creation thread waits before its second try
  EXPECT_TRUE(panel_creating);
  panel_create(Rect{100, 900, 20, 20});  // dropped with its anchor
  timers_.open();
  wait_created();
  EXPECT_EQ(timers_.other_sleeps(), std::vector<int64_t>{500});
  const auto c = calls();
  EXPECT_EQ(std::count(c.begin(), c.end(), "create popover"), 2);
  EXPECT_TRUE(called("position popover 820,492"));  // the first request's anchor
  EXPECT_TRUE(panel().visible);
  EXPECT_TRUE(panel().focused);
}

TEST_F(PanelWindow, ShowPlacesAboveTheTrayIconInsideTheWorkArea) {
  tray_main_at(Rect{1800, 1048, 32, 32});
  build_panel();
  *panel_anchor_lock() = PanelAnchor{1, 2, 3, std::nullopt};
  show();
  // Centred 1626,640 would leave the work area: 8 px from its right edge and bottom.
  EXPECT_EQ(calls(), (std::vector<std::string>{"position popover 1532,632", "show popover",
                                               "focus popover"}));
  EXPECT_TRUE(panel().visible);
  EXPECT_EQ(panel_move_quiet_until, now() + 800);
  EXPECT_FALSE(panel_anchor_lock()->has_value());
  std::lock_guard lock(fake_->mutex);
  ASSERT_EQ(fake_->emitted.size(), 1u);
  EXPECT_EQ(fake_->emitted[0].label, "");
  EXPECT_EQ(fake_->emitted[0].event, "refit");
  EXPECT_EQ(fake_->emitted[0].payload, "null");
}

TEST_F(PanelWindow, ShowPlacementTable) {
  build_panel();
  struct Case {
    const char* what;
    Rect anchor;
    std::function<void(test::FakeShell&)> setup;
    std::string position;
  } cases[] = {
      {"logical anchor on the scale-2 monitor", Rect{2000, 1000, 16, 16, true}, nullptr,
       "position popover 3826,1584"},
      {"physical anchor on the same monitor", Rect{2000, 1000, 16, 16}, nullptr,
       "position popover 1936,584"},
      {"unknown outer size: a 680 x 400 panel", Rect{1000, 900, 20, 20},
       [](test::FakeShell& f) { f.outer_size_unknown = true; }, "position popover 670,492"},
      {"anchor on no monitor: the panel's own monitor", Rect{5000, 5000, 20, 20}, nullptr,
       "position popover 1532,632"},
      {"no monitor list: the panel's scale, no clamp", Rect{5000, 5000, 20, 20},
       [](test::FakeShell& f) {
         f.monitor_list.reset();
         f.windows.at("popover").scale = 2.0;
       },
       "position popover 4820,4584"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(fake_->mutex);
      fake_->calls.clear();
      fake_->windows.at("popover").outer = {100, 100};
      fake_->outer_size_unknown = false;
      if (c.setup) c.setup(*fake_);
    }
    show(c.anchor);
    EXPECT_EQ(calls().at(0), c.position) << c.what;
  }
}

TEST_F(PanelWindow, ShowPrefersAnAcceptedSavedPositionAndMovesNothingWithoutAnAnchor) {
  build_panel();
  ASSERT_EQ(file_write_atomic(position_file(), "{\"x\": 50.5, \"y\": 60}"), "");
  positions_load();
  show(Rect{1000, 900, 20, 20});
  EXPECT_EQ(calls().at(0), "position popover 51,60");

  // Within the last 20 pixels of the first monitor's height, left of the second monitor.
  ASSERT_EQ(file_write_atomic(position_file(), "{\"x\": 100, \"y\": 1065}"), "");
  positions_load();
  fake_->calls.clear();
  show(Rect{1000, 900, 20, 20});
  EXPECT_EQ(calls().at(0), "position popover 820,492");

  fake_->calls.clear();
  show();  // no anchor and no tray icon "main": shown where it is
  EXPECT_EQ(calls(), (std::vector<std::string>{"show popover", "focus popover"}));
}

TEST_F(PanelWindow, ShowWithoutAPanelDoesNothing) {
  show(Rect{1000, 900, 20, 20});
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(panel_move_quiet_until, 0);
  std::lock_guard lock(fake_->mutex);
  EXPECT_TRUE(fake_->emitted.empty());
}

TEST_F(PanelWindow, SavedPositionReading) {
  struct Case {
    std::optional<std::string> text;
    bool found;
  } cases[] = {
      {std::nullopt, false},
      {"{\"x\": 10, \"y\": 20}", true},
      {"{\"x\": 10.25, \"y\": 0.5}", true},
      {"{\"x\": \"10\", \"y\": 20}", false},
      {"{\"x\": 10}", false},
      {"[10, 20]", false},
      {"{\"x\": 10, ", false},
      {"{\"x\": 99999, \"y\": 20}", false},  // on no monitor
  };
  for (const auto& c : cases) {
    file_remove(position_file());
    if (c.text) {
      ASSERT_EQ(file_write_atomic(position_file(), *c.text), "");
    }
    positions_load();
    EXPECT_EQ(panel_position_read().has_value(), c.found) << c.text.value_or("(missing)");
  }
  {
    std::lock_guard lock(fake_->mutex);
    fake_->monitor_list.reset();
  }
  auto p = panel_position_read();
  ASSERT_TRUE(p);  // no monitor list: accepted anywhere
  EXPECT_EQ(p->x, 99999);
}

TEST_F(PanelWindow, FocusLossHidesUnlessPinnedGuardedOrHidden) {
  build_panel();
  auto lose_focus = [&] { fake_->fire("popover", WindowEvent{WindowEventKind::focus_lost}); };
  with_panel([](auto& w) { w.visible = true; });

  panel_pinned = true;
  lose_focus();
  EXPECT_TRUE(panel().visible);
  panel_pinned = false;

  panel_hide_guard_until = now() + 1;
  lose_focus();
  EXPECT_TRUE(panel().visible);
  EXPECT_EQ(panel_last_hide_at, 0);

  panel_hide_guard_until = now();
  lose_focus();
  EXPECT_FALSE(panel().visible);
  EXPECT_EQ(panel_last_hide_at, now());

  clock_->advance(5s);
  fake_->calls.clear();
  lose_focus();  // already hidden
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(panel_last_hide_at, now() - 5000);
}

TEST_F(PanelWindow, MovesAreSavedOnlyWhenPinnedPastTheQuietTimeAndOnceTheDragSettles) {
  build_panel();
  auto move = [&](int32_t x, int32_t y) {
    fake_->fire("popover", WindowEvent{WindowEventKind::moved, x, y});
  };
  move(10, 20);  // not pinned
  panel_pinned = true;
  panel_move_quiet_until = now() + 1;
  move(30, 40);  // the program's own move
  EXPECT_EQ(panel_drag_generation, 0u);

  panel_move_quiet_until = now();
  move(-10, 20);
  clock_->advance(20ms);
  move(-12, 22);
  // The steps of a drag write nothing on the main thread.
  EXPECT_FALSE(file_read(position_file()));
  EXPECT_EQ(panel_last_move_at, now());
  EXPECT_EQ(panel_drag_generation, 2u);
  EXPECT_TRUE(timers_.wait_parked(2));  // their settle tasks wait for their first round

  // The last task, as the worker runs it, saves where the drag ended, once.
  EXPECT_EQ(panel_drag_settle(2), DragSettleEnd::in_place);
  ASSERT_TRUE(test::file_queue_settled("panel-position.json"));
  EXPECT_EQ(file_read(position_file()), "{\"x\":-12,\"y\":22}");
  file_remove(position_file());
  EXPECT_EQ(panel_drag_settle(2), DragSettleEnd::in_place);
  ASSERT_TRUE(test::file_queue_settled("panel-position.json"));
  EXPECT_FALSE(file_read(position_file())) << "a settled drag was saved twice";

  // Unpinned before the drag settled: the place is not saved.
  move(50, 60);
  set_pinned(false);
  EXPECT_EQ(panel_drag_settle(3), DragSettleEnd::in_place);
  ASSERT_TRUE(test::file_queue_settled("panel-position.json"));
  EXPECT_FALSE(file_read(position_file()));
  EXPECT_FALSE(panel_position_read());
}

// The saved place is read from the file at start only; after that the panel opens at the place
// kept in memory. A file that is slow to reach (its writers' turn held here, as a slow disk
// holds a write) holds neither the task that saves a drag nor the main thread: the panel opens
// at the place just saved while the file still holds the old one, and the file ends with the
// last change, an unpinning queued behind the saves included.
TEST_F(PanelWindow, TheSavedPlaceIsKeptInMemoryAndItsFileHoldsNoOne) {
  build_panel();
  panel_commands_install();
  timers_.open();  // the settle rounds pass at once; the clock moves the stillness along
  // A drag's end, settled by the task the move posts, as the program runs it: the place it
  // saves is kept once that task has taken it.
  const auto dragged_to = [&](int32_t x, int32_t y) {
    clock_->advance(1s);
    fake_->fire("popover", WindowEvent{WindowEventKind::moved, x, y});
    clock_->advance(1s);
    return test::eventually([x, y] {
      const auto at = panel_position_read();
      return at && at->x == x && at->y == y;
    });
  };
  const auto opened_at = [&] {
    fake_->calls.clear();
    show();
    return calls().at(0);
  };
  for (const bool unpin_last : {false, true}) {
    SCOPED_TRACE(unpin_last ? "unpinned last" : "saved last");
    ASSERT_EQ(file_write_atomic(position_file(), R"({"x":10,"y":10})"), "");
    positions_load();
    panel_pinned = true;
    // Someone else's change of the file is not read again.
    ASSERT_EQ(file_write_atomic(position_file(), R"({"x":20,"y":20})"), "");
    EXPECT_EQ(opened_at(), "position popover 10,10");

    auto turn = std::make_unique<FileWriteTurn>(position_file());
    EXPECT_TRUE(dragged_to(300, 200)) << "a save waited for the file";
    EXPECT_EQ(opened_at(), "position popover 300,200");
    EXPECT_TRUE(dragged_to(400, 250)) << "a save waited for the file";
    EXPECT_EQ(opened_at(), "position popover 400,250");
    test::Dispatched unpin;
    if (unpin_last) unpin = test::dispatch("set_pinned", json{{"on", false}});
    EXPECT_TRUE(test::main_thread_free(*fake_)) << "the main thread waited for the file";
    EXPECT_EQ(file_read(position_file()), R"({"x":20,"y":20})");

    turn.reset();
    if (unpin_last) {
      ASSERT_TRUE(unpin.reply->wait());
    }
    ASSERT_TRUE(test::file_queue_settled("panel-position.json"));
    EXPECT_EQ(file_read(position_file()),
              unpin_last ? std::nullopt : std::optional<std::string>(R"({"x":400,"y":250})"));
    EXPECT_EQ(panel_position_read().has_value(), !unpin_last);
  }
}

TEST_F(PanelWindow, ANewerMoveEndsTheEarlierSettleTaskAtItsNextRound) {
  build_panel();
  panel_pinned = true;
  fake_->fire("popover", WindowEvent{WindowEventKind::moved, 10, 20});
  clock_->advance(100ms);
  fake_->fire("popover", WindowEvent{WindowEventKind::moved, 15, 25});
  EXPECT_TRUE(timers_.wait_parked(2));  // two settle tasks started
  EXPECT_EQ(panel_drag_generation, 2u);
  EXPECT_FALSE(file_read(position_file()));
  // The first task's next round, as the worker would run it.
  EXPECT_EQ(panel_drag_settle(1), DragSettleEnd::superseded);
  EXPECT_EQ(timers_.sleeps(), std::vector<int64_t>{100});
}

TEST_F(PanelWindow, DragSettleWaitsForStillnessThenPullsThePanelBackAndSavesIt) {
  build_panel();
  with_panel([](auto& w) { w.outer = {1700, 100}; });
  panel_pinned = true;
  panel_last_move_at = now();
  panel_drag_generation = 7;
  EXPECT_EQ(panel_drag_settle(7), DragSettleEnd::settled);
  EXPECT_EQ(timers_.sleeps().size(), 5u);  // 500 ms without a move
  EXPECT_EQ(calls(), std::vector<std::string>{"position popover 1534,100"});
  ASSERT_TRUE(test::file_queue_settled("panel-position.json"));
  EXPECT_EQ(file_read(position_file()), "{\"x\":1534,\"y\":100}");
  EXPECT_NE(poll_log().find(" panel drag settled: moved onto its display at 1534,100\n"),
            std::string::npos);
  EXPECT_EQ(panel_move_quiet_until, now() + 800);
}

TEST_F(PanelWindow, AHeldDragSettlesAfter120Seconds) {
  build_panel();
  with_panel([](auto& w) { w.outer = {-100, 500}; });
  {
    std::lock_guard lock(fake_->mutex);
    fake_->button_down = true;
  }
  panel_last_move_at = now();
  EXPECT_EQ(panel_drag_settle(0), DragSettleEnd::settled);
  EXPECT_EQ(timers_.sleeps().size(), 1200u);
  EXPECT_EQ(panel().outer.x, 0);
  EXPECT_EQ(panel().outer.y, 500);
}

TEST_F(PanelWindow, DragSettleEndsWithoutAMoveWhenInPlaceOrOffEveryMonitor) {
  build_panel();
  with_panel([](auto& w) { w.outer = {1534.3, 100}; });
  EXPECT_EQ(panel_drag_settle(0), DragSettleEnd::in_place);
  {
    std::lock_guard lock(fake_->mutex);
    fake_->monitor_list.reset();
    fake_->windows.at("popover").outer = {9000, 9000};
  }
  EXPECT_EQ(panel_drag_settle(0), DragSettleEnd::no_monitor);
  EXPECT_TRUE(calls().empty());
  ASSERT_TRUE(test::file_queue_settled("panel-position.json"));
  EXPECT_FALSE(file_read(position_file()));
  EXPECT_EQ(poll_log(), "");
}

TEST_F(PanelWindow, MonitorOfAWindowIsProbedNearItsTopEdge) {
  build_panel();
  struct Case {
    platform::Point outer;
    std::optional<double> work_x;  // of the chosen monitor
  } cases[] = {
      {{1700, 100}, 0},     // probe at 1890: the first monitor
      {{1800, 100}, 1920},  // probe at 1990: the second, though the corner is on the first
      {{1700, 1070}, 0},    // probe below every monitor: the window's current one
      {{9000, 9000}, std::nullopt},
  };
  for (const auto& c : cases) {
    with_panel([&](auto& w) {
      w.outer = c.outer;
      w.inner_offset = {0, 30};
    });
    const auto fit = window_monitor_get("popover");
    ASSERT_EQ(fit.has_value(), c.work_x.has_value()) << c.outer.x;
    if (!fit) continue;
    EXPECT_EQ(fit->work_x, *c.work_x) << c.outer.x;
    EXPECT_TRUE(fit->position_known);
    EXPECT_EQ(fit->y, c.outer.y + 30);  // the inner corner
    EXPECT_EQ(fit->dy, -30);
  }
}

TEST_F(PanelWindow, PositionsAreRoundedHalfAwayFromZeroAndSaturated) {
  build_panel();
  window_position_set("popover", 10.5, -10.5);
  window_position_set("popover", std::nan(""), 1e12);
  window_position_set("popover", -1e12, 2.4999);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"position popover 11,-11", "position popover 0,2147483647",
                                      "position popover -2147483648,2"}));
}

TEST_F(PanelWindow, SecondStartAndNotificationClickBringThePanelUp) {
  tray_main_at(Rect{1000, 900, 20, 20});
  second_instance_handle();  // no panel yet: built on a thread, then shown
  wait_created();
  EXPECT_TRUE(panel().visible);
  EXPECT_TRUE(called("position popover 820,492"));

  with_panel([](auto& w) { w.visible = false; });
  second_instance_handle();
  EXPECT_TRUE(panel().visible);

  with_panel([](auto& w) { w.visible = false; });
  notification_click_handle();
  fake_->drain();
  EXPECT_TRUE(panel().visible);
}

TEST_F(PanelWindow, HooksLetTheTrayCreateAndShowThePanelAndReadTheLastHide) {
  panel_hooks_install();
  const PanelHooks hooks = panel_hooks();
  ASSERT_TRUE(hooks.create && hooks.show && hooks.last_hide_at);
  hooks.create(Rect{1000, 900, 20, 20});
  wait_created();
  EXPECT_TRUE(panel().visible);
  panel_last_hide_at = 1234;
  EXPECT_EQ(hooks.last_hide_at(), 1234);
  panel_hooks_set({});
}

TEST_F(PanelWindow, ShowingAsksForStaleReadingsOnly) {
  test::SavedSources sources;
  sources.install();  // the entries' rules for an opening panel
  build_panel();
  const auto mono = clock_->mono();
  auto& claude = claude_state();
  {
    std::lock_guard lock(claude.cache_mutex);
    claude.cache = ClaudeCache{now(), json::object()};  // fresh
  }
  auto set_slot = [&](std::size_t row, std::optional<int64_t> age_ms,
                      std::optional<std::chrono::seconds> tried_ago, bool auth = false) {
    auto locked = source_slot_lock(row);
    if (age_ms) {
      locked.slot.value = json::object();
      locked.slot.at = now() - *age_ms;
    }
    if (tried_ago) locked.slot.last_attempt = mono - *tried_ago;
    locked.slot.auth = auth;
  };
  auto forced = [](std::size_t row) { return source_slot_lock(row).slot.force; };

  set_slot(kGrok, 200000, 60s);  // old reading, but tried a minute ago
  set_slot(kOpenRouter, 120001, std::nullopt);
  set_slot(kDeepSeek, 500000, 121s, true);   // needs a new key
  set_slot(kMiniMax, 120000, std::nullopt);  // exactly two minutes: not older
  set_slot(kOpenAi, 500000, 120s);
  set_slot(kAnthropic, 500000, 121s);
  show();
  EXPECT_FALSE(claude.force);
  EXPECT_FALSE(forced(kGrok));
  EXPECT_TRUE(forced(kOpenRouter));
  EXPECT_FALSE(forced(kDeepSeek));
  EXPECT_FALSE(forced(kKimi));  // no reading
  EXPECT_FALSE(forced(kMiniMax));
  EXPECT_FALSE(forced(kOpenAi));
  EXPECT_TRUE(forced(kAnthropic));
  EXPECT_TRUE(
      test::eventually([] { return refresh_flags().again.load(); }));  // a pass was asked for

  // Grok never tried, with no reading: forced, and one more pass asked for.
  shared_state_reset();
  test::readings_fresh(*clock_);
  source_slot_lock(kGrok).slot.last_attempt.reset();
  refresh_flags().again = false;
  show();
  EXPECT_TRUE(forced(kGrok));
  EXPECT_TRUE(test::eventually([] { return refresh_flags().again.load(); }));
}

}  // namespace
}  // namespace tally
