// Tray icons as XEmbed status icons (GtkStatusIcon), for desktops without a
// StatusNotifierItem host. Needs an initialised GTK; main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/gtk/tray_host.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace tally::platform {

struct StatusIconItem;

class StatusIconTrayHost final : public TrayHost {
 public:
  StatusIconTrayHost();
  ~StatusIconTrayHost() override;
  StatusIconTrayHost(const StatusIconTrayHost&) = delete;
  StatusIconTrayHost& operator=(const StatusIconTrayHost&) = delete;

  std::string add(std::string_view id, const TrayImage& image, std::string_view tooltip,
                  std::function<void(const TrayClick&)> on_click) override;
  bool exists(std::string_view id) override;
  bool remove(std::string_view id) override;
  bool set_image(std::string_view id, const TrayImage& image) override;
  bool set_tooltip(std::string_view id, std::string_view tooltip) override;
  bool set_visible(std::string_view id, bool visible) override;
  // The icon's place in the tray (physical), while it is embedded in one.
  std::optional<Rect> rect(std::string_view id) override;

  // The status icon behind an id, nullptr for an unknown id.
  GtkStatusIcon* status_icon(std::string_view id) const;

 private:
  std::map<std::string, std::unique_ptr<StatusIconItem>, std::less<>> items_;
};

}  // namespace tally::platform
