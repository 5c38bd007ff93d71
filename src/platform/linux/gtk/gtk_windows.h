// The program's top-level GTK windows by label: creation from a WindowSpec, the window
// operations and queries of the shell in physical pixels, monitors, the pointer, and window
// events delivered to each window's handler on a later turn of the main loop. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

typedef struct _GtkWidget GtkWidget;

namespace tally::platform {

// Whether a window asked to be transparent can be see-through on the default screen: only
// with a compositor and an RGBA visual. Without them it keeps an opaque background.
bool screen_see_through();

class GtkWindows {
 public:
  using EventHandler = std::function<void(const WindowEvent&)>;

  GtkWindows();
  ~GtkWindows();
  GtkWindows(const GtkWindows&) = delete;
  GtkWindows& operator=(const GtkWindows&) = delete;

  // Builds the window around `content` (may be null, for a window without a page); the
  // window takes the content. Answers "" or the failure text.
  std::string create(const WindowSpec& spec, GtkWidget* content, EventHandler on_event);

  bool exists(std::string_view label) const;
  bool destroy(std::string_view label);
  bool show(std::string_view label);
  bool hide(std::string_view label);
  bool focus(std::string_view label);
  bool minimize(std::string_view label);
  std::optional<bool> visible(std::string_view label) const;
  std::optional<bool> minimized(std::string_view label) const;
  std::optional<bool> focused(std::string_view label) const;
  bool set_position(std::string_view label, int32_t x, int32_t y);
  std::optional<Point> outer_position(std::string_view label) const;
  std::optional<Point> inner_position(std::string_view label) const;
  std::optional<Size> outer_size(std::string_view label) const;
  std::optional<Size> inner_size(std::string_view label) const;
  bool set_inner_size(std::string_view label, double width, double height);
  bool set_always_on_top(std::string_view label, bool on);
  std::optional<double> scale(std::string_view label) const;
  std::optional<Monitor> monitor(std::string_view label) const;
  bool start_dragging(std::string_view label);

  GtkWidget* widget(std::string_view label) const;

  static std::optional<std::vector<Monitor>> monitors();
  static bool primary_button_down();

  struct Entry;

 private:
  Entry* find(std::string_view label) const;
  void forget(Entry* entry);
  static void on_destroyed(GtkWidget* widget, void* data);

  std::map<std::string, std::unique_ptr<Entry>, std::less<>> windows_;
};

}  // namespace tally::platform
