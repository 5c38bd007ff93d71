// Tray icons on the Linux desktop: StatusNotifierItem over D-Bus when a host watches for
// items, else XEmbed status icons. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace tally::platform {

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Picks the StatusNotifierItem host when a watcher is on the session bus, else XEmbed.
  static std::unique_ptr<TrayHost> create(std::string_view app_id);

  virtual std::string add(std::string_view id, const TrayImage& image, std::string_view tooltip,
                          std::function<void(const TrayClick&)> on_click) = 0;
  virtual bool exists(std::string_view id) = 0;
  virtual bool remove(std::string_view id) = 0;
  virtual bool set_image(std::string_view id, const TrayImage& image) = 0;
  virtual bool set_tooltip(std::string_view id, std::string_view tooltip) = 0;
  virtual bool set_visible(std::string_view id, bool visible) = 0;
  virtual std::optional<Rect> rect(std::string_view id) = 0;
};

}  // namespace tally::platform
