// XEmbed status icons, the fallback for desktops without a StatusNotifierItem host. The test
// session has no XEmbed tray, so the icons are never embedded and have no geometry here.
#include "platform/linux/gtk/tray_statusicon.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace tally::platform {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
GdkPixbuf* icon_pixbuf(GtkStatusIcon* icon) { return gtk_status_icon_get_pixbuf(icon); }
std::string icon_tooltip(GtkStatusIcon* icon) {
  gchar* text = gtk_status_icon_get_tooltip_text(icon);
  std::string copy = text != nullptr ? text : "<none>";
  g_free(text);
  return copy;
}
bool icon_visible(GtkStatusIcon* icon) { return gtk_status_icon_get_visible(icon) != FALSE; }
#pragma GCC diagnostic pop

// The RGBA bytes of pixel (x, y).
std::vector<int> pixel(GdkPixbuf* pixbuf, int x, int y) {
  // Rows can be padded, so the row start uses the rowstride rather than width times channels. With
  // 4 channels, pixel (1, 0) reads bytes 4 to 7 of row 0, giving {10, 20, 30, 128}. Four bytes are
  // always read, so callers check for alpha first.
  const guint8* row = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* p = row + x * gdk_pixbuf_get_n_channels(pixbuf);
  return {p[0], p[1], p[2], p[3]};
}

// 3 x 2, straight alpha.
TrayImage status_known_picture() {
  // Each row is 3 pixels of 4 bytes. The half-alpha pixel at (1, 0) and the fully transparent one
  // at (2, 0) would change if the host premultiplied the colour by alpha.
  return TrayImage{3, 2, {255, 0, 0, 255, 10,  20,  30,  128, 0, 0,   0,   0,  //
                          1,   2, 3, 4,   255, 255, 255, 255, 0, 128, 255, 255}};
}

// No tray delivers real events here, so a synthetic release is emitted straight on the icon's
// signal; the handler's return value lands in `handled` and is not checked.
void release(GtkStatusIcon* icon, guint button) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.button = button;
  gboolean handled = FALSE;
  g_signal_emit_by_name(icon, "button-release-event", event, &handled);
  gdk_event_free(event);
}

// SetUp fails the test when GTK finds no display. `add` wires each click into `clicks_`, so a test
// can count the clicks and check their kinds.
class StatusIconTray : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  std::string add(const std::string& id, const TrayImage& image = status_known_picture()) {
    return host_.add(id, image, "Tallymere", [this](const TrayClick& c) { clicks_.push_back(c); });
  }

  StatusIconTrayHost host_;
  std::vector<TrayClick> clicks_;
};

TEST_F(StatusIconTray, PictureTooltipAndVisibilityReachTheIcon) {
  // An empty string means the add succeeded, and any other text is a refusal. A null click
  // callback is accepted.
  ASSERT_EQ(host_.add("main", status_known_picture(), "R&D <b>5%</b>", nullptr), "");
  GtkStatusIcon* icon = host_.status_icon("main");
  ASSERT_NE(icon, nullptr);

  GdkPixbuf* pixbuf = icon_pixbuf(icon);
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 2);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  EXPECT_EQ(pixel(pixbuf, 1, 0), (std::vector<int>{10, 20, 30, 128}));  // not premultiplied
  EXPECT_EQ(pixel(pixbuf, 0, 1), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(pixel(pixbuf, 2, 1), (std::vector<int>{0, 128, 255, 255}));
  EXPECT_EQ(icon_tooltip(icon), "R&D <b>5%</b>");  // plain text, as given
  EXPECT_TRUE(icon_visible(icon));

  ASSERT_TRUE(host_.set_image("main", TrayImage{1, 1, {9, 8, 7, 6}}));
  EXPECT_EQ(pixel(icon_pixbuf(icon), 0, 0), (std::vector<int>{9, 8, 7, 6}));
  ASSERT_TRUE(host_.set_tooltip("main", "Claude: 40% left"));
  EXPECT_EQ(icon_tooltip(icon), "Claude: 40% left");
  // The lone 0xFF byte is not valid UTF-8, and it comes back as U+FFFD while the rest of the text
  // is kept.
  ASSERT_TRUE(host_.set_tooltip("main", "bad \xff byte"));
  EXPECT_EQ(icon_tooltip(icon), "bad \uFFFD byte");
  ASSERT_TRUE(host_.set_visible("main", false));
  EXPECT_FALSE(icon_visible(icon));
  ASSERT_TRUE(host_.set_visible("main", true));
  EXPECT_TRUE(icon_visible(icon));
}

TEST_F(StatusIconTray, OnlyTheFirstButtonIsALeftClick) {
  ASSERT_EQ(add("main"), "");
  GtkStatusIcon* icon = host_.status_icon("main");
  ASSERT_NE(icon, nullptr);
  // Button 1 maps to left_up, and buttons 2 and 3 both map to other.
  const struct {
    guint button;
    TrayClickKind kind;
  } cases[] = {{1, TrayClickKind::left_up}, {2, TrayClickKind::other}, {3, TrayClickKind::other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    clicks_.clear();
    release(icon, c.button);
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].kind, c.kind);
    EXPECT_FALSE(clicks_[0].icon_rect);  // not in a tray: no geometry
  }
  // The host itself reports no rectangle either, matching the clicks.
  EXPECT_EQ(host_.rect("main"), std::nullopt);
}

TEST_F(StatusIconTray, RemovingFreesTheIconEvenFromItsOwnClick) {
  ASSERT_EQ(add("model-1"), "");
  int calls = 0;
  ASSERT_EQ(host_.add("main", status_known_picture(), "t",
                      [&](const TrayClick&) {
                        ++calls;
                        // The callback removes its own icon while that icon is still emitting the
                        // signal. The weak pointers below go null only when the object is
                        // finalized, which proves the last reference was dropped.
                        EXPECT_TRUE(host_.remove("main"));
                      }),
            "");
  GtkStatusIcon* main_icon = host_.status_icon("main");
  GtkStatusIcon* model_icon = host_.status_icon("model-1");
  g_object_add_weak_pointer(G_OBJECT(main_icon), reinterpret_cast<gpointer*>(&main_icon));
  g_object_add_weak_pointer(G_OBJECT(model_icon), reinterpret_cast<gpointer*>(&model_icon));

  release(main_icon, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(host_.exists("main"));
  EXPECT_EQ(main_icon, nullptr) << "the icon was not freed";

  EXPECT_TRUE(host_.remove("model-1"));
  EXPECT_EQ(model_icon, nullptr) << "the icon was not freed";
  // After removal, the id is unknown to every call, each of which answers false or null.
  EXPECT_FALSE(host_.remove("model-1"));
  EXPECT_FALSE(host_.set_image("model-1", status_known_picture()));
  EXPECT_FALSE(host_.set_tooltip("model-1", "x"));
  EXPECT_FALSE(host_.set_visible("model-1", true));
  EXPECT_EQ(host_.status_icon("model-1"), nullptr);
}

TEST_F(StatusIconTray, RefusesBadPicturesAndDuplicateIds) {
  // A 2 by 2 picture needs 16 bytes, so 15 bytes is refused, as is an empty 0 by 0 picture.
  // Neither refusal leaves an entry behind.
  EXPECT_NE(add("main", TrayImage{2, 2, std::vector<uint8_t>(15)}), "");
  EXPECT_NE(add("main", TrayImage{0, 0, {}}), "");
  EXPECT_FALSE(host_.exists("main"));
  ASSERT_EQ(add("main"), "");
  GtkStatusIcon* icon = host_.status_icon("main");
  // A duplicate id is refused, and the first icon stays in place.
  EXPECT_NE(add("main"), "");
  EXPECT_EQ(host_.status_icon("main"), icon);
  // Four bytes cannot fill a 4 by 4 picture, so the call fails and the 3-wide pixbuf remains.
  EXPECT_FALSE(host_.set_image("main", TrayImage{4, 4, {1, 2, 3, 4}}));
  EXPECT_EQ(gdk_pixbuf_get_width(icon_pixbuf(icon)), 3);
}

}  // namespace
}  // namespace tally::platform
