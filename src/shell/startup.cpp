#include "shell/startup.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "accounts/accounts_step.h"
#include "core/app_paths.h"
#include "core/events.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "keyed/github/device_signin.h"
#include "platform/shell.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/report_sender.h"
#include "reports/updates.h"
#include "shell/commands.h"
#include "shell/dock_window.h"
#include "shell/flags.h"
#include "shell/meter_window.h"
#include "shell/panel_window.h"
#include "shell/shell_commands.h"
#include "shell/strip_commands.h"
#include "shell/tray_icons.h"
#include "sources.h"
#include "start/autostart_task.h"
#include "start/start_commands.h"
#include "start/wake_run.h"
#include "util/ending.h"
#include "util/files.h"

namespace tally {

namespace {

// Events of the core go to every page window.
class PageEventSink : public EventSink {
 public:
  bool emit(std::string_view event, const std::string& payload) override {
    return platform::shell_installed() && platform::shell().page_emit("", event, payload);
  }
};

// The running refresh loop's stop signal; none before set-up.
std::mutex g_loop_mutex;
std::shared_ptr<StopSignal> g_loop_stop;  // guarded by g_loop_mutex
std::atomic<bool> g_quitting{false};

// How long quitting waits for a write of a file to end: a disk may take seconds for each
// flush (a USB stick, a network home, heavy write-back), and a settings save flushes twice. The
// files' queues go on as long as their jobs keep ending, up to the whole wait: a session
// manager kills a program that has not ended 90 s after it was asked to (systemd's stop
// time-out), and a write cut there is lost half-way. Reads are not waited for: the end stops
// them (util/ending.h).
constexpr std::chrono::milliseconds kQuitStill{std::chrono::seconds(30)};
constexpr std::chrono::milliseconds kQuitTotal{std::chrono::seconds(60)};
std::atomic<int64_t> g_quit_still_ms{kQuitStill.count()};
std::atomic<int64_t> g_quit_total_ms{kQuitTotal.count()};
// How long the end lets the tasks that write nothing unwind once their reads were cut (util/
// ending.h), from the start of its waits: a moment, never a wait on them.
constexpr std::chrono::milliseconds kEndUnwind{250};

// The refresh loop's period in milliseconds.
std::atomic<int64_t> g_refresh_period_ms{60000};

// The windows and the tray icons go the moment the end begins, though the program may still
// write for a while: what the user sees is that it quit. Main thread. A display that is gone
// took them with it, and may not be asked anything any more.
void windows_and_icons_end() {
  auto& shell = platform::shell();
  if (shell.display_lost()) return;
  for (std::string_view label : {kPanelLabel, kMeterLabel, kDockLabel}) {
    if (shell.window_exists(label)) shell.window_hide(label);
  }
  for (std::size_t index = 0; index < kTrayIconMax; ++index) {
    const std::string id = tray_icon_id(index);
    if (shell.tray_exists(id)) shell.tray_remove(id);
  }
}

}  // namespace

bool panel_position_saved(const std::optional<json>& parsed) {
  if (!parsed || !parsed->is_object()) return false;
  auto numbers = [&](const char* a, const char* b) {
    auto ia = parsed->find(a), ib = parsed->find(b);
    return ia != parsed->end() && ib != parsed->end() && ia->is_number() && ib->is_number();
  };
  return numbers("lx", "ly") || numbers("x", "y");
}

void commands_install() {
  core_commands_install();
  shell_commands_install();
  files_commands_install();
  links_commands_install();
  panel_commands_install();
  tray_commands_install();
  strip_commands_install();
  meter_commands_install();
  panel_hooks_install();
  start_commands_install();
  event_sink_set(std::make_shared<PageEventSink>());
}

std::string app_setup(const std::string& version) {
  auto& shell = platform::shell();
  const auto data_dir = data_dir_get();
  sources_install();
  accounts_pass_install();

  error_context_set_up(version, data_dir);
  report_settings_reader_set(report_settings_read);
  errreport_init_thread_spawn(data_dir);

  // Temporary files of writes that a killed process left behind.
  if (!data_dir.empty()) temp_files_stale_remove(data_dir);
  // Whether an update installed before this start is the version now running; before the
  // pages load, so their first check already knows.
  update_install_settle(data_dir);

  const Settings settings = Settings::read(data_dir);
  on_top_flag = settings.on_top();
  dock_flag = settings.dock();

  // The windows' saved places, read once here; later reads take the copies in memory.
  const std::optional<json> panel_place = panel_position_load();
  strip_position_load();

  shell.set_notification_click_handler([] { notification_click_handle(); });
  // A log-out ends the program as Quit does: what the user did is written first.
  shell.set_end_request_handler([] { app_quit(0); });
  panel_build();
  panel_pinned = panel_position_saved(panel_place);
  dock_window_set(dock_flag);

  if (std::string err = tray_icon_create(tray_icon_build("main")); !err.empty()) {
    return "the tray icon could not be made: " + err;
  }

  // A first run opens the panel. A link at settings.json is the user's settings even while
  // where it leads is away (a network home that comes up late): no first run.
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(data_dir / "settings.json", ec))) {
    panel_show(std::nullopt);
  }

  // The first start switches start at log-in on, once: the entry and the marker that says so
  // are written off the main thread, in their place among the pages' commands of the entry,
  // and the panel shows without waiting for the disk.
  // Without a thread for it, and so without the marker, the next start tries again.
  file_queue_post(command_spec_find("autostart_set")->queue, [data_dir] {
    std::error_code error;
    if (std::filesystem::exists(data_dir / "autostart-set", error)) return;
    dir_create_all(data_dir);
    std::string err = platform::shell().autostart_set(true);
    if (err.empty()) {
      file_write_atomic(data_dir / "autostart-set", "1");
    } else {
      error_report_submit("autostart", err, "", std::nullopt);
    }
  });

  // The loops hold their stop signal, so the signal outlives every wait on it: first the
  // Auto-Starter, then the refresh loop.
  auto stop = std::make_shared<StopSignal>();
  {
    std::lock_guard lock(g_loop_mutex);
    g_loop_stop = stop;
  }
  worker_pool().post([stop] { autostart_task(*stop, autostart_tick_period()); });
  worker_pool().post([stop, period = refresh_period()] { refresh_loop(period, *stop); });
  return {};
}

std::chrono::milliseconds refresh_period() {
  return std::chrono::milliseconds(g_refresh_period_ms.load());
}

void refresh_period_set(std::chrono::milliseconds period) { g_refresh_period_ms = period.count(); }

bool app_shutdown(std::chrono::milliseconds still, std::chrono::milliseconds total) {
  const auto start = std::chrono::steady_clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::time_point::max() - start);
  const auto deadline = total < room ? start + total : std::chrono::steady_clock::time_point::max();
  std::shared_ptr<StopSignal> stop;
  {
    std::lock_guard lock(g_loop_mutex);
    stop = g_loop_stop;
  }
  // The reads, checks and sends under way stop, and their tools' process groups are killed.
  program_ending_begin();
  if (stop) stop->request();
  // Start runs still under way end with everything they started.
  wake_runs_kill_all();
  // A GitHub sign-in's polling task waits up to a minute between requests: ending the flow
  // wakes it so it ends at once.
  github_flow_reset();
  // Only the writes of the user's files and keys are waited for, wherever they run; the other
  // tasks, their reads cut, get a moment to unwind. Worker tasks may wait on blocking jobs (a
  // key saved in the secret store) and queue writes of files, so the blocking pool, which runs
  // the files' queues, takes work until the workers' writes have ended, and goes last; both
  // within the one deadline.
  const auto unwind = std::min(start + kEndUnwind, deadline);
  const bool workers = worker_pool().stop(still, deadline, unwind);
  const bool blocking = blocking_pool().stop(still, deadline, unwind);
  return workers && blocking;
}

void quit_waits_set(std::chrono::milliseconds still, std::chrono::milliseconds total) {
  g_quit_still_ms = still.count();
  g_quit_total_ms = total.count();
}

void app_quit(int code) {
  // Only the first request acts: a second Quit, or the session's request to end while the
  // saves are written, neither starts the wait again nor makes it longer.
  if (g_quitting.exchange(true)) return;
  // From the moment quitting is answered the reads, checks and sends stop (their tools killed,
  // their transfers cut, the page's calls refused) and no new task starts: queued and later
  // tasks are dropped at once; the writes, queued or under way, are waited for below.
  program_ending_begin();
  worker_pool().stop_taking();
  if (platform::shell().on_main_thread()) {
    windows_and_icons_end();
  } else {
    platform::shell().post_to_main(windows_and_icons_end);
  }
  const std::chrono::milliseconds still(g_quit_still_ms.load());
  const std::chrono::milliseconds total(g_quit_total_ms.load());
  // Tasks may still need the main thread on their way out, so they are stopped from a thread
  // of its own while the main loop goes on; the shell is asked to end after them.
  auto finish = [code, still, total] {
    // A start of the program from now on waits for this copy to end, then runs.
    platform::shell().end_begin();
    const auto start = std::chrono::steady_clock::now();
    app_shutdown(still, total);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    platform::shell().exit(code);
    // After the shell was asked to end: a log on a disk that never answers holds nothing. Only
    // writes cut are worth a line: the reads left running were told to stop.
    if (worker_pool().writes_cut() || blocking_pool().writes_cut()) {
      poll_log_append("quit: writes of files still under way after " +
                      std::to_string(waited.count() / 1000) + " s; the program ends without them");
    }
  };
  try {
    std::thread(finish).detach();
  } catch (const std::system_error&) {
    platform::shell().end_begin();
    platform::shell().exit(code);
  }
}

void app_resume() {
  {
    std::lock_guard lock(g_loop_mutex);
    g_loop_stop.reset();
  }
  worker_pool().resume();
  blocking_pool().resume();
  wake_runs_resume();
  program_ending_reset();
  g_quitting = false;
}

}  // namespace tally
