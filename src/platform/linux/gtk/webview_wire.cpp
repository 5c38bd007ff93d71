#include "platform/linux/gtk/webview_wire.h"

#include <algorithm>
#include <limits>

#include "util/json.h"
#include "util/utf8.h"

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

namespace {

void escape_unit(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

WireTextPiece wire_text_piece(int64_t id, std::string_view text, std::size_t from,
                              std::size_t max_bytes) {
  if (max_bytes == 0) max_bytes = 1;
  std::size_t i = std::min(from, text.size());
  const std::size_t stop = i + std::min(text.size() - i, max_bytes);
  WireTextPiece piece;
  piece.last = stop == text.size();
  std::string& out = piece.script;
  // Most history text is ASCII: a little room for the escaped quotes.
  out.reserve(stop - i + (stop - i) / 8 + 96);
  out += "window.__tallymere.receive(";
  out += piece.last ? R"({"kind":"reply","id":)" : R"({"kind":"part","id":)";
  out += std::to_string(id);
  out += piece.last ? R"(,"ok":true,"value":")" : R"(,"text":")";
  while (i < stop) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A sequence that runs over the stop goes whole into this piece.
    char32_t c;
    i += utf8_decode_at(text, i, c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c >= 0x10000) {
          escape_unit(out, 0xD800 + ((c - 0x10000) >> 10));
          escape_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          escape_unit(out, static_cast<unsigned>(c));
        }
    }
  }
  piece.next = i;
  out += "\"});";
  return piece;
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
