#include "platform/shell.h"

#include <mutex>
#include <stdexcept>

namespace tally::platform {

namespace {
std::mutex g_shell_mutex;
std::shared_ptr<Shell> g_shell;
}  // namespace

Shell& shell() {
  std::lock_guard lock(g_shell_mutex);
  if (!g_shell) throw std::logic_error("no shell installed");
  return *g_shell;
}

void shell_set(std::shared_ptr<Shell> s) {
  std::lock_guard lock(g_shell_mutex);
  g_shell = std::move(s);
}

std::string Shell::restart(const std::string&) { return "this shell cannot restart the program"; }

bool shell_installed() {
  std::lock_guard lock(g_shell_mutex);
  return g_shell != nullptr;
}

}  // namespace tally::platform
