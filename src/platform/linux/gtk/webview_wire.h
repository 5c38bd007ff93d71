// The wire between the pages and the native side. A page posts JSON text to the "tallymere"
// message handler:
//   {"kind":"invoke","id":n,"cmd":"...","args":{...}}   a command call, answered once
//   {"kind":"emit","event":"...","payload":...}          an event for every page window
//   {"kind":"window","op":"start_dragging"|"hide"}       an operation on the sending window
//                                                        (with an optional "id" to answer)
// The native side answers by evaluating `window.__tallymere.receive(<message>)` with
//   {"kind":"reply","id":n,"ok":bool,"value":...}  or  {"kind":"event","event":"...","payload":...}
// Every message is built as a JSON value and written out whole; no raw text is spliced in
// (the pieces of a long text answer, below, are escaped character by character).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/text_source.h"

namespace tally::platform {

struct WireInvoke {
  int64_t id = 0;
  std::string cmd;
  std::string args_json;  // a JSON object
};

struct WireEmit {
  std::string event;
  std::string payload_json;
};

enum class WireWindowOp { start_dragging, hide };

struct WireWindow {
  WireWindowOp op = WireWindowOp::hide;
  std::optional<int64_t> id;
};

// A message that names a call id but is otherwise unusable: it is answered with the error.
struct WireBadCall {
  int64_t id = 0;
  std::string error;
};

using WireMessage = std::variant<WireInvoke, WireEmit, WireWindow, WireBadCall>;

// Reads one page message; nothing when it is not one (such messages are dropped).
std::optional<WireMessage> wire_parse(std::string_view text);

// Event names: letters, digits, "-", "/", ":" and "_", at least one.
bool wire_event_name_valid(std::string_view name);

// The script that hands a reply to the page. ok: `text` is the JSON answer (an answer that is
// not JSON becomes a failure); not ok: `text` is the failure text.
std::string wire_reply_script(int64_t id, bool ok, std::string_view text);

// A long text answer goes to the page in pieces, read from its source as they go, so that
// neither side ever holds the whole text on its way: every piece but the last is
//   {"kind":"part","id":n,"text":"..."}
// and the last one is the reply itself, {"kind":"reply","id":n,"ok":true,"value":"..."}; the
// page puts the parts in front of the value. A text that fits one piece is a plain reply. A
// source that fails on the way ends with a failure reply, and the page drops the parts.
// Bytes that are not UTF-8 become U+FFFD; everything beyond ASCII is written as \u escapes,
// so a script holds one byte per character of its text. A character is never split between
// two pieces.
inline constexpr std::size_t kWireTextPieceBytes = std::size_t{256} << 10;
class WireTextPieces {
 public:
  WireTextPieces(int64_t id, std::shared_ptr<TextSource> source,
                 std::size_t piece_bytes = kWireTextPieceBytes);
  // The next piece's script; nothing once the last has been given.
  std::optional<std::string> next();
  // Whether the last piece has been given.
  bool done() const { return done_; }
  // The bytes of text read so far.
  std::size_t bytes_read() const { return read_; }

 private:
  int64_t id_;
  std::shared_ptr<TextSource> source_;
  std::size_t piece_bytes_;
  std::string buffer_;
  std::size_t held_ = 0;  // bytes of an unfinished character kept from the last piece
  std::size_t read_ = 0;
  bool done_ = false;
};

// The script that hands an event to the page; nothing when the payload is not JSON or the
// name is not a valid event name.
std::optional<std::string> wire_event_script(std::string_view event, std::string_view payload_json);

}  // namespace tally::platform
