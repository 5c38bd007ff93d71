/*
 * Tests the tray icon commands against a fake shell whose trays map records each icon's tooltip,
 * visibility, picture and click handler. SetUp resets tray state and panel hooks, installs the
 * commands and creates the "main" icon on the main thread, as start-up does. The helpers read
 * icons under the fake's mutex. scribble replaces a picture with a one-byte marker, so a test can
 * tell whether a later command redrew it. TrayClickTest adds panel hooks that record create and
 * show requests, a fake clock and a settable last-hide time, and it drives the click handler of
 * "main".
 */
#include "shell/tray_icons.h"

#include <gtest/gtest.h>

#include <memory>

#include "shell/commands_test_support.h"
#include "shell/panel_hooks.h"
#include "shell/tray_renderer.h"
#include "support/fake_shell.h"
#include "util/clock.h"

namespace tally {
namespace {

using test::call;

// A list of n items titled "item {i}" with level i.
json items_of(int n) {
  // For example, n = 2 gives "item 0" at level 0 and "item 1" at level 1.
  json items = json::array();
  for (int i = 0; i < n; ++i)
    items.push_back({{"title", "item " + std::to_string(i)}, {"level", i}});
  return items;
}

class TrayIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::shell_set(fake);
    tray_state_reset();
    panel_hooks_set({});
    tray_commands_install();
    // Start-up makes "main".
    ASSERT_EQ(platform::run_on_main([] { return tray_icon_create(tray_icon_build("main")); }), "");
  }
  void TearDown() override {
    panel_hooks_set({});
    tray_state_reset();
    platform::shell_set(nullptr);
  }

  // Sends a list through the set_tray_items command and returns its answer.
  test::Answer send(const json& items) { return call("set_tray_items", {{"items", items}}); }

  // The ids of the icons that exist, in id order.
  std::vector<std::string> icon_ids() {
    std::lock_guard lock(fake->mutex);
    std::vector<std::string> ids;
    // The trays map is walked in key order, and "main" sorts before every "model-N".
    for (const auto& [id, tray] : fake->trays) ids.push_back(id);
    return ids;
  }
  test::FakeShell::Tray icon(const std::string& id) {
    std::lock_guard lock(fake->mutex);
    // at() throws when the icon does not exist; the record is returned as a copy taken under the
    // lock.
    return fake->trays.at(id);
  }
  // Marks an icon's picture so a later redraw shows.
  void scribble(const std::string& id) {
    std::lock_guard lock(fake->mutex);
    // scribbled checks only the size, so it relies on a redraw producing a picture of another
    // size.
    fake->trays.at(id).image.rgba.assign(1, 7);
  }
  bool scribbled(const std::string& id) { return icon(id).image.rgba.size() == 1; }

  std::shared_ptr<test::FakeShell> fake = std::make_shared<test::FakeShell>();
};

TEST_F(TrayIconsTest, StartUpIconIsTheEmptyRing) {
  const auto main = icon("main");
  EXPECT_EQ(main.tooltip, "Tallymere");
  EXPECT_TRUE(main.visible);
  // The start-up picture is the render with no level, no pace, neither flag and no mark.
  EXPECT_EQ(main.image.rgba, tray_icon_render({}, {}, false, false, {}).rgba);
  const TrayIconSpec spec = tray_icon_build("model-2");
  EXPECT_EQ(spec.id, "model-2");
  // An icon built for any other id starts with an ellipsis as its title.
  EXPECT_EQ(spec.title, "\u2026");
}

TEST_F(TrayIconsTest, DrawsAtMostFiveIconsAndRemovesTheOnesBeyondTheList) {
  // Seven items give five icons: item 0 on "main" and items 1 to 4 on model-1 to model-4. The
  // stored list still keeps all seven.
  ASSERT_TRUE(send(items_of(7)).ok);
  EXPECT_EQ(icon_ids(),
            (std::vector<std::string>{"main", "model-1", "model-2", "model-3", "model-4"}));
  for (int i = 0; i < 5; ++i) {
    const auto t = icon(tray_icon_id(static_cast<std::size_t>(i)));
    EXPECT_EQ(t.tooltip, "item " + std::to_string(i));
    // Each picture comes from the item's level alone, with no pace or mark.
    EXPECT_EQ(t.image.rgba, tray_icon_render(static_cast<uint8_t>(i), {}, false, false, {}).rgba);
  }
  EXPECT_EQ(tray_items_stored().size(), 7u);

  // Shrinking to three items removes model-3 and model-4.
  ASSERT_TRUE(send(items_of(3)).ok);
  EXPECT_EQ(icon_ids(), (std::vector<std::string>{"main", "model-1", "model-2"}));

  // An empty list leaves "main" as it was and removes the others.
  scribble("main");
  ASSERT_TRUE(send(json::array()).ok);
  EXPECT_EQ(icon_ids(), std::vector<std::string>{"main"});
  EXPECT_TRUE(scribbled("main"));
}

TEST_F(TrayIconsTest, SameListDrawsOnceAndAnyChangeRedraws) {
  json items = items_of(2);
  ASSERT_TRUE(send(items).ok);
  scribble("main");
  scribble("model-1");
  // An unchanged list leaves both markers, so nothing was redrawn.
  EXPECT_TRUE(send(items).ok);
  EXPECT_TRUE(scribbled("main"));
  EXPECT_TRUE(scribbled("model-1"));

  // Keys the record does not have change nothing either.
  items[1]["left"] = 3;
  items[1]["key"] = "c";
  EXPECT_TRUE(send(items).ok);
  EXPECT_TRUE(scribbled("main"));

  // "start" is part of the record, so changing it redraws every icon, not only the item that
  // changed.
  items[1]["start"] = {{"target", "codex"}};
  EXPECT_TRUE(send(items).ok);
  EXPECT_FALSE(scribbled("main"));
  EXPECT_FALSE(scribbled("model-1"));
}

// "sw" has a W gauge, so its picture uses that gauge (70, -0.5, mark 60) with the item's used and
// grey flags. "sd" has none, so its first gauge (20, 0.2, 30) is used. "none" has no gauges, so
// the item's own level and pace are used with no mark.
TEST_F(TrayIconsTest, PictureComesFromTheWeeklyGaugeElseTheFirstElseTheItem) {
  const json items = json::array({
      {{"title", "sw"},
       {"level", 90},
       {"used", true},
       {"grey", true},
       {"gauges",
        {{{"letter", "S"}, {"level", 10}, {"pace", 0.9}, {"mark", 10}},
         {{"letter", "W"}, {"level", 70}, {"pace", -0.5}, {"mark", 60}}}}},
      {{"title", "sd"},
       {"level", 90},
       {"gauges",
        {{{"letter", "S"}, {"level", 20}, {"pace", 0.2}, {"mark", 30}},
         {{"letter", "D"}, {"level", 80}, {"pace", 0.7}, {"mark", 80}}}}},
      {{"title", "none"}, {"level", 45}, {"pace", 0.6}, {"tip", "the tip"}},
  });
  ASSERT_TRUE(send(items).ok);
  EXPECT_EQ(icon("main").image.rgba, tray_icon_render(70, -0.5f, true, true, 60.0f).rgba);
  EXPECT_EQ(icon("model-1").image.rgba, tray_icon_render(20, 0.2f, false, false, 30.0f).rgba);
  EXPECT_EQ(icon("model-2").image.rgba, tray_icon_render(45, 0.6f, false, false, {}).rgba);
  // The tooltip is the tip when one is given, else the title.
  EXPECT_EQ(icon("model-1").tooltip, "sd");
  EXPECT_EQ(icon("model-2").tooltip, "the tip");
}

TEST_F(TrayIconsTest, MalformedListIsRefusedWholeAndChangesNothing) {
  ASSERT_TRUE(send(items_of(2)).ok);
  scribble("main");
  json bad = items_of(3);
  // One bad item among three refuses the whole list: the icons, the pictures and the stored count
  // of 2 all stay as they were.
  bad[1]["level"] = 42.5;
  const auto answer = send(bad);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text,
            "invalid args `items` for command `set_tray_items`: invalid type: floating point "
            "`42.5`, expected u8 at items[1].level");
  EXPECT_TRUE(scribbled("main"));
  EXPECT_EQ(icon_ids(), (std::vector<std::string>{"main", "model-1"}));
  EXPECT_EQ(tray_items_stored().size(), 2u);

  // used may be left out, but an explicit null is refused.
  const auto null_used = send(json::array({{{"title", "x"}, {"used", nullptr}}}));
  EXPECT_FALSE(null_used.ok);
  EXPECT_NE(null_used.text.find("expected a boolean at items[0].used"), std::string::npos);
}

TEST_F(TrayIconsTest, HiddenTrayKeepsNewIconsHiddenUntilShownAndRedrawn) {
  ASSERT_TRUE(send(items_of(2)).ok);
  // Hiding applies to every existing icon.
  ASSERT_TRUE(call("tray_visible", {{"on", false}}).ok);
  EXPECT_FALSE(icon("main").visible);
  EXPECT_FALSE(icon("model-1").visible);

  // An icon made while the tray is hidden is created hidden.
  ASSERT_TRUE(send(items_of(3)).ok);
  EXPECT_FALSE(icon("model-2").visible);
  EXPECT_FALSE(icon("main").visible);

  scribble("main");
  scribble("model-2");
  // Showing makes every icon visible and redraws it, which clears both markers and restores the
  // tooltip from the stored list.
  ASSERT_TRUE(call("tray_visible", {{"on", true}}).ok);
  for (const auto& id : icon_ids()) EXPECT_TRUE(icon(id).visible) << id;
  EXPECT_FALSE(scribbled("main"));
  EXPECT_FALSE(scribbled("model-2"));
  EXPECT_EQ(icon("model-2").tooltip, "item 2");

  // A string where a boolean is required is refused.
  const auto missing = call("tray_visible", {{"on", "yes"}});
  EXPECT_FALSE(missing.ok);
}

class TrayClickTest : public TrayIconsTest {
 protected:
  void SetUp() override {
    TrayIconsTest::SetUp();
    PanelHooks hooks;
    hooks.create = [this](std::optional<platform::Rect> a) { created.push_back(a); };
    hooks.show = [this](std::optional<platform::Rect> a) { shown.push_back(a); };
    // The hook reports the settable last_hide, so a test can place the last hide relative to the
    // fake clock.
    hooks.last_hide_at = [this] { return last_hide; };
    panel_hooks_set(hooks);
  }
  void click(platform::TrayClickKind kind = platform::TrayClickKind::left_up) {
    platform::TrayClick c;
    c.kind = kind;
    // The rect gives x 100, y 1000 and size 24, which the tests read back from the requests passed
    // to the hooks.
    c.icon_rect = platform::Rect{100, 1000, 24, 24, false};
    // The handler is copied out under the lock and then run on the main thread, as the shell would
    // call it.
    auto handler = icon("main").on_click;
    platform::run_on_main([&] { handler(c); });
  }
  void make_panel(bool visible) {
    platform::WindowSpec spec;
    spec.label = "popover";
    spec.visible = visible;
    ASSERT_EQ(fake->window_create(spec, nullptr), "");
  }
  // window_visible gives no value when no window has that label; that case counts as not visible.
  bool panel_visible() { return fake->window_visible("popover") == std::optional<bool>(true); }

  // The fake clock starts at 1,000,000 ms. scoped_ is declared after clock_, so the clock exists
  // before ScopedClock installs it for the test's lifetime.
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(1'000'000);
  ScopedClock scoped_{clock_};
  int64_t last_hide = 0;
  std::vector<std::optional<platform::Rect>> created, shown;
};

TEST_F(TrayClickTest, WithoutPanelTheClickBuildsItAtTheIcon) {
  // Only a left-up click acts; other kinds are ignored.
  click(platform::TrayClickKind::other);
  EXPECT_TRUE(created.empty());
  // With no "popover" window, the click asks for the panel to be created at the icon's rect and
  // never asks for it to be shown.
  click();
  ASSERT_EQ(created.size(), 1u);
  ASSERT_TRUE(created[0].has_value());
  EXPECT_EQ(created[0]->x, 100);
  EXPECT_EQ(created[0]->y, 1000);
  EXPECT_TRUE(shown.empty());
}

TEST_F(TrayClickTest, VisiblePanelHidesAndHiddenOneReopensAfter400Ms) {
  make_panel(true);
  click(platform::TrayClickKind::other);
  EXPECT_TRUE(panel_visible());
  // A left click on a visible panel hides it and does not ask for it to be shown.
  click();
  EXPECT_FALSE(panel_visible());
  EXPECT_TRUE(shown.empty());

  // A focus loss hid the panel just now: the click that follows within 400 ms is its own.
  last_hide = clock_->wall_ms();
  clock_->advance(std::chrono::milliseconds(399));
  // 399 ms after the last hide the click is ignored. At exactly 400 ms it asks for the panel to be
  // shown at the icon's rect of width 24.
  click();
  EXPECT_TRUE(shown.empty());
  clock_->advance(std::chrono::milliseconds(1));
  click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->width, 24);
  EXPECT_TRUE(created.empty());
}

TEST_F(TrayClickTest, ClockSetBackDoesNotBlockTheTray) {
  make_panel(false);
  last_hide = clock_->wall_ms();
  // Setting the clock an hour back makes the time since the last hide negative. The click still
  // shows the panel, so negative time is not treated as within the 400 ms window.
  clock_->set_wall_ms(last_hide - 3'600'000);
  click();
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace tally
