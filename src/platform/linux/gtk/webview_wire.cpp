#include "platform/linux/gtk/webview_wire.h"

#include <limits>

#include "util/json.h"

namespace tally::platform {

namespace {

std::optional<ordered_json> parse_ordered(std::string_view text) {
  ordered_json value = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<int64_t> call_id(const ordered_json& message) {
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

std::string receive_script(const ordered_json& message) {
  return "window.__tallymere.receive(" + json_dump(message) + ");";
}

}  // namespace

bool wire_event_name_valid(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<WireMessage> wire_parse(std::string_view text) {
  auto message = parse_ordered(text);
  if (!message || !message->is_object()) return std::nullopt;
  auto kind = message->find("kind");
  if (kind == message->end() || !kind->is_string()) return std::nullopt;
  const auto& k = kind->get_ref<const std::string&>();

  if (k == "invoke") {
    auto id = call_id(*message);
    if (!id) return std::nullopt;  // nothing to answer to
    auto cmd = message->find("cmd");
    if (cmd == message->end() || !cmd->is_string()) return WireBadCall{*id, "missing command name"};
    auto args = message->find("args");
    std::string args_json = "{}";
    if (args != message->end() && !args->is_null()) {
      if (!args->is_object()) return WireBadCall{*id, "command arguments must be an object"};
      args_json = json_dump(*args);
    }
    return WireInvoke{*id, cmd->get<std::string>(), std::move(args_json)};
  }
  if (k == "emit") {
    auto event = message->find("event");
    if (event == message->end() || !event->is_string()) return std::nullopt;
    if (!wire_event_name_valid(event->get_ref<const std::string&>())) return std::nullopt;
    auto payload = message->find("payload");
    std::string payload_json = payload == message->end() ? "null" : json_dump(*payload);
    return WireEmit{event->get<std::string>(), std::move(payload_json)};
  }
  if (k == "window") {
    auto id = call_id(*message);
    auto op = message->find("op");
    if (op != message->end() && op->is_string()) {
      if (*op == "start_dragging") return WireWindow{WireWindowOp::start_dragging, id};
      if (*op == "hide") return WireWindow{WireWindowOp::hide, id};
    }
    if (id) return WireBadCall{*id, "unknown window operation"};
    return std::nullopt;
  }
  return std::nullopt;
}

std::string wire_reply_script(int64_t id, bool ok, std::string_view text) {
  ordered_json message = {{"kind", "reply"}, {"id", id}};
  if (ok) {
    auto value = parse_ordered(text);
    if (value) {
      message["ok"] = true;
      message["value"] = std::move(*value);
      return receive_script(message);
    }
    text = "the command's answer was not JSON";
  }
  message["ok"] = false;
  message["value"] = std::string(text);
  return receive_script(message);
}

std::optional<std::string> wire_event_script(std::string_view event,
                                             std::string_view payload_json) {
  if (!wire_event_name_valid(event)) return std::nullopt;
  auto payload = parse_ordered(payload_json);
  if (!payload) return std::nullopt;
  ordered_json message = {{"kind", "event"}, {"event", std::string(event)}};
  message["payload"] = std::move(*payload);
  return receive_script(message);
}

}  // namespace tally::platform
