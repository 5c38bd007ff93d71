// What the tray icons need of the panel window, as hooks: the panel module (or start-up)
// fills them in, so the tray does not depend on the window code. A hook that is not set does
// nothing (and the last hide time reads as never).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/shell.h"

namespace tally {

struct PanelHooks {
  // Builds the panel on a thread of its own and then shows it at the anchor (the clicked
  // icon's rectangle, when known). Does nothing while another build runs.
  std::function<void(std::optional<platform::Rect> anchor)> create;
  // Shows the existing panel placed at the anchor, or at the icon "main" without one. Main
  // thread.
  std::function<void(std::optional<platform::Rect> anchor)> show;
  // When a focus loss last hid the panel, in milliseconds since the epoch; 0 for never.
  std::function<int64_t()> last_hide_at;
};

namespace panel_hooks_detail {
inline std::mutex mutex;
inline PanelHooks hooks;
}  // namespace panel_hooks_detail

inline void panel_hooks_set(PanelHooks hooks) {
  std::lock_guard lock(panel_hooks_detail::mutex);
  panel_hooks_detail::hooks = std::move(hooks);
}

// A copy, so a hook runs without the lock held.
inline PanelHooks panel_hooks() {
  std::lock_guard lock(panel_hooks_detail::mutex);
  return panel_hooks_detail::hooks;
}

}  // namespace tally
