/*
 * Chooses, for each tray icon, between a StatusNotifierItem and an XEmbed status icon. icons_
 * keeps every icon's picture, tooltip, visibility and click handler, so a status icon can be
 * rebuilt whenever the item host reports a change in what the watcher takes. place() compares the
 * wanted state with what the fallback holds and adds or removes one status icon. Each setter
 * updates the item and, only while one is shown, the status icon.
 */
#include "platform/linux/gtk/tray_host.h"

#include <glib.h>

#include "platform/linux/gtk/tray_sni.h"
#include "platform/linux/gtk/tray_statusicon.h"

namespace tally::platform {

std::unique_ptr<TrayHost> TrayHost::create(std::string_view app_id, std::string_view bus_address) {
  return std::make_unique<TrayChoice>(SniTrayHost::create(app_id, bus_address));
}

bool tray_image_fits(const TrayImage& image) {
  // A 16 by 16 picture passes only with exactly 16 * 16 * 4 = 1024 bytes.
  constexpr int kMaxSide = 1024;
  return image.width > 0 && image.height > 0 && image.width <= kMaxSide &&
         image.height <= kMaxSide &&
         image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

TrayChoice::TrayChoice(std::unique_ptr<SniTrayHost> items)
    : items_(std::move(items)), fallback_(std::make_unique<StatusIconTrayHost>()) {
  // Any change in what a watcher takes re-places every icon, not just the one that changed.
  if (items_) items_->on_taken_changed([this] { place_all(); });
}

TrayChoice::~TrayChoice() {
  // The items go first, while the status icons their news would reach are still there.
  items_.reset();
}

bool TrayChoice::in_fallback(std::string_view id) const { return fallback_->exists(id); }

void TrayChoice::place(const std::string& id, const Icon& icon) {
  const bool wanted = !items_ || !items_->taken(id);
  // Returns early when the fallback already matches, for example an icon that is wanted and is
  // already a status icon.
  if (wanted == in_fallback(id)) return;
  if (!wanted) {
    fallback_->remove(id);
    return;
  }
  std::string failure = fallback_->add(id, icon.image, icon.tooltip, icon.on_click);
  if (!failure.empty()) {
    g_warning("tray icon %s has no status icon: %s", id.c_str(), failure.c_str());
    return;
  }
  // add() makes the status icon visible, so an icon hidden earlier is hidden again once it is
  // restored.
  if (!icon.visible) fallback_->set_visible(id, false);
}

void TrayChoice::place_all() {
  for (const auto& [id, icon] : icons_) place(id, icon);
}

std::string TrayChoice::add(std::string_view id, const TrayImage& image, std::string_view tooltip,
                            std::function<void(const TrayClick&)> on_click) {
  if (icons_.find(id) != icons_.end()) {
    return "a tray icon with the id " + std::string(id) + " exists already";
  }
  if (!tray_image_fits(image)) return "the tray icon picture does not match its size";
  // Without a bus this default text stays, so the warning or the error names the cause.
  std::string item_failure = "no connection to the session bus";
  if (items_) item_failure = items_->add(id, image, tooltip, on_click);
  auto [it, added] =
      icons_.emplace(std::string(id), Icon{image, std::string(tooltip), true, std::move(on_click)});
  place(it->first, it->second);
  // An existing item counts as success even while no watcher takes it, because the status icon
  // covers for it meanwhile.
  if (items_ && items_->exists(id)) return {};
  if (in_fallback(id)) {
    g_warning("tray icon %s is a status icon only: %s", it->first.c_str(), item_failure.c_str());
    return {};
  }
  // Neither side could show the icon, so its record is dropped and the id can be added again.
  icons_.erase(it);
  return "the tray icon could not be made: " + item_failure;
}

bool TrayChoice::exists(std::string_view id) { return icons_.find(id) != icons_.end(); }

bool TrayChoice::remove(std::string_view id) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  if (items_) items_->remove(id);
  fallback_->remove(id);
  icons_.erase(it);
  return true;
}

bool TrayChoice::set_image(std::string_view id, const TrayImage& image) {
  auto it = icons_.find(id);
  if (it == icons_.end() || !tray_image_fits(image)) return false;
  it->second.image = image;
  if (items_) items_->set_image(id, image);
  // A hidden-by-watcher icon keeps the new picture in icons_ for when its status icon comes back.
  if (in_fallback(id)) fallback_->set_image(id, image);
  return true;
}

bool TrayChoice::set_tooltip(std::string_view id, std::string_view tooltip) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  it->second.tooltip = std::string(tooltip);
  if (items_) items_->set_tooltip(id, tooltip);
  if (in_fallback(id)) fallback_->set_tooltip(id, tooltip);
  return true;
}

bool TrayChoice::set_visible(std::string_view id, bool visible) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  it->second.visible = visible;
  if (items_) items_->set_visible(id, visible);
  if (in_fallback(id)) fallback_->set_visible(id, visible);
  return true;
}

std::optional<Rect> TrayChoice::rect(std::string_view id) {
  if (icons_.find(id) == icons_.end()) return std::nullopt;
  // The status icon's place is known directly; the item's rect exists only after an Activate.
  if (in_fallback(id)) return fallback_->rect(id);
  return items_ ? items_->rect(id) : std::nullopt;
}

std::string TrayChoice::bus_name(std::string_view id) const {
  return items_ ? items_->bus_name(id) : std::string();
}

GtkStatusIcon* TrayChoice::status_icon(std::string_view id) const {
  return fallback_->status_icon(id);
}

}  // namespace tally::platform
