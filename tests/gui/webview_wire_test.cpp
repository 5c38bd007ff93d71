// The wire format between pages and native code, without a page.
#include "platform/linux/gtk/webview_wire.h"

#include <gtest/gtest.h>

#include "util/json.h"
#include "util/utf8.h"

namespace tally::platform {
namespace {

// The JSON argument of a `window.__tallymere.receive(...)` script.
json message_of(const std::string& script) {
  const std::string head = "window.__tallymere.receive(";
  EXPECT_EQ(script.substr(0, head.size()), head);
  EXPECT_EQ(script.substr(script.size() - 2), ");");
  return json_parse(script.substr(head.size(), script.size() - head.size() - 2))
      .value_or(json("unparsable"));
}

TEST(WireTest, PageMessagesAreReadStrictly) {
  auto invoke = wire_parse(R"({"kind":"invoke","id":3,"cmd":"ack","args":{"z":1,"a":[2]}})");
  ASSERT_TRUE(invoke);
  auto* call = std::get_if<WireInvoke>(&*invoke);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->id, 3);
  EXPECT_EQ(call->cmd, "ack");
  EXPECT_EQ(call->args_json, R"({"z":1,"a":[2]})");  // members keep their order

  auto no_args = wire_parse(R"({"kind":"invoke","id":4,"cmd":"quit"})");
  ASSERT_TRUE(no_args && std::holds_alternative<WireInvoke>(*no_args));
  EXPECT_EQ(std::get<WireInvoke>(*no_args).args_json, "{}");

  auto emit = wire_parse(R"({"kind":"emit","event":"on-top","payload":false})");
  ASSERT_TRUE(emit && std::holds_alternative<WireEmit>(*emit));
  EXPECT_EQ(std::get<WireEmit>(*emit).payload_json, "false");

  auto drag = wire_parse(R"({"kind":"window","op":"start_dragging"})");
  ASSERT_TRUE(drag && std::holds_alternative<WireWindow>(*drag));
  EXPECT_EQ(std::get<WireWindow>(*drag).op, WireWindowOp::start_dragging);
  EXPECT_FALSE(std::get<WireWindow>(*drag).id);

  // Answered as errors: the call has an id to answer to.
  for (const char* text :
       {R"({"kind":"invoke","id":5,"args":{}})", R"({"kind":"invoke","id":5,"cmd":"x","args":"s"})",
        R"({"kind":"window","op":"close","id":5})"}) {
    auto m = wire_parse(text);
    ASSERT_TRUE(m) << text;
    EXPECT_TRUE(std::holds_alternative<WireBadCall>(*m)) << text;
  }
  // Dropped.
  for (const char* text :
       {"", "nonsense", "[]", R"({"kind":"invoke","cmd":"x"})",
        R"({"kind":"invoke","id":"5","cmd":"x"})", R"({"kind":"invoke","id":-1.5,"cmd":"x"})",
        R"({"kind":"invoke","id":18446744073709551615,"cmd":"x"})",
        R"({"kind":"emit","event":"a b"})", R"({"kind":"emit"})",
        R"({"kind":"window","op":"close"})", R"({"kind":"reply","id":1})",
        R"({"kind":"invoke","id":1,"cmd":"x"} trailing)"}) {
    EXPECT_FALSE(wire_parse(text)) << text;
  }
}

TEST(WireTest, EventNames) {
  for (const char* ok : {"snapshot", "strip-items", "a/b:c_d", "X9"})
    EXPECT_TRUE(wire_event_name_valid(ok)) << ok;
  for (const char* bad : {"", "a b", "a.b", "é", "a\"b", "a)b"})
    EXPECT_FALSE(wire_event_name_valid(bad)) << bad;
}

TEST(WireTest, AnswersAndEventsAreWrittenAsData) {
  EXPECT_EQ(message_of(wire_reply_script(7, true, R"({"b":1,"a":[true,null]})")),
            json::parse(R"({"kind":"reply","id":7,"ok":true,"value":{"b":1,"a":[true,null]}})"));
  // A failure text is a string, whatever it holds.
  const std::string hostile = "\"); alert(1); (\" </script>\xE2\x80\xA8\\";
  EXPECT_EQ(message_of(wire_reply_script(8, false, hostile))["value"], hostile);
  // Invalid UTF-8 cannot break the script either.
  EXPECT_TRUE(message_of(wire_reply_script(9, false, "bad \xFF byte"))["value"].is_string());
  // An answer that is not JSON turns into a failure, never into script text.
  EXPECT_EQ(
      message_of(wire_reply_script(10, true, "1); alert(2")),
      json::parse(
          R"({"kind":"reply","id":10,"ok":false,"value":"the command's answer was not JSON"})"));

  auto event = wire_event_script("snapshot", R"({"cards":[1,2]})");
  ASSERT_TRUE(event);
  EXPECT_EQ(message_of(*event),
            json::parse(R"({"kind":"event","event":"snapshot","payload":{"cards":[1,2]}})"));
  EXPECT_FALSE(wire_event_script("snapshot", "1); alert(1"));
  EXPECT_FALSE(wire_event_script("x'); alert(1); ('", "1"));
}

TEST(WireTest, ALongTextGoesInPiecesThatJoinToTheText) {
  const std::string mixed =
      "ascii \"quoted\" \\ back\nline\ttab\x01 \xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 "
      "\xE2\x80\xA8 </script> bad \xFF byte, cut \xE2\x82";
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 4}, {"abc", 3}, {"abcd", 3}, {mixed, 1}, {mixed, 2}, {mixed, 5}, {mixed, 4096},
  };
  for (const auto& [text, max] : cases) {
    SCOPED_TRACE(testing::Message()
                 << "max " << max << ", text " << json_dump(json(utf8_decode_lossy(text))));
    std::string joined;
    std::size_t from = 0;
    std::size_t pieces = 0;
    for (;;) {
      ASSERT_LE(++pieces, text.size() + 1);
      WireTextPiece piece = wire_text_piece(42, text, from, max);
      // One byte per character: nothing beyond ASCII in the script.
      for (char c : piece.script) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
      // A piece holds at most `max` bytes of the text, plus the rest of a sequence it began.
      if (!piece.last) {
        ASSERT_GT(piece.next, from);
      }
      ASSERT_LE(piece.next - from, max + 3);
      json m = message_of(piece.script);
      ASSERT_EQ(m["id"], 42);
      if (piece.last) {
        ASSERT_EQ(m["kind"], "reply");
        ASSERT_EQ(m["ok"], true);
        joined += m["value"].get<std::string>();
        break;
      }
      ASSERT_EQ(m["kind"], "part");
      joined += m["text"].get<std::string>();
      from = piece.next;
    }
    EXPECT_EQ(joined, utf8_decode_lossy(text));
    if (text.size() <= max) {
      EXPECT_EQ(pieces, 1u);
    }
  }
}

}  // namespace
}  // namespace tally::platform
