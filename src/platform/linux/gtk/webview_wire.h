// The wire between the pages and the native side. A page posts JSON text to the "tallymere"
// message handler:
//   {"kind":"invoke","id":n,"cmd":"...","args":{...}}   a command call, answered once
//   {"kind":"emit","event":"...","payload":...}          an event for every page window
//   {"kind":"window","op":"start_dragging"|"hide"}       an operation on the sending window
//                                                        (with an optional "id" to answer)
// The native side answers by evaluating `window.__tallymere.receive(<message>)` with
//   {"kind":"reply","id":n,"ok":bool,"value":...}  or  {"kind":"event","event":"...","payload":...}
// Every message is built as a JSON value and written out whole; no raw text is spliced in
// (the pieces of a long text answer, below, go as a call's arguments, not as script).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reads one page message; nothing when it is not one (such messages are dropped). A lone
// surrogate in its text (half of a UTF-16 pair, which JSON.stringify writes as "\ud800") reads
// as U+FFFD, so that a call whose arguments hold one is answered.
std::optional<WireMessage> wire_parse(std::string_view text);

// Event names: letters, digits, "-", "/", ":" and "_", at least one.
bool wire_event_name_valid(std::string_view name);

// The script that hands a reply to the page. ok: `text` is the JSON answer (an answer that is
// not JSON becomes a failure); not ok: `text` is the failure text.
std::string wire_reply_script(int64_t id, bool ok, std::string_view text);

// A long text answer goes to the page in pieces, read from its source as they go, so that
// neither side ever holds the whole text on its way. A piece goes as data, the arguments of a
// call of kWirePieceCall (never written into a script, so the web engine has no script to
// read): every piece but the last is a part, {"kind":"part","id":n,"text":"..."}, and the
// last one is the reply itself, {"kind":"reply","id":n,"ok":true,"value":"..."}; the page puts
// the parts in front of the value. A text that fits one piece is a plain reply. A source that
// fails on the way ends with a failure reply (wire_reply_script), and the page drops the parts.
// A piece's text is UTF-8: bytes that are not, and NUL, which the call's text cannot hold,
// become U+FFFD (a line with a NUL is no JSON either way). A character is never split between
// two pieces. The first piece is small, so that it is there at once: a short text (no usage
// history, or a short one) reaches the page whole as soon as its source has it. A source that
// has nothing yet (kTextNotYet) is asked again once it says it has more; the piece read so far
// waits for it.
// The arguments are written out once, as the piece is read, in the form the web view sends
// them on (GLib's serialised form of an a{sv}, whose text the piece's text is): the web view
// takes their bytes as they are instead of serialising them into a copy of its own.
inline constexpr std::size_t kWireTextPieceBytes = std::size_t{1} << 20;
inline constexpr std::size_t kWireFirstPieceBytes = std::size_t{64} << 10;

// The body of the call that hands a piece to the page, with the arguments `id`, `kind` ("part"
// or "reply") and `text`. It answers what the page's handler of the part answers: a promise
// that the page keeps once it has taken the piece off the wire's hands. A piece is with the
// page until then, and no more than kWirePiecesInFlight are with it at a time, so the page
// never holds more than those few pieces, however far its reading lags behind.
inline constexpr int kWirePiecesInFlight = 8;
inline constexpr std::string_view kWirePieceCall =
    "return window.__tallymere.receive(kind === \"part\" ? {kind, id, text} : "
    "{kind, id, ok: true, value: text});";

struct WireTextPiece {
  enum class Kind { part, reply, failure };
  Kind kind = Kind::part;
  // For a part or the reply, the call's arguments {"id": x, "kind": s, "text": s} serialised as
  // an a{sv} in normal form; for a failure, the reason.
  std::string text;
};

class WireTextPieces {
 public:
  // Pieces of `piece_bytes` of the text of call `id`, the first of `first_bytes` (at most as
  // many).
  WireTextPieces(int64_t id, std::shared_ptr<TextSource> source,
                 std::size_t piece_bytes = kWireTextPieceBytes,
                 std::size_t first_bytes = kWireFirstPieceBytes);
  // The next piece; nothing once the last has been given, or while the source has none of
  // the rest of its text yet (`waiting`).
  std::optional<WireTextPiece> next();
  // Whether the last piece has been given.
  bool done() const { return done_; }
  // Whether the last `next` found the source with nothing yet: `when_ready` tells when to ask
  // again. The piece read so far is kept meanwhile.
  bool waiting() const { return waiting_; }
  void when_ready(std::function<void()> ready);
  // The bytes of text read so far.
  std::size_t bytes_read() const { return read_; }

 private:
  int64_t id_;
  std::shared_ptr<TextSource> source_;
  std::size_t piece_bytes_;
  std::size_t next_bytes_;  // the size of the next piece
  std::string buffer_;
  // Bytes of the piece under way read so far, from an unfinished character kept from the last
  // piece on.
  std::size_t filled_ = 0;
  bool waiting_ = false;
  std::size_t read_ = 0;
  bool done_ = false;
};

// The script that hands an event to the page; nothing when the payload is not JSON or the
// name is not a valid event name.
std::optional<std::string> wire_event_script(std::string_view event, std::string_view payload_json);

}  // namespace tally::platform
