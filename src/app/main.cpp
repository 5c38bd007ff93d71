// Tallymere's entry point: the crash hook first, then the configuration on a thread with a
// large stack, then the desktop shell with every command and the set-up hook, until the
// program is asked to quit.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/app_config.h"
#include "config/embedded_assets.h"
#include "platform/linux/gtk/gtk_shell.h"
#include "platform/memory.h"
#include "reports/crash_hook.h"
#include "shell/commands.h"
#include "shell/panel_window.h"
#include "shell/startup.h"
#include "shell/tray_renderer.h"
#include "util/http.h"

int main() {
  // Two arenas hold the passes' allocations: the readers mostly wait on children and sockets.
  tally::platform::heap_arenas_cap(2);
  tally::panic_hook_install();
  tally::http_global_init();

  const tally::AppConfig config = tally::context_build_at_start();

  tally::platform::GtkShellOptions options;
  options.assets = [](std::string_view key) -> std::optional<tally::platform::Asset> {
    auto found = tally::asset_lookup(tally::embedded_assets(), key);
    if (!found) return std::nullopt;
    return tally::platform::Asset{std::move(found->mime), std::move(found->bytes)};
  };
  options.content_security_policy = config.content_security_policy;
  options.on_second_instance = [] { tally::second_instance_handle(); };
  for (int size : tally::kProgramIconSizes)
    options.window_icons.push_back(tally::program_icon_render(size));
  auto shell = tally::platform::gtk_shell_create(std::move(options));
  tally::platform::shell_set(shell);

  tally::commands_install();
  shell->set_command_handler(
      [](tally::platform::CommandCall call) { return tally::ipc_dispatch(std::move(call)); });
  std::string setup_error;
  int code = tally::platform::gtk_shell_run(*shell, [&] {
    setup_error = tally::app_setup(config.version);
    return setup_error.empty();
  });
  // A set-up that failed is fatal: its text goes to standard error and into the crash report.
  if (!setup_error.empty()) tally::fatal_error("error while building the app: " + setup_error);
  if (code != 0) std::fprintf(stderr, "Tallymere could not start its desktop shell\n");
  // Quitting has stopped the tasks already; whatever still runs gets a moment to end, two
  // seconds in all, so the end stays within Quit's bound. The shell goes only when nothing can
  // reach it any more and its display is still there; otherwise the process ends as it is.
  if (!tally::app_shutdown(std::chrono::seconds(2), std::chrono::seconds(2)) ||
      shell->display_lost()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  tally::platform::shell_set(nullptr);
  shell.reset();
  return code;
}
