/*
 * Writes, removes and checks the per-user XDG autostart entry that starts this program at log-in.
 * autostart_entry_path picks the folder, and autostart_write reads this binary's path from
 * /proc/self/exe. It quotes that path with desktop_exec_quote into autostart_entry_text and writes
 * the file atomically with mode 0644. autostart_exists reports whether the entry is there, and
 * autostart_temp_files_remove sweeps leftovers of interrupted writes from the same folder.
 */
#include "platform/linux/gtk/gtk_autostart.h"

#include <system_error>

#include "util/env.h"
#include "util/files.h"
#include "util/home_dir.h"

namespace tally::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryName = "com.kestrelwick.ombrisca.desktop";

}  // namespace

// Two passes, in this order: Exec quoting, then string-value escaping. For a"b% the first pass
// gives "a\"b%%", and the second doubles its backslash into "a\\"b%%".
std::string desktop_exec_quote(std::string_view arg) {
  // Inside double quotes, `"`, "`", "$" and "\" take a backslash; "%" doubles, or it would
  // start a field code.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Then the escapes of every string value, which readers undo first: "\\", "\n", "\t", "\r".
  std::string out;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<fs::path> autostart_entry_path() {
  fs::path base;
  // A relative XDG_CONFIG_HOME is treated as unset and falls through to HOME, as is a relative
  // HOME.
  if (auto config = env_text("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
    base = *config;
  } else if (auto home = home_dir_get(); home && fs::path(*home).is_absolute()) {
    base = fs::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "autostart" / kEntryName;
}

std::string autostart_entry_text(std::string_view program) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tallymere\n";
  text += "Exec=" + desktop_exec_quote(program) + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

std::string autostart_write(bool on) {
  auto path = autostart_entry_path();
  if (!path) return "no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)";
  if (!on) return file_remove(*path) ? "" : "could not remove " + path->string();

  std::error_code ec;
  // The link's target is the absolute path of the running binary, so the entry starts this binary
  // wherever it was launched from.
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "could not find the program's own path: " + ec.message();
  if (!dir_create_all(path->parent_path()))
    return "could not create " + path->parent_path().string();
  return file_write_atomic(*path, autostart_entry_text(program.string()), 0644);
}

std::optional<bool> autostart_exists() {
  auto path = autostart_entry_path();
  if (!path) return std::nullopt;
  std::error_code ec;
  bool found = fs::is_regular_file(*path, ec);
  // A missing file or folder reads as false, not as unknown; any other error, such as a refused
  // permission, gives nothing.
  if (ec && ec != std::errc::no_such_file_or_directory) return std::nullopt;
  return found;
}

void autostart_temp_files_remove() {
  if (auto path = autostart_entry_path()) {
    temp_files_stale_remove(path->parent_path(), path->filename().string());
  }
}

}  // namespace tally::platform
