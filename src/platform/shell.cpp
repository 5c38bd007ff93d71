/*
 * Holds the one installed Shell behind a mutex and gates the calls that put things on screen. Once
 * program_ending() is true, creating answers kProgramEnding and showing or focusing answers false
 * without reaching the do_ methods, while hiding passes through.
 */
#include "platform/shell.h"

#include <mutex>
#include <stdexcept>

#include "util/ending.h"

namespace tally::platform {

namespace {
std::mutex g_shell_mutex;
std::shared_ptr<Shell> g_shell;
}  // namespace

Shell& shell() {
  std::lock_guard lock(g_shell_mutex);
  // Calling shell() before shell_set installs one throws rather than answering a null reference.
  if (!g_shell) throw std::logic_error("no shell installed");
  return *g_shell;
}

void shell_set(std::shared_ptr<Shell> s) {
  std::lock_guard lock(g_shell_mutex);
  g_shell = std::move(s);
}

std::string Shell::window_create(const WindowSpec& spec,
                                 std::function<void(const WindowEvent&)> on_event) {
  if (program_ending()) return kProgramEnding;
  return do_window_create(spec, std::move(on_event));
}

bool Shell::window_show(std::string_view label) {
  return !program_ending() && do_window_show(label);
}

bool Shell::window_focus(std::string_view label) {
  return !program_ending() && do_window_focus(label);
}

std::string Shell::tray_create(std::string_view id, const TrayImage& image,
                               std::string_view tooltip,
                               std::function<void(const TrayClick&)> on_click) {
  if (program_ending()) return kProgramEnding;
  return do_tray_create(id, image, tooltip, std::move(on_click));
}

bool Shell::tray_set_visible(std::string_view id, bool visible) {
  // Hiding a tray icon still reaches the backend while the program ends; only showing one is
  // refused.
  if (visible && program_ending()) return false;
  return do_tray_set_visible(id, visible);
}

// The base class replaces nothing and answers this failure text unless a subclass overrides
// restart.
std::string Shell::restart(const std::string&) { return "this shell cannot restart the program"; }

bool shell_installed() {
  std::lock_guard lock(g_shell_mutex);
  return g_shell != nullptr;
}

}  // namespace tally::platform
