#include "platform/linux/gtk/tray_host.h"

#include "platform/linux/gtk/tray_sni.h"
#include "platform/linux/gtk/tray_statusicon.h"

namespace tally::platform {

std::unique_ptr<TrayHost> TrayHost::create(std::string_view app_id) {
  if (std::unique_ptr<SniTrayHost> sni = SniTrayHost::create(app_id)) return sni;
  return std::make_unique<StatusIconTrayHost>();
}

}  // namespace tally::platform
