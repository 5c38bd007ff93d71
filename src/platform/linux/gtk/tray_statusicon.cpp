/*
 * Keeps one GtkStatusIcon per tray id, each held by a StatusIconItem in items_. add checks the id
 * and picture, turns the picture into a pixbuf, makes the icon, sets its tooltip and routes its
 * button releases to the item's on_click. The item's destructor disconnects, hides and releases
 * the icon, so erasing a map entry is all remove needs. Clicks and rect share icon_rect for the
 * icon's place on screen.
 */
#include "platform/linux/gtk/tray_statusicon.h"

#include <gtk/gtk.h>

#include <utility>

namespace tally::platform {

// GtkStatusIcon is deprecated in GTK 3 but is the only XEmbed tray icon GTK has; the
// warnings are silenced for these wrappers alone.
namespace {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
GtkStatusIcon* icon_new(GdkPixbuf* pixbuf) { return gtk_status_icon_new_from_pixbuf(pixbuf); }
void icon_set_pixbuf(GtkStatusIcon* icon, GdkPixbuf* pixbuf) {
  gtk_status_icon_set_from_pixbuf(icon, pixbuf);
}
void icon_set_tooltip(GtkStatusIcon* icon, const char* text) {
  gtk_status_icon_set_tooltip_text(icon, text);
}
void icon_set_visible(GtkStatusIcon* icon, bool visible) {
  gtk_status_icon_set_visible(icon, visible ? TRUE : FALSE);
}
bool icon_embedded(GtkStatusIcon* icon) { return gtk_status_icon_is_embedded(icon) != FALSE; }
bool icon_geometry(GtkStatusIcon* icon, GdkScreen** screen, GdkRectangle* area) {
  return gtk_status_icon_get_geometry(icon, screen, area, nullptr) != FALSE;
}
#pragma GCC diagnostic pop

// GTK wants UTF-8: invalid bytes (and NULs) become U+FFFD.
std::string gtk_valid_utf8(std::string_view text) {
  // The explicit length lets a view without a terminating NUL be read; the result is newly
  // allocated, so it is copied and freed.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string copy = valid;
  g_free(valid);
  return copy;
}

// Straight RGBA rows, as GdkPixbuf keeps them.
GdkPixbuf* pixbuf_from(const TrayImage& image) {
  // g_bytes_new copies the pixels, so the pixbuf never points into the caller's image; the pixbuf
  // keeps its own reference to the bytes.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  // Rows are packed with no padding: a 16-pixel-wide picture has a stride of 64 bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                image.height, image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// The icon's rectangle in physical pixels, while it sits in a tray. (An icon outside any
// tray still reports a 1 x 1 rectangle at 0, 0, which would be a wrong anchor.)
std::optional<Rect> icon_rect(GtkStatusIcon* icon) {
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  if (!icon_embedded(icon) || !icon_geometry(icon, &screen, &area) || screen == nullptr) {
    return std::nullopt;
  }
  // The scale comes from the monitor under the icon's centre: an area of 10, 20, 24 x 24 on a
  // scale-2 monitor gives 20, 40, 48 x 48; with no monitor there, the scale is 1.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(
      gdk_screen_get_display(screen), area.x + area.width / 2, area.y + area.height / 2);
  const double scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale, false};
}

}  // namespace

struct StatusIconItem {
  GtkStatusIcon* icon = nullptr;
  std::function<void(const TrayClick&)> on_click;

  ~StatusIconItem() {
    if (icon == nullptr) return;
    // Disconnecting first means the button handler can never run with a pointer to a deleted item.
    g_signal_handlers_disconnect_by_data(icon, this);
    // Hidden before the reference goes, so the icon leaves the tray even if another reference
    // keeps the object alive.
    icon_set_visible(icon, false);
    g_object_unref(icon);
  }
};

namespace {

gboolean on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
  auto* item = static_cast<StatusIconItem*>(data);
  // Returning FALSE lets other handlers still see the event. Only button 1 is given the left_up
  // kind and an anchor; other buttons pass a default TrayClick.
  if (event == nullptr || !item->on_click) return FALSE;
  TrayClick click;
  if (event->button == 1) {
    click.kind = TrayClickKind::left_up;
    click.icon_rect = icon_rect(icon);
  }
  // A copy: the handler may remove this very icon.
  std::function<void(const TrayClick&)> on_click = item->on_click;
  on_click(click);
  return FALSE;
}

}  // namespace

StatusIconTrayHost::StatusIconTrayHost() = default;
StatusIconTrayHost::~StatusIconTrayHost() = default;

std::string StatusIconTrayHost::add(std::string_view id, const TrayImage& image,
                                    std::string_view tooltip,
                                    std::function<void(const TrayClick&)> on_click) {
  if (items_.find(id) != items_.end()) {
    return "a tray icon with the id " + std::string(id) + " exists already";
  }
  if (!tray_image_fits(image)) return "the tray icon picture does not match its size";
  GdkPixbuf* pixbuf = pixbuf_from(image);
  auto item = std::make_unique<StatusIconItem>();
  item->icon = icon_new(pixbuf);
  // The icon holds its own reference to the pixbuf; ours is dropped whether or not the icon was
  // made.
  g_object_unref(pixbuf);
  if (item->icon == nullptr) return "the status icon could not be made";
  item->on_click = std::move(on_click);
  icon_set_tooltip(item->icon, gtk_valid_utf8(tooltip).c_str());
  // The item's address is the user data; it stays fixed because the map holds the item through a
  // unique_ptr.
  g_signal_connect(item->icon, "button-release-event", G_CALLBACK(on_button_release), item.get());
  items_.emplace(std::string(id), std::move(item));
  // An empty string means success; every failure answers with a message.
  return {};
}

bool StatusIconTrayHost::exists(std::string_view id) { return items_.find(id) != items_.end(); }

bool StatusIconTrayHost::remove(std::string_view id) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

bool StatusIconTrayHost::set_image(std::string_view id, const TrayImage& image) {
  auto it = items_.find(id);
  // A picture that does not fit its size leaves the current image in place.
  if (it == items_.end() || !tray_image_fits(image)) return false;
  GdkPixbuf* pixbuf = pixbuf_from(image);
  icon_set_pixbuf(it->second->icon, pixbuf);
  g_object_unref(pixbuf);
  return true;
}

bool StatusIconTrayHost::set_tooltip(std::string_view id, std::string_view tooltip) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  icon_set_tooltip(it->second->icon, gtk_valid_utf8(tooltip).c_str());
  return true;
}

bool StatusIconTrayHost::set_visible(std::string_view id, bool visible) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  icon_set_visible(it->second->icon, visible);
  return true;
}

std::optional<Rect> StatusIconTrayHost::rect(std::string_view id) {
  auto it = items_.find(id);
  if (it == items_.end()) return std::nullopt;
  return icon_rect(it->second->icon);
}

// The pointer is borrowed and stays valid only until the id is removed.
GtkStatusIcon* StatusIconTrayHost::status_icon(std::string_view id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second->icon;
}

}  // namespace tally::platform
