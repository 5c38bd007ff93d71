// The pages in real WebKit views: files served by exact key with the policy, the bridge in
// the two page windows only, answers, events, refused navigation and windows.
#include <malloc.h>
#include <sched.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "gui/gui_fixture.h"
#include "gui/test_pages.h"
#include "platform/linux/gtk/gtk_windows.h"
#include "platform/linux/gtk/webview_wire.h"

namespace tally::test {
namespace {

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_started());
    assets_ = std::make_unique<TestAssets>(test_pages());
    GtkShellOptions options;
    options.assets = assets_->source();
    // The program's own policy, so the pages meet the walls the program puts up.
    options.content_security_policy = policy_;
    shell_ = gtk_shell_create(std::move(options));
    shell_->set_command_handler(recorder_.handler());
  }
  void TearDown() override {
    shell_.reset();
    pump_pending();
  }

  // Opens a page window and waits until its page reported in (windows with a bridge only).
  void open(const std::string& label, const std::string& page, bool wait_loaded = true,
            bool transparent = false) {
    WindowSpec spec;
    spec.label = label;
    spec.page = page;
    spec.width = 320;
    spec.height = 200;
    spec.visible = false;
    spec.transparent = transparent;
    ASSERT_EQ(shell_->window_create(spec, nullptr), "");
    if (wait_loaded) {
      ASSERT_TRUE(pump_until([&] { return recorder_.count("loaded", label) >= 1; })) << label;
    }
  }

  // Has the page in `label` call a command and answers the outcome {cmd, ok, value}; with
  // `length`, the value is only the length of the text the command answers.
  json call(const std::string& label, const std::string& cmd, const json& args = json::object(),
            bool length = false) {
    size_t before = recorder_.count("result", label);
    json request{{"cmd", cmd}, {"args", args}};
    if (length) request["length"] = true;
    EXPECT_TRUE(shell_->page_emit(label, "call", json_dump(request)));
    EXPECT_TRUE(pump_until([&] { return recorder_.count("result", label) > before; })) << cmd;
    auto results = recorder_.calls("result");
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
      if (it->window == label) return it->args;
    }
    return json();
  }

  // Evaluates an expression in a view and answers its value as text.
  std::string evaluate(const std::string& label, const std::string& expression) {
    struct Out {
      bool done = false;
      std::string text;
    } out;
    WebKitWebView* view = shell_->web_view(label);
    EXPECT_NE(view, nullptr);
    if (view == nullptr) return {};
    webkit_web_view_evaluate_javascript(
        view, expression.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value != nullptr) {
            char* s = jsc_value_to_string(value);
            o->text = s;
            g_free(s);
            g_object_unref(value);
          }
          o->done = true;
        },
        &out);
    EXPECT_TRUE(pump_until([&] { return out.done; }));
    return out.text;
  }

  const std::string policy_ = context_build().content_security_policy;
  std::unique_ptr<TestAssets> assets_;
  Recorder recorder_;
  std::shared_ptr<GtkShell> shell_;
};

TEST_F(PageTest, CommandRoundTripsThroughTheBridge) {
  open("popover", "index.html");
  auto loaded = recorder_.calls("loaded").at(0);
  EXPECT_EQ(loaded.args["href"], "tallymere://app/index.html");
  // The policy allows inline style attributes: no nonce or hash switched 'unsafe-inline' off.
  EXPECT_EQ(loaded.args["styled"], "123px");

  json args = {{"text", "hi \xE2\x9C\x93 \xE2\x80\xA8 </script> \"quoted\" \\ ${x}"}, {"n", 5}};
  json result = call("popover", "echo", args);
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["value"], args);
  auto echoed = recorder_.calls("echo");
  ASSERT_EQ(echoed.size(), 1u);
  EXPECT_EQ(echoed[0].window, "popover");
  EXPECT_EQ(echoed[0].args, args);
}

TEST_F(PageTest, EveryCallIsAnsweredOnce) {
  open("popover", "index.html");
  struct Case {
    std::string cmd;
    bool ok;
    json value;
  };
  const std::vector<Case> cases = {
      {"fail", false, "boom"},
      {"nope", false, "unknown command nope"},
      {"later", true, "from a thread"},
      {"twice", true, 1},
      {"drop", false, "command drop gave no answer"},
  };
  for (const auto& c : cases) {
    json result = call("popover", c.cmd);
    EXPECT_EQ(result["ok"], c.ok) << c.cmd;
    EXPECT_EQ(result["value"], c.value) << c.cmd;
  }
  // A later round trip has passed any second answer by now: none reached the page.
  call("popover", "echo");
  EXPECT_EQ(recorder_.count("stray-reply"), 0u);
}

TEST_F(PageTest, ALongTextAnswerReachesThePageWhole) {
  open("popover", "index.html");
  json result = call("popover", "long");
  EXPECT_EQ(result["ok"], true);
  ASSERT_TRUE(result["value"].is_string());
  const auto& got = result["value"].get_ref<const std::string&>();
  EXPECT_EQ(got.size(), long_text().size());
  EXPECT_TRUE(got == long_text()) << "the joined text differs from the text sent";
  // The next call is answered as usual.
  EXPECT_EQ(call("popover", "echo", json{{"n", 1}})["value"], json({{"n", 1}}));
}

TEST_F(PageTest, ALongTextGoesOnlyAsThePageLetsGoOfItsPieces) {
  open("popover", "index.html");
  ASSERT_EQ(evaluate("popover", "window.held = []; window.held.length"), "0");
  ASSERT_TRUE(shell_->page_emit("popover", "call",
                                json_dump(json{{"cmd", "long"}, {"args", json::object()}})));
  const auto seen = [&] { return std::stoi(evaluate("popover", "String(window.partsSeen || 0)")); };
  using platform::kWirePiecesInFlight;
  ASSERT_GT(long_text().size() / platform::kWireTextPieceBytes,
            std::size_t{kWirePiecesInFlight} + 3);
  int expected = kWirePiecesInFlight;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_TRUE(pump_until([&] { return seen() >= expected; }));
    // A round trip through the page: nothing more came meanwhile.
    call("popover", "echo");
    EXPECT_EQ(seen(), expected);
    // Letting go of the oldest part lets one more come.
    evaluate("popover", "window.held.shift()(); 1");
    ++expected;
  }
  // Letting go of every part as it comes brings the rest, and the text is whole.
  evaluate("popover", "window.held.forEach(go => go()); window.held = null; 1");
  const auto answer = [&] {
    for (const auto& r : recorder_.calls("result")) {
      if (r.args["cmd"] == "long") return r.args;
    }
    return json();
  };
  ASSERT_TRUE(pump_until([&] { return !answer().is_null(); }));
  const json result = answer();
  EXPECT_EQ(result["ok"], true);
  EXPECT_TRUE(result["value"] == long_text()) << "the joined text differs from the text sent";
}

TEST_F(PageTest, ALongTextLeavesNothingHeldOnceItIsThere) {
  open("popover", "index.html");
  // The page answers only the text's length, so the test itself holds none of it.
  const auto length_of_long = [&] {
    return call("popover", "long", json::object(), true)["value"];
  };
  const auto heap_in_use = [] {
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  // The first text sets up what stays for any later one.
  ASSERT_TRUE(length_of_long().is_number());
  const size_t before = heap_in_use();
  constexpr int kTexts = 4;
  for (int i = 0; i < kTexts; ++i) ASSERT_TRUE(length_of_long().is_number()) << i;
  const size_t after = heap_in_use();
  // Every piece sent is let go of once the page has it: what grew is far less than one text.
  EXPECT_LT(after, before + long_text().size() / 2)
      << "the heap grew by " << (after - before) / 1024 << " KiB over " << kTexts << " texts of "
      << long_text().size() / 1024 << " KiB";
}

TEST_F(PageTest, NoThreadOfTheProgramRunsRealTimeWhileALongTextGoesToThePage) {
  open("popover", "index.html");
  // A long text keeps the threads that carry the page's messages busy.
  ASSERT_TRUE(call("popover", "long", json::object(), true)["value"].is_number());
  std::vector<std::string> real_time;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // The engine marks its threads to drop the policy in a child (SCHED_RESET_ON_FORK).
    const int policy =
        sched_getscheduler(std::stoi(task.path().filename().string())) & ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_FIFO && policy != SCHED_RR) continue;
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    real_time.push_back(name);
  }
  EXPECT_TRUE(real_time.empty()) << "real-time threads: " << ::testing::PrintToString(real_time);
}

TEST_F(PageTest, InlineScriptIsBlockedByThePolicy) {
  open("popover", "index.html");
  ASSERT_TRUE(pump_until([&] { return recorder_.count("csp-violation") >= 1; }));
  EXPECT_NE(
      recorder_.calls("csp-violation")[0].args["directive"].get<std::string>().find("script-src"),
      std::string::npos);
  // The inline script would have posted before the violation was reported.
  EXPECT_EQ(recorder_.count("inline-ran"), 0u);
}

TEST_F(PageTest, OnlyExactKeysAreServedAndEveryAnswerCarriesThePolicy) {
  open("popover", "index.html");
  ASSERT_TRUE(shell_->page_emit(
      "popover", "fetch",
      R"(["/test.js", "missing.js", "/INDEX.HTML", "/index.html/", "/../etc/passwd"])"));
  ASSERT_TRUE(pump_until([&] { return recorder_.count("fetched") >= 1; }));
  json results = recorder_.calls("fetched")[0].args["results"];
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0][1], 200);
  for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i][1], 404) << results[i][0];
  for (const auto& r : results) EXPECT_EQ(r[2], policy_) << r[0];
  for (const auto& key : assets_->asked()) EXPECT_EQ(key.front(), '/') << key;
}

TEST_F(PageTest, NavigationAwayAndNewWindowsAreRefused) {
  open("popover", "index.html");
  const std::vector<std::pair<std::string, std::string>> tries = {
      {"navigate", "https://example.invalid/"},
      {"navigate", "data:text/html,<p>x</p>"},
      {"navigate", "tallymere://elsewhere/index.html"},
      {"open", "tallymere://app/other.html"},
  };
  size_t refused = shell_->refused_navigations();
  for (const auto& [event, url] : tries) {
    ASSERT_TRUE(shell_->page_emit("popover", event, json_dump(json(url))));
    ASSERT_TRUE(pump_until([&] { return shell_->refused_navigations() > refused; })) << url;
    refused = shell_->refused_navigations();
  }
  // Still the same document, still talking.
  EXPECT_EQ(call("popover", "echo", {{"a", 1}})["ok"], true);
  EXPECT_STREQ(webkit_web_view_get_uri(shell_->web_view("popover")), "tallymere://app/index.html");
  EXPECT_EQ(recorder_.count("loaded"), 1u);

  // Moving between the program's own pages is fine.
  ASSERT_TRUE(shell_->page_emit("popover", "navigate", R"("tallymere://app/other.html")"));
  ASSERT_TRUE(pump_until([&] { return recorder_.count("loaded") >= 2; }));
  EXPECT_EQ(recorder_.calls("loaded")[1].args["href"], "tallymere://app/other.html");
}

TEST_F(PageTest, OnlyThePageWindowsGetTheChannel) {
  open("popover", "index.html");
  open("third", "index.html", false);
  ASSERT_TRUE(pump_until([&] { return evaluate("third", "document.readyState") == "complete"; }));
  const std::string probe =
      "typeof (window.webkit && window.webkit.messageHandlers && "
      "window.webkit.messageHandlers.tallymere)";
  EXPECT_EQ(evaluate("popover", probe), "object");
  EXPECT_EQ(evaluate("third", probe), "undefined");
  EXPECT_EQ(recorder_.count("loaded", "third"), 0u);
  EXPECT_FALSE(shell_->page_emit("third", "snapshot", "{}"));
}

// No frame reaches the commands, whichever wall stops it: the policy loads no frames, and
// without that line a frame's own channel (a subframe of ours, a srcdoc frame running our
// script file, a refused frame that the main frame reaches into) still carries nothing.
TEST_F(PageTest, FramesNeverReachTheCommands) {
  std::string without_frame_rule = policy_;
  ASSERT_NE(without_frame_rule.find("; frame-src 'none'"), std::string::npos);
  without_frame_rule.erase(without_frame_rule.find("; frame-src 'none'"));
  for (const std::string& policy : {policy_, without_frame_rule}) {
    for (const char* page : {"framed.html", "srcdoc.html", "blocked.html"}) {
      SCOPED_TRACE(std::string(page) + " with " + policy);
      shell_.reset();
      pump_pending();
      GtkShellOptions options;
      options.assets = assets_->source();
      options.content_security_policy = policy;
      shell_ = gtk_shell_create(std::move(options));
      shell_->set_command_handler(recorder_.handler());
      const char* settled =
          std::string_view(page) == "blocked.html" ? "blocked-frame" : "all-loaded";
      const size_t before = recorder_.count(settled, "popover");
      open("popover", page);
      ASSERT_TRUE(pump_until([&] { return recorder_.count(settled, "popover") > before; }));
      for (const auto& saw : recorder_.calls("frame-saw")) EXPECT_EQ(saw.args["channel"], false);
      EXPECT_EQ(call("popover", "echo")["ok"], true) << "the main frame still talks";
      EXPECT_EQ(recorder_.count("from-frame"), 0u) << "a frame reached the commands";
    }
  }
}

TEST_F(PageTest, EventsReachTheirPages) {
  open("popover", "index.html");
  open("strip", "index.html");

  ASSERT_TRUE(shell_->page_emit("popover", "snapshot", R"({"n":1,"b":[true,null]})"));
  ASSERT_TRUE(pump_until([&] { return recorder_.count("got-event", "popover") >= 1; }));
  auto got = recorder_.calls("got-event").at(0);
  EXPECT_EQ(got.args["event"], "snapshot");
  EXPECT_EQ(got.args["payload"], json::parse(R"({"n":1,"b":[true,null]})"));

  // To every page window, from another thread.
  bool posted = false;
  std::thread([&] { posted = shell_->page_emit("", "refit", "null"); }).join();
  EXPECT_TRUE(posted);
  ASSERT_TRUE(pump_until([&] { return recorder_.count("got-event") >= 3; }));
  EXPECT_EQ(recorder_.count("got-event", "strip"), 1u);

  // A page's own event goes to every page window.
  ASSERT_TRUE(shell_->page_emit("strip", "emit", R"({"event":"theme","payload":"dark"})"));
  ASSERT_TRUE(pump_until([&] { return recorder_.count("got-event") >= 5; }));
  for (const auto& label : {"popover", "strip"}) {
    auto calls = recorder_.calls("got-event");
    bool seen = false;
    for (const auto& c : calls)
      seen |= c.window == label && c.args["event"] == "theme" && c.args["payload"] == "dark";
    EXPECT_TRUE(seen) << label;
  }

  EXPECT_FALSE(shell_->page_emit("popover", "snapshot", "{not json"));
  EXPECT_FALSE(shell_->page_emit("popover", "bad name", "1"));
  EXPECT_FALSE(shell_->page_emit("nobody", "snapshot", "1"));
}

TEST_F(PageTest, MalformedMessagesAreDroppedOrAnsweredAsErrors) {
  open("popover", "index.html");
  for (const char* raw :
       {"not json", R"({"kind":"invoke","cmd":"echo","args":{}})",
        R"({"kind":"invoke","id":1.5,"cmd":"echo"})",
        R"({"kind":"emit","event":"bad name","payload":1})", R"([1,2])", R"({"kind":"other"})"}) {
    ASSERT_TRUE(shell_->page_emit("popover", "raw", json_dump(json(raw))));
  }
  ASSERT_TRUE(shell_->page_emit(
      "popover", "raw", json_dump(json(R"({"kind":"invoke","id":70,"cmd":"echo","args":[1]})"))));
  ASSERT_TRUE(shell_->page_emit("popover", "raw",
                                json_dump(json(R"({"kind":"invoke","id":71,"args":{}})"))));
  ASSERT_TRUE(pump_until([&] { return recorder_.count("stray-reply") >= 2; }));
  call("popover", "echo");
  auto stray = recorder_.calls("stray-reply");
  ASSERT_EQ(stray.size(), 2u);
  EXPECT_EQ(
      stray[0].args,
      json::parse(
          R"({"kind":"reply","id":70,"ok":false,"value":"command arguments must be an object"})"));
  EXPECT_EQ(stray[1].args["id"], 71);
  EXPECT_EQ(stray[1].args["ok"], false);
  EXPECT_EQ(recorder_.count("echo"), 1u);  // only the round trip above
  EXPECT_EQ(recorder_.count("got-event"), 0u);
}

// A text of the page holding half of a UTF-16 pair, posted as JSON.stringify writes it: the
// call is answered, with U+FFFD where the half was.
TEST_F(PageTest, ACallHoldingALoneSurrogateIsAnswered) {
  open("popover", "index.html");
  ASSERT_TRUE(shell_->page_emit(
      "popover", "raw",
      json_dump(json(R"({"kind":"invoke","id":72,"cmd":"echo","args":{"t":"a\ud800"}})"))));
  ASSERT_TRUE(pump_until([&] { return recorder_.count("stray-reply") >= 1; }));
  EXPECT_EQ(recorder_.calls("stray-reply").at(0).args,
            json::parse(R"({"kind":"reply","id":72,"ok":true,"value":{"t":"a\ufffd"}})"));
}

TEST_F(PageTest, PagesHideTheirOwnWindow) {
  open("popover", "index.html");
  ASSERT_TRUE(shell_->window_show("popover"));
  ASSERT_TRUE(shell_->page_emit("popover", "raw",
                                json_dump(json(R"({"kind":"window","op":"hide","id":5})"))));
  ASSERT_TRUE(pump_until([&] { return recorder_.count("stray-reply") >= 1; }));
  EXPECT_EQ(recorder_.calls("stray-reply")[0].args["ok"], true);
  EXPECT_EQ(shell_->window_visible("popover"), false);
}

TEST_F(PageTest, ATransparentWindowThatCannotBeSeeThroughTellsItsPage) {
  // The test desktop runs no compositor.
  ASSERT_FALSE(platform::screen_see_through());
  open("strip", "index.html", true, /*transparent=*/true);
  open("popover", "index.html");
  const std::string marked = "document.documentElement.hasAttribute('data-opaque')";
  EXPECT_TRUE(pump_until([&] { return evaluate("strip", marked) == "true"; }));
  EXPECT_EQ(evaluate("popover", marked), "false") << "an opaque window's page is not marked";
}

}  // namespace
}  // namespace tally::test
