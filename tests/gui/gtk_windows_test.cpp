// Window operations on a real X server (Xvfb, no window manager): creation from a spec,
// show and hide, positions and sizes in physical pixels, monitors, events and the pointer.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "gui/gui_fixture.h"
#include "gui/pointer_watch.h"

namespace tally::test {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_started());
    shell_ = gtk_shell_create({});
  }
  void TearDown() override {
    shell_.reset();
    pump_pending();
  }

  WindowSpec spec(const std::string& label, bool visible) {
    WindowSpec s;
    s.label = label;
    s.title = "Test";
    s.width = 380;
    s.height = 400;
    s.visible = visible;
    s.decorations = false;
    s.resizable = false;
    s.maximizable = false;
    s.skip_taskbar = true;
    return s;
  }
  std::string create(const WindowSpec& s) {
    return shell_->window_create(s, [this](const WindowEvent& e) { events_.push_back(e); });
  }
  size_t count(WindowEventKind kind) const {
    size_t n = 0;
    for (const auto& e : events_) n += e.kind == kind ? 1 : 0;
    return n;
  }
  // Shows another window and gives it the focus: the popover loses it.
  void focus_elsewhere() {
    ASSERT_EQ(create(spec("other", true)), "");
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(shell_->window_widget("other")); }));
    ASSERT_TRUE(shell_->window_focus("other"));
  }
  bool moved_to(int32_t x, int32_t y) const {
    for (const auto& e : events_) {
      if (e.kind == WindowEventKind::moved && e.x == x && e.y == y) return true;
    }
    return false;
  }

  std::shared_ptr<GtkShell> shell_;
  std::vector<WindowEvent> events_;
};

TEST_F(WindowTest, HiddenWindowIsShownPlacedAndHidden) {
  ASSERT_EQ(create(spec("popover", false)), "");
  EXPECT_TRUE(shell_->window_exists("popover"));
  EXPECT_EQ(shell_->window_visible("popover"), false);
  EXPECT_NE(create(spec("popover", false)), "");  // one window per label

  ASSERT_TRUE(shell_->window_set_position("popover", 100, 200));
  ASSERT_TRUE(shell_->window_show("popover"));
  EXPECT_EQ(shell_->window_visible("popover"), true);
  ASSERT_TRUE(pump_until([&] { return moved_to(100, 200); }));
  auto outer = shell_->window_outer_position("popover");
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->x, 100);
  EXPECT_EQ(outer->y, 200);
  auto inner_size = shell_->window_inner_size("popover");
  ASSERT_TRUE(inner_size);
  EXPECT_EQ(inner_size->width, 380);
  EXPECT_EQ(inner_size->height, 400);

  // Moving a shown window reports the new outer position.
  ASSERT_TRUE(shell_->window_set_position("popover", 300, 50));
  ASSERT_TRUE(pump_until([&] { return moved_to(300, 50); }));
  EXPECT_EQ(shell_->window_outer_position("popover")->x, 300);
  EXPECT_EQ(shell_->window_inner_position("popover")->y, 50);  // no frame without a window manager

  ASSERT_TRUE(shell_->window_hide("popover"));
  EXPECT_EQ(shell_->window_visible("popover"), false);
}

TEST_F(WindowTest, SizeOfAFixedSizeWindowChanges) {
  ASSERT_EQ(create(spec("strip", true)), "");
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(shell_->window_widget("strip")); }));
  ASSERT_TRUE(shell_->window_set_inner_size("strip", 220, 36));
  ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::resized) >= 1; }));
  auto inner = shell_->window_inner_size("strip");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->width, 220);
  EXPECT_EQ(inner->height, 36);
  auto outer = shell_->window_outer_size("strip");
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->width, 220);
  EXPECT_EQ(outer->height, 36);
}

TEST_F(WindowTest, MonitorsInPhysicalPixels) {
  auto all = shell_->monitors();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  const Monitor& m = all->front();
  EXPECT_EQ(m.scale, 1.0);
  EXPECT_EQ(m.bounds.width, 1280);
  EXPECT_EQ(m.bounds.height, 800);
  EXPECT_EQ(m.work.width, 1280);  // no panels without a window manager
  ASSERT_EQ(create(spec("popover", true)), "");
  auto on = shell_->window_monitor("popover");
  ASSERT_TRUE(on);
  EXPECT_EQ(on->bounds.width, 1280);
  EXPECT_EQ(shell_->window_scale("popover"), 1.0);
}

// X tells of a focus change after it happens, and the handler hears of it from the main loop
// later still. Hidden and at once shown and focused again (two quick clicks on the tray icon),
// the window can be shown again before the focus it lost as it was hidden reaches X's reader,
// or after that but before the handler hears of it. Either way that loss belongs to the earlier
// showing and is not reported, or the panel would hide itself again. A loss of the new
// showing's focus is.
TEST_F(WindowTest, AFocusLossOfAnEarlierShowingIsNotReportedAfterTheWindowIsShownAgain) {
  for (const bool heard_before_shown : {false, true}) {
    SCOPED_TRACE(heard_before_shown ? "the loss read from X before the window is shown again"
                                    : "the loss read from X after the window is shown again");
    events_.clear();
    ASSERT_EQ(create(spec("popover", true)), "");
    GtkWidget* window = shell_->window_widget("popover");
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window); }));
    ASSERT_TRUE(shell_->window_focus("popover"));
    ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::focus_gained) == 1; }));

    bool lost_read = false;
    const gulong watch =
        g_signal_connect(window, "focus-out-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer read) -> gboolean {
                           *static_cast<bool*>(read) = true;
                           return FALSE;
                         }),
                         &lost_read);
    ASSERT_TRUE(shell_->window_hide("popover"));
    // The iteration that reads the loss from X leaves its delivery to a later one.
    if (heard_before_shown) {
      ASSERT_TRUE(pump_until([&] { return lost_read; }));
    }
    ASSERT_TRUE(shell_->window_show("popover"));
    ASSERT_TRUE(shell_->window_focus("popover"));
    // X reports the loss before the new gain, so once the gain is here the loss has been heard.
    ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::focus_gained) == 2; }));
    pump_pending();
    EXPECT_TRUE(lost_read);
    EXPECT_EQ(count(WindowEventKind::focus_lost), 0u);
    EXPECT_EQ(shell_->window_focused("popover"), true);
    g_signal_handler_disconnect(window, watch);

    ASSERT_NO_FATAL_FAILURE(focus_elsewhere());
    ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::focus_lost) == 1; }));
    EXPECT_EQ(shell_->window_focused("popover"), false);
    ASSERT_TRUE(shell_->window_destroy("other"));
    ASSERT_TRUE(shell_->window_destroy("popover"));
    pump_pending();
  }
}

// Three quick clicks on the tray icon from hidden: the window is shown and focused, hidden,
// and shown and focused again before the handler hears of any of it. The focus the first
// showing gained, and then lost as it was hidden, are heard after the window is shown again:
// neither is the new showing's, whose gain alone is told and which keeps the focus. A loss of
// the new showing's focus is told.
TEST_F(WindowTest, AFocusGainOfAnEarlierShowingHeardLateIsNotTheNewShowings) {
  ASSERT_EQ(create(spec("popover", false)), "");
  GtkWidget* window = shell_->window_widget("popover");
  int gains_read = 0;
  const gulong watch = g_signal_connect(
      window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer read) -> gboolean {
        ++*static_cast<int*>(read);
        return FALSE;
      }),
      &gains_read);
  ASSERT_TRUE(shell_->window_show("popover"));
  ASSERT_TRUE(shell_->window_focus("popover"));
  ASSERT_TRUE(shell_->window_hide("popover"));
  ASSERT_TRUE(shell_->window_show("popover"));
  ASSERT_TRUE(shell_->window_focus("popover"));
  // Both gains were read from X: the earlier showing's, and the new one's after it.
  ASSERT_TRUE(pump_until([&] { return gains_read == 2; }));
  pump_pending();
  EXPECT_EQ(count(WindowEventKind::focus_lost), 0u);
  EXPECT_EQ(count(WindowEventKind::focus_gained), 1u);
  EXPECT_EQ(shell_->window_visible("popover"), true);
  EXPECT_EQ(shell_->window_focused("popover"), true);
  g_signal_handler_disconnect(window, watch);

  ASSERT_NO_FATAL_FAILURE(focus_elsewhere());
  ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::focus_lost) == 1; }));
  EXPECT_EQ(shell_->window_focused("popover"), false);
}

TEST_F(WindowTest, EventsReachTheHandler) {
  ASSERT_EQ(create(spec("popover", true)), "");
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(shell_->window_widget("popover")); }));
  ASSERT_TRUE(shell_->window_focus("popover"));
  ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::focus_gained) >= 1; }));
  EXPECT_EQ(shell_->window_focused("popover"), true);

  // The close button asks; the window stays until the program destroys it.
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  close->any.window =
      GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell_->window_widget("popover"))));
  gtk_main_do_event(close);
  gdk_event_free(close);
  ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::close_requested) == 1; }));
  EXPECT_TRUE(shell_->window_exists("popover"));

  ASSERT_TRUE(shell_->window_destroy("popover"));
  EXPECT_FALSE(shell_->window_exists("popover"));
  ASSERT_TRUE(pump_until([&] { return count(WindowEventKind::destroyed) == 1; }));
  EXPECT_FALSE(shell_->window_destroy("popover"));
  EXPECT_FALSE(shell_->window_show("popover"));
  EXPECT_FALSE(shell_->window_outer_position("popover"));
}

TEST_F(WindowTest, PrimaryButtonStateComesFromThePointer) {
  auto xdotool = [](const char* args) {
    std::string cmd = std::string("xdotool ") + args;
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(xdotool("mousemove 10 10 mousedown 1"), 0);
  EXPECT_TRUE(pump_until([&] { return shell_->primary_button_down(); }, 5s));
  ASSERT_EQ(xdotool("mouseup 1"), 0);
  EXPECT_TRUE(pump_until([&] { return !shell_->primary_button_down(); }, 5s));
}

TEST_F(WindowTest, WindowOperationsOffTheMainThreadAreRefused) {
  ASSERT_EQ(create(spec("popover", false)), "");
  std::string created;
  bool shown = true;
  std::optional<bool> visible = true;
  std::thread([&] {
    created = shell_->window_create(spec("other", true), nullptr);
    shown = shell_->window_show("popover");
    visible = shell_->window_visible("popover");
  }).join();
  EXPECT_NE(created, "");
  EXPECT_FALSE(shown);
  EXPECT_FALSE(visible);
  EXPECT_EQ(shell_->window_visible("popover"), false);
}

// With a scale factor of 2, GTK works in logical pixels and the shell answers physical ones.
TEST(WindowScaleTest, PhysicalPixelsAtScaleTwo) {
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK started earlier in this process";
  setenv("GDK_SCALE", "2", 1);
  ASSERT_TRUE(gtk_started());
  auto shell = gtk_shell_create({});
  WindowSpec s;
  s.label = "strip";
  s.width = 110;
  s.height = 18;
  s.resizable = false;
  s.decorations = false;
  ASSERT_EQ(shell->window_create(s, nullptr), "");
  ASSERT_TRUE(shell->window_set_position("strip", 200, 300));
  ASSERT_TRUE(pump_until([&] {
    auto p = shell->window_outer_position("strip");
    return p && p->x == 200 && p->y == 300;
  }));
  int lx = 0, ly = 0;
  gtk_window_get_position(GTK_WINDOW(shell->window_widget("strip")), &lx, &ly);
  EXPECT_EQ(lx, 100);
  EXPECT_EQ(ly, 150);
  EXPECT_EQ(shell->window_scale("strip"), 2.0);
  auto size = shell->window_inner_size("strip");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 220);
  EXPECT_EQ(size->height, 36);
  auto monitors = shell->monitors();
  ASSERT_TRUE(monitors && monitors->size() == 1);
  EXPECT_EQ(monitors->front().scale, 2.0);
  EXPECT_EQ(monitors->front().bounds.width, 1280);
  EXPECT_EQ(monitors->front().work.height, 800);
}

}  // namespace
}  // namespace tally::test

namespace tally::test {
namespace {

// Minimising needs a window manager: this test runs openbox on the test display.
class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_started());
    for (const char* tool : {"openbox", "xprop"}) {
      gchar* found = g_find_program_in_path(tool);
      g_free(found);
      if (found == nullptr) GTEST_SKIP() << "needs " << tool;
    }
    char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
    GError* error = nullptr;
    ASSERT_TRUE(
        g_spawn_async(nullptr, argv, nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &wm_, &error));
    ASSERT_TRUE(pump_until(
        [] {
          gchar* out = nullptr;
          g_spawn_command_line_sync("xprop -root _NET_SUPPORTING_WM_CHECK", &out, nullptr, nullptr,
                                    nullptr);
          bool up = out != nullptr && std::string(out).find("window id") != std::string::npos;
          g_free(out);
          return up;
        },
        10s));
    shell_ = gtk_shell_create({});
  }
  void TearDown() override {
    shell_.reset();
    pump_pending();
    if (wm_ > 0) {
      ::kill(wm_, SIGTERM);
      ::waitpid(wm_, nullptr, 0);
      g_spawn_close_pid(wm_);
    }
  }
  GPid wm_ = 0;
  std::shared_ptr<GtkShell> shell_;
};

TEST_F(WindowManagerTest, MinimizedWindowIsShownAgain) {
  WindowSpec s;
  s.label = "dock";
  s.title = "Tallymere";
  s.width = 1;
  s.height = 1;
  s.resizable = false;
  s.maximizable = false;
  s.decorations = false;
  s.focused = false;
  s.visible = false;
  ASSERT_EQ(shell_->window_create(s, nullptr), "");
  ASSERT_TRUE(shell_->window_show("dock"));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(shell_->window_widget("dock")); }));
  EXPECT_EQ(shell_->window_minimized("dock"), false);
  ASSERT_TRUE(shell_->window_minimize("dock"));
  ASSERT_TRUE(pump_until([&] { return shell_->window_minimized("dock") == true; }));
  ASSERT_TRUE(shell_->window_show("dock"));
  ASSERT_TRUE(pump_until([&] { return shell_->window_minimized("dock") == false; }));
}

}  // namespace
}  // namespace tally::test

namespace tally::test {
namespace {

TEST_F(WindowManagerTest, DraggingMovesTheWindowWithThePointer) {
  std::vector<WindowEvent> events;
  WindowSpec s;
  s.label = "strip";
  s.width = 200;
  s.height = 40;
  s.resizable = false;
  s.decorations = false;
  ASSERT_EQ(shell_->window_create(s, [&](const WindowEvent& e) { events.push_back(e); }), "");
  ASSERT_TRUE(shell_->window_set_position("strip", 100, 100));
  ASSERT_TRUE(pump_until([&] {
    auto p = shell_->window_outer_position("strip");
    return gtk_widget_get_mapped(shell_->window_widget("strip")) && p && p->x == 100 && p->y == 100;
  }));
  const auto moved_to = [&](int x, int y) {
    for (const auto& e : events) {
      if (e.kind == WindowEventKind::moved && e.x == x && e.y == y) return true;
    }
    return false;
  };
  // As the program does, the drag starts once the press has reached the window. The window
  // manager handles a click on a window first and passes the press on after that; the window
  // then holds the pointer until the drag's start lets it go, and the window manager can take it
  // only from then on. Asked earlier, it finds the pointer held and the window never moves. It
  // moves the window with the motion that comes after it took the pointer: the pointer moves on
  // once it holds it.
  PointerWatch pointer(shell_->window_widget("strip"));
  ASSERT_EQ(std::system("xdotool mousemove 150 120 mousedown 1"), 0);
  const bool pressed = pump_until([&] { return pointer.pressed(); }, 30s);
  const bool took = pressed && shell_->window_start_dragging("strip") &&
                    pump_until([&] { return pointer.grabbed(); }, 30s);
  ASSERT_EQ(std::system("xdotool mousemove 200 170 mousemove 250 220 mouseup 1"), 0);
  ASSERT_TRUE(pressed) << "the press did not reach the window";
  ASSERT_TRUE(took) << "the window manager did not take the pointer";
  EXPECT_TRUE(pump_until([&] { return moved_to(200, 200); }, 30s));
  EXPECT_TRUE(pump_until([&] { return !pointer.grabbed(); }, 30s));
}

}  // namespace
}  // namespace tally::test
