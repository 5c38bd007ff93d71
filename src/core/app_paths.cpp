#include "core/app_paths.h"

#include "platform/user.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/home_dir.h"

namespace tally {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback under
// the home folder. The user database stands in for a missing HOME so state never lands in
// whatever folder the program was started from.
std::filesystem::path xdg_base(const char* variable, const char* fallback, bool account_home) {
  if (auto v = env_text(variable); v && !v->empty() && (*v)[0] == '/') return *v;
  auto home = home_dir_get();
  if (!home && account_home) home = platform::user_home_from_account();
  if (!home) return {};
  return std::filesystem::path(*home) / fallback;
}

}  // namespace

int64_t now_ms() { return clock()->wall_ms(); }

std::filesystem::path data_dir_get() {
  auto base = xdg_base("XDG_DATA_HOME", ".local/share", true);
  if (base.empty()) return {};
  return base / kBundleIdentifier;
}

std::filesystem::path log_dir_get() {
  auto base = xdg_base("XDG_STATE_HOME", ".local/state", false);
  if (base.empty()) return {};
  return base / "Tallymere" / "Logs";
}

}  // namespace tally
