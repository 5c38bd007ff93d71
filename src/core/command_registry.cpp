#include "core/command_registry.h"

#include <charconv>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

// Argument failures name the key, the command and a reason. The reasons follow the wording
// of a typed JSON reader, so the pages see the same texts whatever the argument:
//   a required key that is absent: "missing required key {key}" (a key that is present with
//     null is a wrong type, below; only an optional number takes null as absent)
//   wrong JSON type: "invalid type: {found}, expected {wanted}", where found is one of
//     "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"5\"",
//     "sequence", "map"; and wanted is "a string", "a boolean", "f64", "i64" or "a sequence"
//     (a list element of the wrong type: "expected a string")
//   an integer outside the signed 64-bit range: "invalid value: integer `{n}`, expected i64"

namespace tally {

namespace {

// Bodies in the tables below: "now" runs on the main thread inside the call, "task" on the
// worker pool, "queued" one at a time in the order of the calls, off the main thread, with the
// commands of its queue. The commands of a data file (its saves, reads and removal) are queued,
// never "now": a busy disk or a network home would hold the windows and the tray for as long as
// the file takes. A queued command marked `whole` writes its file whole: on a slow disk a run
// of its calls ends in the write under way and one write of the newest, so that a quit waits
// for no more than these two. A command marked `reads` writes none of the user's files or
// keys, so the end does not wait for it; every other one, a task included, is a write (an
// account's list and folder, a key in the secret store) that the end lets finish.
const std::vector<CommandSpec>& table_build() {
  using A = ArgType;
  constexpr RunKind now = RunKind::now;
  constexpr RunKind task = RunKind::task;
  constexpr RunKind queued = RunKind::queued;
  constexpr bool whole = true;
  constexpr bool part = false;
  constexpr bool reads = true;
  constexpr std::string_view no_queue{};
  // settings.json: the page's saves and reads, the visibility rewrite and the readers of the
  // Auto-Starter's and Start now's settings, so that a read that follows a save sees it.
  constexpr std::string_view settings = "settings.json";
  // The start at log-in entry (the first start's own write of it takes this queue too).
  constexpr std::string_view login_entry = "autostart entry";
  // The usage history: its appends, reads and rewrites.
  constexpr std::string_view history = "history.jsonl";
  // The pinned panel's saved place, which unpinning removes.
  constexpr std::string_view panel_place = "panel-position.json";
  static const auto* table = new std::vector<CommandSpec>{
      // The shell's own bodies.
      {"ack", {{"at", A::integer}}, now},
      {"quit", {}, now},
      {"notify", {{"title", A::text}, {"body", A::text}}, now},
      {"settings_read", {}, queued, settings, part, reads},
      {"settings_write", {{"text", A::text}}, queued, settings, whole},
      {"set_aside_take", {}, now},
      {"history_append", {{"points", A::any}}, queued, history},
      {"history_read", {{"now", A::number}}, queued, history, part, reads},
      {"history_rewrite", {{"now", A::number}}, queued, history},
      {"history_drop", {{"now", A::number}, {"times", A::any}}, queued, history},
      {"history_judge",
       {{"now", A::number}, {"from", A::number}, {"to", A::number}},
       queued,
       history,
       part,
       reads},
      {"resize_popover", {{"height", A::number}}, now},
      {"close_panel", {}, now},
      {"app_version", {}, now},
      {"is_pinned", {}, now},
      {"set_pinned", {{"on", A::boolean}}, queued, panel_place},
      {"autostart_get", {}, queued, login_entry, part, reads},
      {"autostart_set", {{"on", A::boolean}}, queued, login_entry, whole},
      {"is_store", {}, now},
      {"error_reports_available", {}, now},
      {"error_report_lang", {{"lang", A::text}}, now},
      {"report_js_error",
       {{"message", A::text}, {"stack", A::text}, {"page", A::text}},
       task,
       no_queue,
       part,
       reads},
      {"open_link", {{"what", A::text}}, now},
      {"claude_login", {}, now},
      {"accounts_enable", {{"on", A::boolean}}, now},
      {"grok_set", {{"on", A::boolean}}, now},
      {"providers_state", {}, now},
      {"provider_visibility_set", {{"id", A::text}, {"visibility", A::text}}, queued, settings},
      {"provider_open_app", {{"id", A::text}}, now},
      // Windows and tray. The two commands that build windows are tasks.
      {"set_dock", {{"on", A::boolean}}, task, no_queue, part, reads},
      {"strip_set", {{"on", A::boolean}}, task, no_queue, part, reads},
      {"strip_items", {}, now},
      {"set_strip_items", {{"items", A::any}}, now},
      {"strip_resize",
       {{"width", A::number}, {"height", A::optional_number}, {"shift", A::optional_number}},
       now},
      {"strip_layout", {{"vertical", A::boolean}}, now},
      {"strip_layout_get", {}, now},
      {"strip_reorder", {{"ids", A::text_list}, {"moved", A::optional_number}}, now},
      {"strip_open_panel", {}, now},
      {"strip_show_panel", {}, now},
      {"set_on_top", {{"on", A::boolean}}, now},
      {"set_tray_items", {{"items", A::any}}, now},
      {"tray_visible", {{"on", A::boolean}}, now},
      // Refresh passes.
      {"ready", {}, task, no_queue, part, reads},
      {"refresh", {}, task, no_queue, part, reads},
      {"demo_set", {{"on", A::boolean}}, task, no_queue, part, reads},
      // Extra accounts.
      {"accounts_state", {}, task, no_queue, part, reads},
      {"account_add", {{"tool", A::text}}, task},
      {"account_login", {{"id", A::text}}, task, no_queue, part, reads},
      {"account_remove", {{"id", A::text}}, task},
      // Keys and detection. Every command that touches the credential store is a task: the
      // store may wait on an unlock prompt, which must never hold up the main thread.
      {"manus_key_state", {}, task, no_queue, part, reads},
      {"manus_key_save", {{"key", A::text}}, task},
      {"manus_key_remove", {}, task},
      {"providers_detect", {}, task, no_queue, part, reads},
      {"provider_key_save", {{"id", A::text}, {"key", A::text}}, task},
      {"provider_key_state", {{"id", A::text}}, task, no_queue, part, reads},
      {"provider_key_remove", {{"id", A::text}}, task},
      // GitHub sign-in.
      {"github_device_state", {}, task, no_queue, part, reads},
      {"github_device_start", {}, task, no_queue, part, reads},
      {"github_device_cancel", {}, now},
      {"github_sign_out", {}, task},
      // Start now and the Auto-Starter.
      {"autostart_state", {}, queued, settings, part, reads},
      {"start_now_state", {}, queued, settings, part, reads},
      {"start_now", {{"target", A::text}}, task, no_queue, part, reads},
      // Updates and phone alerts. An install cut at the end leaves nothing half done (a start
      // finds its record names a package that never took the program file's place), and one
      // waited for would start the program again after the user quit it.
      {"check_update", {}, task, no_queue, part, reads},
      {"install_update", {}, task, no_queue, part, reads},
      {"ntfy_send",
       {{"topic", A::text}, {"title", A::text}, {"message", A::text}},
       task,
       no_queue,
       part,
       reads},
      {"ntfy_host", {}, now},
  };
  return *table;
}

const CommandSpec* spec_table_find(std::string_view name) {
  static const auto* index = [] {
    auto* m = new std::map<std::string_view, const CommandSpec*, std::less<>>();
    for (const auto& spec : table_build()) m->emplace(spec.name, &spec);
    return m;
  }();
  auto it = index->find(name);
  return it == index->end() ? nullptr : it->second;
}

std::mutex g_bodies_mutex;
std::map<std::string, CommandBody, std::less<>>& bodies() {
  static auto* m = new std::map<std::string, CommandBody, std::less<>>();
  return *m;
}

CommandBody body_get(std::string_view name) {
  std::lock_guard lock(g_bodies_mutex);
  auto it = bodies().find(name);
  return it == bodies().end() ? CommandBody() : it->second;
}

// A floating-point value as a typed reader shows it: the shortest digits that read back as
// the value, without an exponent, and always with a decimal point.
std::string float_text(double v) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "?";
  std::string out(buf, end);
  if (out.find_first_of(".na") == std::string::npos) out += ".0";
  return out;
}

std::string describe_found(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case json::value_t::string:
      return "string " + json_dump(v);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unexpected value";
  }
}

std::string type_failure(const json& v, std::string_view wanted) {
  return "invalid type: " + describe_found(v) + ", expected " + std::string(wanted);
}

// The reason the value does not fit the type, or nothing when it does.
std::optional<std::string> arg_check(const json& args, std::string_view key, ArgType type) {
  auto it = args.find(key);
  const bool present = it != args.end();
  if (type == ArgType::optional_number) {
    if (!present || it->is_null() || it->is_number()) return std::nullopt;
    return type_failure(*it, "f64");
  }
  if (!present) return "missing required key " + std::string(key);
  const json& v = *it;
  switch (type) {
    case ArgType::text:
      if (v.is_string()) return std::nullopt;
      return type_failure(v, "a string");
    case ArgType::boolean:
      if (v.is_boolean()) return std::nullopt;
      return type_failure(v, "a boolean");
    case ArgType::number:
      if (v.is_number()) return std::nullopt;
      return type_failure(v, "f64");
    case ArgType::integer:
      if (v.is_number_integer() && !v.is_number_unsigned()) return std::nullopt;
      if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return std::nullopt;
        }
        return "invalid value: integer `" + std::to_string(v.get<uint64_t>()) + "`, expected i64";
      }
      return type_failure(v, "i64");
    case ArgType::text_list:
      if (!v.is_array()) return type_failure(v, "a sequence");
      for (const auto& element : v) {
        if (!element.is_string()) return type_failure(element, "a string");
      }
      return std::nullopt;
    case ArgType::any:
    case ArgType::optional_number:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CommandAnswer command_run(const CommandSpec& spec, const json& args) {
  for (const auto& arg : spec.args) {
    if (auto reason = arg_check(args, arg.key, arg.type)) {
      return CommandAnswer::failure(invalid_args_text(arg.key, spec.name, *reason));
    }
  }
  CommandBody body = body_get(spec.name);
  if (!body) return CommandAnswer::failure(std::string(spec.name) + " is not available yet");
  try {
    return body(CommandArgs(spec.name, args));
  } catch (const std::exception& e) {
    return CommandAnswer::failure(std::string(spec.name) + " failed: " + e.what());
  } catch (...) {
    return CommandAnswer::failure(std::string(spec.name) + " failed");
  }
}

std::string CommandArgs::text(std::string_view key) const {
  return values_.at(std::string(key)).get<std::string>();
}

bool CommandArgs::boolean(std::string_view key) const {
  return values_.at(std::string(key)).get<bool>();
}

double CommandArgs::number(std::string_view key) const {
  return values_.at(std::string(key)).get<double>();
}

int64_t CommandArgs::integer(std::string_view key) const {
  return values_.at(std::string(key)).get<int64_t>();
}

std::optional<double> CommandArgs::optional_number(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::vector<std::string> CommandArgs::texts(std::string_view key) const {
  return values_.at(std::string(key)).get<std::vector<std::string>>();
}

const json& CommandArgs::raw(std::string_view key) const {
  static const json null_value;
  auto it = values_.find(key);
  return it == values_.end() ? null_value : *it;
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reason;
  return out;
}

void command_body_set(std::string_view command, CommandBody body) {
  if (spec_table_find(command) == nullptr) {
    throw std::logic_error("no command " + std::string(command) + " in the table");
  }
  std::lock_guard lock(g_bodies_mutex);
  if (body) {
    bodies()[std::string(command)] = std::move(body);
  } else if (auto it = bodies().find(command); it != bodies().end()) {
    bodies().erase(it);
  }
}

bool command_has_body(std::string_view command) { return static_cast<bool>(body_get(command)); }

const std::vector<CommandSpec>& command_table() { return table_build(); }

const CommandSpec* command_spec_find(std::string_view name) { return spec_table_find(name); }

std::string json_value_found_text(const json& value) { return describe_found(value); }

}  // namespace tally
