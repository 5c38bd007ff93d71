#include "platform/linux/gtk/webview_wire.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of the escape "\uXXXX" at `at`, or nothing when there is none there.
std::optional<unsigned> unit_escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int v = hex_value(text[i]);
    if (v < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(v);
  }
  return unit;
}

// A page's text may hold a lone surrogate, a half of a pair without the other half, which
// JSON.stringify writes as an escape ("\ud800") and the JSON parser refuses. The text with
// each such escape made U+FFFD's, as the page's own encoders read a lone surrogate; nothing
// when it holds none.
std::optional<std::string> lone_surrogates_replaced(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // the bytes of `text` up to here are in `out`
  bool in_text = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_text) {
      in_text = c == '"';
      continue;
    }
    if (c == '"') {
      in_text = false;
      continue;
    }
    if (c != '\\') continue;
    const auto unit = unit_escape_at(text, i);
    if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
      ++i;  // the escaped character, whatever it is, is not the end of the text
      continue;
    }
    if (*unit <= 0xDBFF) {
      const auto low = unit_escape_at(text, i + 6);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        i += 11;  // a whole pair
        continue;
      }
    }
    if (!out) out.emplace();
    out->append(text, copied, i - copied);
    *out += "\\ufffd";
    copied = i + 6;
    i += 5;
  }
  if (out) out->append(text, copied);
  return out;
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
  const auto mended = lone_surrogates_replaced(text);
  auto message = parse_ordered(mended ? std::string_view(*mended) : text);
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

// A byte that stands for itself in a piece's text: ASCII but NUL.
constexpr bool plain_byte(unsigned char b) { return b != 0 && b < 0x80; }

// Appends the bytes as UTF-8 without NUL: U+FFFD for each maximal invalid subpart and for NUL.
void text_valid_append(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII go over as they are, in one append: most text is nothing else.
    std::size_t run = i;
    while (run < bytes.size() && plain_byte(static_cast<unsigned char>(bytes[run]))) ++run;
    out.append(bytes, i, run - i);
    if (run == bytes.size()) break;
    char32_t c;
    const std::size_t taken = utf8_decode_at(bytes, run, c);
    if (taken == 1 && c == 0) c = 0xFFFD;
    if (c == 0xFFFD) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes, run, taken);
    }
    i = run + taken;
  }
}

// GLib's serialised form, for the arguments of a piece's call. A container of variable-sized
// members ends with the offsets of their ends, each as wide as the container's size needs.
// Numbers and offsets are written little-endian, as GLib stores them on every machine the
// program is built for.
static_assert(std::endian::native == std::endian::little);
std::size_t offset_width(std::size_t body, std::size_t offsets) {
  if (body + offsets <= 0xFF) return 1;
  if (body + 2 * offsets <= 0xFFFF) return 2;
  if (body + 4 * offsets <= 0xFFFFFFFF) return 4;
  return 8;
}

void offset_append(std::string& out, std::size_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void pad_to_8(std::string& out, std::size_t start) {
  out.append((8 - (out.size() - start) % 8) % 8, '\0');
}

// Opens an entry {sv} of the a{sv} that `out` holds from `start`: the key, and the padding
// before the value.
std::size_t entry_begin(std::string& out, std::size_t start, std::string_view key) {
  pad_to_8(out, start);
  const std::size_t entry = out.size();
  out += key;
  out += '\0';
  pad_to_8(out, start);
  return entry;
}

// Closes the entry begun at `entry` with key `key`, after its value: the variant's type, then
// the offset of the key's end. Answers the entry's end.
std::size_t entry_end(std::string& out, std::size_t entry, std::string_view key, char type) {
  out += '\0';
  out += type;
  offset_append(out, key.size() + 1, offset_width(out.size() - entry, 1));
  return out.size();
}

// How many of the bytes at the end begin a character that the next bytes may still finish:
// the start of a multi-byte sequence, with only continuation bytes after it.
std::size_t unfinished_tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = (b & 0xE0) == 0xC0   ? 2
                               : (b & 0xF0) == 0xE0 ? 3
                               : (b & 0xF8) == 0xF0 ? 4
                                                    : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

WireTextPieces::WireTextPieces(int64_t id, std::shared_ptr<TextSource> source,
                               std::size_t piece_bytes, std::size_t first_bytes)
    : id_(id),
      source_(std::move(source)),
      piece_bytes_(std::max<std::size_t>(piece_bytes, 4)),
      next_bytes_(std::clamp<std::size_t>(first_bytes, 4, piece_bytes_)) {}

std::optional<WireTextPiece> WireTextPieces::next() {
  waiting_ = false;
  if (done_) return std::nullopt;
  // A piece begun before the source ran dry goes on where it stopped.
  const std::size_t size = next_bytes_;
  buffer_.resize(size);
  bool end = false;
  while (filled_ < size) {
    const long n = source_ ? source_->read(buffer_.data() + filled_, size - filled_) : 0;
    if (n == kTextNotYet) {
      waiting_ = true;
      return std::nullopt;
    }
    if (n < 0) {
      done_ = true;
      std::string error = source_->error();
      source_.reset();
      return WireTextPiece{WireTextPiece::Kind::failure,
                           error.empty() ? "the text could not be read" : std::move(error)};
    }
    if (n == 0) {
      end = true;
      break;
    }
    filled_ += static_cast<std::size_t>(n);
    read_ += static_cast<std::size_t>(n);
  }
  next_bytes_ = piece_bytes_;
  const std::size_t used = std::exchange(filled_, 0);
  const std::string_view bytes(buffer_.data(), used);
  // An unfinished character waits for the rest of its bytes in the next piece; at the end of
  // the text it is a bad sequence like any other.
  const std::size_t keep = end ? 0 : unfinished_tail(bytes);
  WireTextPiece piece{end ? WireTextPiece::Kind::reply : WireTextPiece::Kind::part, {}};
  // {"id": x, "kind": s, "text": s}, the text written where it stays.
  std::string& out = piece.text;
  out.reserve(used - keep + 96);
  std::size_t ends[3];
  std::size_t entry = entry_begin(out, 0, "id");
  for (int i = 0; i < 8; ++i)
    out += static_cast<char>((static_cast<uint64_t>(id_) >> (8 * i)) & 0xFF);
  ends[0] = entry_end(out, entry, "id", 'x');
  entry = entry_begin(out, 0, "kind");
  out += end ? "reply" : "part";
  out += '\0';
  ends[1] = entry_end(out, entry, "kind", 's');
  entry = entry_begin(out, 0, "text");
  text_valid_append(out, bytes.substr(0, used - keep));
  out += '\0';
  ends[2] = entry_end(out, entry, "text", 's');
  const std::size_t width = offset_width(out.size(), 3);
  for (std::size_t e : ends) offset_append(out, e, width);
  std::memmove(buffer_.data(), buffer_.data() + (used - keep), keep);
  filled_ = keep;
  if (end) {
    done_ = true;
    source_.reset();
    buffer_ = std::string();
  }
  return piece;
}

void WireTextPieces::when_ready(std::function<void()> ready) {
  if (source_) {
    source_->when_ready(std::move(ready));
  } else {
    ready();
  }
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
