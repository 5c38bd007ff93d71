#include "platform/linux/gtk/gtk_windows.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "platform/linux/gtk/gtk_main_post.h"
#include "platform/linux/gtk/x_serials.h"

namespace tally::platform {

struct GtkWindows::Entry {
  GtkWindows* owner = nullptr;
  std::string label;
  WindowSpec spec;
  GtkWidget* window = nullptr;
  GtkWidget* content = nullptr;
  EventHandler on_event;
  bool minimized = false;
  // A focus change is told only as one of the window's present showing. X tells of a focus
  // change some time after it happens, and the handler hears of it later still (from the
  // main loop): the focus a window gains as it is shown, and the focus it loses as it is
  // hidden, can reach either after it has been shown again (three quick clicks on the tray
  // icon), and must not read as the new showing's.
  // `showing` counts the times a hidden window was shown; the count is shared with the
  // deliveries on their way, which check it when they run.
  std::shared_ptr<uint64_t> showing = std::make_shared<uint64_t>(0);
  // The X request from which the present showing is the window's: a focus gain X made before
  // it carried out that request is a gain of an earlier showing.
  unsigned long showing_from_request = 0;
  // The serial of the last X event GDK read for the window. GDK reads no further event while
  // one it made of it waits to be handled, so a focus handler finds its own event's here.
  unsigned long event_serial = 0;
  bool focused_in_showing = false;
  std::optional<Point> last_position;
  std::optional<Size> last_size;
  // What was last asked for, in logical pixels: asking again for what the window already
  // has would send the X server new size hints and a configure request, and the page gets
  // laid out and painted again for nothing.
  std::optional<std::pair<int, int>> asked_size;
  std::optional<std::pair<int, int>> asked_position;
};

namespace {

// Pins a window's size: the window manager offers no resizing, our own resizes still work.
void size_fix(GtkWindow* window, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

using Entry = GtkWindows::Entry;

// X11 keeps window coordinates in 16 bits; anything outside would wrap around.
int clamp_x11(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v), -32768.0, 32767.0));
}

int scale_of(const Entry* e) { return std::max(1, gtk_widget_get_scale_factor(e->window)); }

bool mapped(const Entry* e) {
  return gtk_widget_get_mapped(e->window) && gtk_widget_get_window(e->window) != nullptr;
}

// The outer (frame) rectangle in logical pixels.
GdkRectangle frame_rect(const Entry* e) {
  GdkRectangle r{0, 0, 0, 0};
  if (mapped(e)) {
    gdk_window_get_frame_extents(gtk_widget_get_window(e->window), &r);
    return r;
  }
  gtk_window_get_position(GTK_WINDOW(e->window), &r.x, &r.y);
  gtk_window_get_size(GTK_WINDOW(e->window), &r.width, &r.height);
  return r;
}

void deliver(const Entry* e, WindowEvent event) {
  if (!e->on_event) return;
  gtk_main_post([handler = e->on_event, event] { handler(event); });
}

// A focus change reaches the handler only while the window is still in the showing it
// belongs to.
void deliver_in_showing(const Entry* e, WindowEventKind kind) {
  if (!e->on_event) return;
  gtk_main_post([handler = e->on_event, showing = e->showing, in = *e->showing, kind] {
    if (*showing == in) handler({kind, 0, 0});
  });
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  // X made it before it showed the window again: a gain of an earlier showing, heard late.
  if (e->event_serial < e->showing_from_request) return FALSE;
  e->focused_in_showing = true;
  deliver_in_showing(e, WindowEventKind::focus_gained);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  if (!std::exchange(e->focused_in_showing, false)) return FALSE;
  deliver_in_showing(e, WindowEventKind::focus_lost);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  const int s = scale_of(e);
  GdkRectangle frame = frame_rect(e);
  Point position{static_cast<double>(frame.x) * s, static_cast<double>(frame.y) * s};
  Size size{static_cast<double>(event->width) * s, static_cast<double>(event->height) * s};
  if (!e->last_position || e->last_position->x != position.x || e->last_position->y != position.y) {
    e->last_position = position;
    deliver(e, {WindowEventKind::moved, static_cast<int32_t>(position.x),
                static_cast<int32_t>(position.y)});
  }
  if (!e->last_size || e->last_size->width != size.width || e->last_size->height != size.height) {
    e->last_size = size;
    deliver(e, {WindowEventKind::resized, 0, 0});
  }
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  deliver(static_cast<Entry*>(data), {WindowEventKind::close_requested, 0, 0});
  return TRUE;  // the program decides whether the window goes
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<Entry*>(data)->minimized =
      (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void on_realize(GtkWidget* widget, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  if (!e->spec.maximizable) {
    // "All functions except" the listed ones.
    gdk_window_set_functions(gtk_widget_get_window(widget),
                             static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  }
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  deliver(static_cast<Entry*>(data), {WindowEventKind::scale_changed, 0, 0});
}

void on_displays_changed(GdkScreen*, gpointer data) {
  deliver(static_cast<Entry*>(data), {WindowEventKind::scale_changed, 0, 0});
}

void screen_handlers_drop(Entry* e) {
  if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, e);
}

gboolean on_draw_clear(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

}  // namespace

bool screen_see_through() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen != nullptr && gdk_screen_is_composited(screen) &&
         gdk_screen_get_rgba_visual(screen) != nullptr;
}

GtkWindows::GtkWindows() = default;

GtkWindows::~GtkWindows() {
  for (auto& [label, e] : windows_) {
    g_signal_handlers_disconnect_by_data(e->window, e.get());
    x_serial_unwatch(gtk_widget_get_window(e->window), &e->event_serial);
    screen_handlers_drop(e.get());
    gtk_widget_destroy(e->window);
  }
  windows_.clear();
}

GtkWindows::Entry* GtkWindows::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkWindows::forget(Entry* entry) {
  auto it = windows_.find(entry->label);
  if (it != windows_.end() && it->second.get() == entry) windows_.erase(it);
}

void GtkWindows::on_destroyed(GtkWidget* widget, void* data) {
  auto* e = static_cast<Entry*>(data);
  deliver(e, {WindowEventKind::destroyed, 0, 0});
  g_signal_handlers_disconnect_by_data(widget, e);
  x_serial_unwatch(gtk_widget_get_window(widget), &e->event_serial);
  screen_handlers_drop(e);
  e->owner->forget(e);  // frees e
}

std::string GtkWindows::create(const WindowSpec& spec, GtkWidget* content, EventHandler on_event) {
  auto fail = [content](std::string text) {
    if (content != nullptr) {
      g_object_ref_sink(content);
      gtk_widget_destroy(content);
      g_object_unref(content);
    }
    return text;
  };
  if (spec.label.empty()) return fail("a window needs a label");
  if (find(spec.label) != nullptr)
    return fail("a window labelled \"" + spec.label + "\" already exists");
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return fail("no display to open a window on");

  auto entry = std::make_unique<Entry>();
  Entry* e = entry.get();
  e->owner = this;
  e->label = spec.label;
  e->spec = spec;
  e->on_event = std::move(on_event);
  e->content = content;
  e->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(e->window);

  gtk_window_set_title(w, spec.title.c_str());
  gtk_window_set_decorated(w, spec.decorations);
  // A fixed-size window stays resizable for GTK, which ignores resizes of non-resizable
  // windows; equal minimum and maximum sizes keep the user from resizing it.
  gtk_window_set_resizable(w, TRUE);
  gtk_window_set_skip_taskbar_hint(w, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, spec.skip_taskbar);
  gtk_window_set_keep_above(w, spec.always_on_top);
  gtk_window_set_focus_on_map(w, spec.focused);
  if (spec.all_workspaces) gtk_window_stick(w);
  // See-through needs an RGBA visual and a compositor; without a compositor the window keeps
  // the theme's opaque background instead of showing black where the page is transparent.
  GdkVisual* rgba =
      spec.transparent && screen_see_through() ? gdk_screen_get_rgba_visual(screen) : nullptr;
  if (rgba != nullptr) {
    gtk_widget_set_visual(e->window, rgba);
    gtk_widget_set_app_paintable(e->window, TRUE);
    g_signal_connect(e->window, "draw", G_CALLBACK(on_draw_clear), nullptr);
  }

  const int width = std::clamp(static_cast<int>(std::lround(spec.width)), 1, 32767);
  const int height = std::clamp(static_cast<int>(std::lround(spec.height)), 1, 32767);
  if (content != nullptr) {
    gtk_container_add(GTK_CONTAINER(e->window), content);
    gtk_widget_show(content);
  }
  if (!spec.resizable) size_fix(w, width, height);
  gtk_window_set_default_size(w, width, height);

  g_signal_connect(e->window, "focus-in-event", G_CALLBACK(on_focus_in), e);
  g_signal_connect(e->window, "focus-out-event", G_CALLBACK(on_focus_out), e);
  g_signal_connect(e->window, "configure-event", G_CALLBACK(on_configure), e);
  g_signal_connect(e->window, "delete-event", G_CALLBACK(on_delete), e);
  g_signal_connect(e->window, "window-state-event", G_CALLBACK(on_window_state), e);
  g_signal_connect(e->window, "realize", G_CALLBACK(on_realize), e);
  g_signal_connect(e->window, "destroy", G_CALLBACK(&GtkWindows::on_destroyed), e);
  g_signal_connect(e->window, "notify::scale-factor", G_CALLBACK(on_scale_changed), e);
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_displays_changed), e);

  windows_.emplace(spec.label, std::move(entry));
  gtk_widget_realize(e->window);
  x_serial_watch(gtk_widget_get_window(e->window), &e->event_serial);
  if (spec.visible) gtk_widget_show(e->window);
  return {};
}

bool GtkWindows::exists(std::string_view label) const { return find(label) != nullptr; }

bool GtkWindows::destroy(std::string_view label) {
  Entry* e = find(label);
  if (e == nullptr) return false;
  gtk_widget_destroy(e->window);  // the destroy handler forgets the entry
  return true;
}

bool GtkWindows::show(std::string_view label) {
  Entry* e = find(label);
  if (e == nullptr) return false;
  if (e->minimized) gtk_window_deiconify(GTK_WINDOW(e->window));
  // A hidden window begins a new showing; one already shown stays in its own.
  if (!gtk_widget_get_visible(e->window)) {
    ++*e->showing;
    e->focused_in_showing = false;
    e->showing_from_request = x_next_request(gtk_widget_get_display(e->window));
  }
  gtk_widget_show(e->window);
  return true;
}

bool GtkWindows::hide(std::string_view label) {
  Entry* e = find(label);
  if (e == nullptr) return false;
  gtk_widget_hide(e->window);
  return true;
}

bool GtkWindows::focus(std::string_view label) {
  Entry* e = find(label);
  if (e == nullptr || !gtk_widget_get_visible(e->window)) return false;
  gtk_window_present_with_time(GTK_WINDOW(e->window), gtk_get_current_event_time());
  return true;
}

bool GtkWindows::minimize(std::string_view label) {
  Entry* e = find(label);
  if (e == nullptr) return false;
  gtk_window_iconify(GTK_WINDOW(e->window));
  return true;
}

std::optional<bool> GtkWindows::visible(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  return gtk_widget_get_visible(e->window) != FALSE;
}

std::optional<bool> GtkWindows::minimized(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  return e->minimized;
}

std::optional<bool> GtkWindows::focused(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  return gtk_window_is_active(GTK_WINDOW(e->window)) != FALSE;
}

bool GtkWindows::set_position(std::string_view label, int32_t x, int32_t y) {
  Entry* e = find(label);
  if (e == nullptr) return false;
  const double s = scale_of(e);
  const std::pair<int, int> to{clamp_x11(x / s), clamp_x11(y / s)};
  // The last configure tells where the window is; a move by the user or the window manager
  // since the last ask makes the same ask count again.
  const bool there = e->last_position && e->last_position->x == to.first * s &&
                     e->last_position->y == to.second * s;
  if (e->asked_position == to && there) return true;
  e->asked_position = to;
  gtk_window_move(GTK_WINDOW(e->window), to.first, to.second);
  return true;
}

std::optional<Point> GtkWindows::outer_position(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  const int s = scale_of(e);
  GdkRectangle r = frame_rect(e);
  return Point{static_cast<double>(r.x) * s, static_cast<double>(r.y) * s};
}

std::optional<Point> GtkWindows::inner_position(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  if (!mapped(e)) return outer_position(label);
  const int s = scale_of(e);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(e->window), &x, &y);
  return Point{static_cast<double>(x) * s, static_cast<double>(y) * s};
}

std::optional<Size> GtkWindows::outer_size(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  const int s = scale_of(e);
  GdkRectangle r = frame_rect(e);
  return Size{static_cast<double>(r.width) * s, static_cast<double>(r.height) * s};
}

std::optional<Size> GtkWindows::inner_size(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  const int s = scale_of(e);
  int w = 0, h = 0;
  if (mapped(e)) {
    GdkWindow* gw = gtk_widget_get_window(e->window);
    w = gdk_window_get_width(gw);
    h = gdk_window_get_height(gw);
  } else {
    gtk_window_get_size(GTK_WINDOW(e->window), &w, &h);
  }
  return Size{static_cast<double>(w) * s, static_cast<double>(h) * s};
}

bool GtkWindows::set_inner_size(std::string_view label, double width, double height) {
  Entry* e = find(label);
  if (e == nullptr || std::isnan(width) || std::isnan(height)) return false;
  const int w = static_cast<int>(std::clamp(std::round(width), 1.0, 32767.0));
  const int h = static_cast<int>(std::clamp(std::round(height), 1.0, 32767.0));
  GtkWindow* window = GTK_WINDOW(e->window);
  int now_w = 0, now_h = 0;
  gtk_window_get_size(window, &now_w, &now_h);
  if (e->asked_size == std::pair{w, h} && now_w == w && now_h == h) return true;
  e->asked_size = std::pair{w, h};
  if (!e->spec.resizable) size_fix(window, w, h);
  gtk_window_resize(window, w, h);
  return true;
}

bool GtkWindows::set_always_on_top(std::string_view label, bool on) {
  Entry* e = find(label);
  if (e == nullptr) return false;
  gtk_window_set_keep_above(GTK_WINDOW(e->window), on);
  return true;
}

std::optional<double> GtkWindows::scale(std::string_view label) const {
  Entry* e = find(label);
  if (e == nullptr) return std::nullopt;
  return static_cast<double>(scale_of(e));
}

namespace {

Monitor monitor_of(GdkMonitor* m) {
  const double s = std::max(1, gdk_monitor_get_scale_factor(m));
  GdkRectangle g, wa;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &wa);
  Monitor out;
  out.bounds = {g.x * s, g.y * s, g.width * s, g.height * s, false};
  out.work = {wa.x * s, wa.y * s, wa.width * s, wa.height * s, false};
  out.scale = s;
  out.primary = gdk_monitor_is_primary(m) != FALSE;
  return out;
}

GdkDevice* pointer_device() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  return seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
}

}  // namespace

std::optional<Monitor> GtkWindows::monitor(std::string_view label) const {
  Entry* e = find(label);
  GdkDisplay* display = gdk_display_get_default();
  if (e == nullptr || display == nullptr) return std::nullopt;
  GdkMonitor* m = nullptr;
  if (GdkWindow* gw = gtk_widget_get_window(e->window); gw != nullptr && mapped(e)) {
    m = gdk_display_get_monitor_at_window(display, gw);
  } else {
    GdkRectangle r = frame_rect(e);
    m = gdk_display_get_monitor_at_point(display, r.x, r.y);
  }
  if (m == nullptr) return std::nullopt;
  return monitor_of(m);
}

bool GtkWindows::start_dragging(std::string_view label) {
  Entry* e = find(label);
  GdkDevice* pointer = pointer_device();
  if (e == nullptr || pointer == nullptr || !gtk_widget_get_visible(e->window)) return false;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(e->window), 1, x, y, gtk_get_current_event_time());
  return true;
}

GtkWidget* GtkWindows::widget(std::string_view label) const {
  Entry* e = find(label);
  return e == nullptr ? nullptr : e->window;
}

std::optional<std::vector<Monitor>> GtkWindows::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  std::vector<Monitor> out;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(monitor_of(m));
  }
  return out;
}

bool GtkWindows::primary_button_down() {
  // The X server applies a swapped button mapping itself: button 1 is always the primary one.
  GdkDevice* pointer = pointer_device();
  GdkDisplay* display = gdk_display_get_default();
  if (pointer == nullptr || display == nullptr) return false;
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  gdk_device_get_state(pointer, root, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

}  // namespace tally::platform
