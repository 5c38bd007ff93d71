// Tray icons on the Linux desktop: StatusNotifierItem over D-Bus when a watcher takes the
// items, else XEmbed status icons. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace tally::platform {

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // The desktop's tray: the icons go to a StatusNotifierItem watcher whenever one takes them,
  // to XEmbed status icons while none does (see TrayChoice). An empty bus_address means the
  // session bus.
  static std::unique_ptr<TrayHost> create(std::string_view app_id,
                                          std::string_view bus_address = {});

  virtual std::string add(std::string_view id, const TrayImage& image, std::string_view tooltip,
                          std::function<void(const TrayClick&)> on_click) = 0;
  virtual bool exists(std::string_view id) = 0;
  virtual bool remove(std::string_view id) = 0;
  virtual bool set_image(std::string_view id, const TrayImage& image) = 0;
  virtual bool set_tooltip(std::string_view id, std::string_view tooltip) = 0;
  virtual bool set_visible(std::string_view id, bool visible) = 0;
  virtual std::optional<Rect> rect(std::string_view id) = 0;
};

// Whether a picture can be an icon: its size within bounds and its bytes straight RGBA rows of
// that size.
bool tray_image_fits(const TrayImage& image);

class SniTrayHost;
class StatusIconTrayHost;

// Each icon is a StatusNotifierItem while the session bus can be reached, and a status icon as
// well while no watcher takes the item: none on the bus yet (the tray may start after the
// program, as at log-in), the watcher gone, or one that refuses it. When a watcher takes the
// item its status icon goes; when the item is lost again the status icon comes back, with the
// same picture, tooltip, visibility and click. place() alone decides which shows an icon.
class TrayChoice final : public TrayHost {
 public:
  // `items` may be null (no bus): every icon is then a status icon.
  explicit TrayChoice(std::unique_ptr<SniTrayHost> items);
  ~TrayChoice() override;
  TrayChoice(const TrayChoice&) = delete;
  TrayChoice& operator=(const TrayChoice&) = delete;

  std::string add(std::string_view id, const TrayImage& image, std::string_view tooltip,
                  std::function<void(const TrayClick&)> on_click) override;
  bool exists(std::string_view id) override;
  bool remove(std::string_view id) override;
  bool set_image(std::string_view id, const TrayImage& image) override;
  bool set_tooltip(std::string_view id, std::string_view tooltip) override;
  bool set_visible(std::string_view id, bool visible) override;
  // Where the icon that shows was last seen: the status icon's place, or the item's last click.
  std::optional<Rect> rect(std::string_view id) override;

  // The bus name of an icon's item, "" when it has none.
  std::string bus_name(std::string_view id) const;
  // The status icon shown for an icon, nullptr while a watcher takes its item.
  GtkStatusIcon* status_icon(std::string_view id) const;

 private:
  struct Icon {
    TrayImage image;
    std::string tooltip;
    bool visible = true;
    std::function<void(const TrayClick&)> on_click;
  };
  // Shows the icon by a status icon exactly while no watcher takes its item.
  void place(const std::string& id, const Icon& icon);
  void place_all();
  bool in_fallback(std::string_view id) const;

  std::unique_ptr<SniTrayHost> items_;
  std::unique_ptr<StatusIconTrayHost> fallback_;
  std::map<std::string, Icon, std::less<>> icons_;
};

}  // namespace tally::platform
