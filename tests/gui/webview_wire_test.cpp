// The wire format between pages and native code, without a page.
#include "platform/linux/gtk/webview_wire.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

// A piece's call arguments as the web view takes them: {"id", "kind", "text"} read back by
// GLib, which must find them in normal form, and the same bytes GLib itself writes for them.
struct PieceArguments {
  int64_t id = 0;
  std::string kind, text;
};
PieceArguments piece_arguments(const std::string& bytes) {
  PieceArguments out;
  GVariant* v = g_variant_ref_sink(g_variant_new_from_data(G_VARIANT_TYPE_VARDICT, bytes.data(),
                                                           bytes.size(), FALSE, nullptr, nullptr));
  EXPECT_TRUE(g_variant_is_normal_form(v));
  const char* kind = nullptr;
  const char* text = nullptr;
  EXPECT_TRUE(g_variant_lookup(v, "id", "x", &out.id));
  EXPECT_TRUE(g_variant_lookup(v, "kind", "&s", &kind));
  EXPECT_TRUE(g_variant_lookup(v, "text", "&s", &text));
  out.kind = kind != nullptr ? kind : "";
  out.text = text != nullptr ? text : "";
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "id", g_variant_new_int64(out.id));
  g_variant_builder_add(&builder, "{sv}", "kind", g_variant_new_string(out.kind.c_str()));
  g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_string(out.text.c_str()));
  GVariant* glib = g_variant_ref_sink(g_variant_builder_end(&builder));
  const std::string theirs(static_cast<const char*>(g_variant_get_data(glib)),
                           g_variant_get_size(glib));
  EXPECT_TRUE(theirs == bytes) << "the serialised arguments differ from GLib's, " << bytes.size()
                               << " against " << theirs.size() << " bytes";
  g_variant_unref(glib);
  g_variant_unref(v);
  return out;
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

// A page's text may hold half of a UTF-16 pair, which JSON.stringify writes as an escape the
// JSON parser refuses: the call is read with U+FFFD in its place, so it is answered. Whole
// pairs and escapes that only look like one stay as they are.
TEST(WireTest, ALoneSurrogateInACallReadsAsAReplacementCharacter) {
  struct Case {
    const char* arg;   // the argument's text as JSON.stringify writes it
    const char* read;  // what the command gets, as UTF-8
  };
  const Case cases[] = {
      {R"(a\ud800b)",
       "a\xEF\xBF\xBD"
       "b"},
      {R"(\udc00)", "\xEF\xBF\xBD"},
      {R"(\uDBFF\u0041)",
       "\xEF\xBF\xBD"
       "A"},
      {R"(\ud800\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"(\ud83d\ude00\ude00)", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {R"(\\ud800)", "\\ud800"},
      {R"(\"\ud800)", "\"\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const std::string text =
        std::string(R"({"kind":"invoke","id":7,"cmd":"rename","args":{"to":")") + c.arg + R"("}})";
    auto m = wire_parse(text);
    ASSERT_TRUE(m) << text;
    auto* call = std::get_if<WireInvoke>(&*m);
    ASSERT_NE(call, nullptr) << text;
    EXPECT_EQ(call->id, 7);
    EXPECT_EQ(json_parse(call->args_json).value_or(json()).value("to", ""), c.read) << text;
  }
  // The key is text too, and so is a lone surrogate outside the arguments.
  auto m = wire_parse(R"({"kind":"invoke","id":8,"cmd":"x\udfff","args":{"\ud800":1}})");
  ASSERT_TRUE(m && std::holds_alternative<WireInvoke>(*m));
  EXPECT_EQ(std::get<WireInvoke>(*m).cmd, "x\xEF\xBF\xBD");
  EXPECT_EQ(std::get<WireInvoke>(*m).args_json, "{\"\xEF\xBF\xBD\":1}");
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

// A text source at the platform seam that gives its text a few bytes at a time, and can fail
// after a number of bytes.
// With `dry`, every other read finds nothing there yet, as a source read by a worker thread may.
class RaggedSource final : public TextSource {
 public:
  RaggedSource(std::string text, std::size_t step, std::size_t fail_at = std::string::npos,
               bool dry = false)
      : text_(std::move(text)), step_(step), fail_at_(fail_at), dry_(dry) {}
  long read(char* out, std::size_t size) override {
    if (dry_ && (dry_now_ = !dry_now_)) return kTextNotYet;
    if (at_ >= fail_at_) return -1;
    const std::size_t n = std::min({size, step_, text_.size() - at_, fail_at_ - at_});
    std::memcpy(out, text_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }
  std::string error() const override { return "disk on fire"; }

 private:
  std::string text_;
  std::size_t step_, fail_at_, at_ = 0;
  bool dry_, dry_now_ = false;
};

TEST(WireTest, ALongTextGoesInPiecesThatJoinToTheText) {
  const std::string mixed =
      "ascii \"quoted\" \\ back\nline\ttab\x01 \xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 "
      "\xE2\x80\xA8 </script> nul ";
  const std::string damaged =
      mixed + std::string("\0", 1) + " bad \xFF byte, \xF0\x9F cut short, cut \xE2\x82";
  // What the page gets: bad bytes and NUL as U+FFFD.
  std::string damaged_read = utf8_decode_lossy(damaged);
  damaged_read.replace(damaged_read.find('\0'), 1, "\xEF\xBF\xBD");
  struct Case {
    std::string text, read;
    std::size_t piece, step, first;
  } cases[] = {
      {"", "", 4, 4, 4},
      {"abc", "abc", 4, 4, 4},
      {"abcd", "abcd", 4, 1, 4},
      {"abcde", "abcde", 4, 3, 4},
      {mixed, mixed, 4, 1, 4},
      {damaged, damaged_read, 4, 1, 4},
      {damaged, damaged_read, 5, 2, 5},
      {damaged, damaged_read, 7, 3, 7},
      {damaged, damaged_read, 4096, 5, 4096},
      {damaged, damaged_read, 4096, 4096, 4096},
      {damaged, damaged_read, 4096, 4096, 9},
      {damaged, damaged_read, 16, 3, 5},
  };
  // Each case also with a source that has nothing yet at every other read: the wire then asks
  // again later, and the pieces are the same.
  std::vector<std::string> plain_pieces;
  for (const auto& c : cases)
    for (bool dry : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "pieces of " << c.piece << " (the first of " << c.first << "), read "
                   << c.step << " at a time" << (dry ? ", dry every other time" : "") << ", text "
                   << json_dump(json(utf8_decode_lossy(c.text))));
      WireTextPieces pieces(42,
                            std::make_shared<RaggedSource>(c.text, c.step, std::string::npos, dry),
                            c.piece, c.first);
      std::string joined;
      std::vector<std::string> texts;
      std::size_t count = 0;
      std::size_t waits = 0;
      for (;;) {
        auto piece = pieces.next();
        if (!piece && pieces.waiting()) {
          ASSERT_TRUE(dry);
          ASSERT_LE(++waits, c.text.size() + 1);
          bool told = false;
          pieces.when_ready([&told] { told = true; });
          EXPECT_TRUE(told);
          continue;
        }
        if (!piece) break;
        ASSERT_LE(++count, c.text.size() + 1);
        if (count == 1) {
          ASSERT_LE(pieces.bytes_read(), c.first);
        }
        const PieceArguments arguments = piece_arguments(piece->text);
        EXPECT_EQ(arguments.id, 42);
        if (pieces.done()) {
          ASSERT_EQ(piece->kind, WireTextPiece::Kind::reply);
          EXPECT_EQ(arguments.kind, "reply");
        } else {
          ASSERT_EQ(piece->kind, WireTextPiece::Kind::part);
          EXPECT_EQ(arguments.kind, "part");
          // Never an empty part.
          ASSERT_FALSE(arguments.text.empty());
        }
        joined += arguments.text;
        texts.push_back(arguments.text);
      }
      ASSERT_TRUE(pieces.done());
      EXPECT_EQ(joined, c.read);
      EXPECT_EQ(pieces.bytes_read(), c.text.size());
      if (c.text.size() < c.first) {
        EXPECT_EQ(count, 1u);
      }
      if (dry) {
        EXPECT_GT(waits, 0u);
        EXPECT_EQ(texts, plain_pieces);
      } else {
        plain_pieces = texts;
      }
    }
}

TEST(WireTest, APiecesArgumentsAreWrittenAsGLibWritesThemAtEverySize) {
  // Around the sizes at which the offsets of an entry and of the whole grow wider, and with a
  // call id as wide as it gets.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{200}, std::size_t{232}, std::size_t{240}, std::size_t{250},
        std::size_t{65440}, std::size_t{65480}, std::size_t{65530}, std::size_t{70000}}) {
    SCOPED_TRACE(testing::Message() << "a text of " << size << " bytes");
    std::string text(size, 'a');
    WireTextPieces pieces(INT64_MAX, std::make_shared<RaggedSource>(text, 4096), size + 4,
                          size + 4);
    auto piece = pieces.next();
    ASSERT_TRUE(piece);
    ASSERT_EQ(piece->kind, WireTextPiece::Kind::reply);
    const PieceArguments arguments = piece_arguments(piece->text);
    EXPECT_EQ(arguments.id, INT64_MAX);
    EXPECT_EQ(arguments.kind, "reply");
    EXPECT_TRUE(arguments.text == text);
  }
}

TEST(WireTest, ATextWhoseSourceFailsEndsInAFailure) {
  for (std::size_t fail_at : {std::size_t{0}, std::size_t{3}, std::size_t{9}}) {
    SCOPED_TRACE(testing::Message() << "failing after " << fail_at << " bytes");
    WireTextPieces pieces(1, std::make_shared<RaggedSource>("0123456789abc", 2, fail_at), 4);
    std::optional<WireTextPiece> last;
    while (auto piece = pieces.next()) last = std::move(piece);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->kind, WireTextPiece::Kind::failure);
    EXPECT_EQ(last->text, "disk on fire");
    EXPECT_FALSE(pieces.next());
  }
}

}  // namespace
}  // namespace tally::platform
