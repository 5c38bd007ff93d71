/*
 * Tests the shell commands by calling them through test::call and test::dispatch against the fake
 * shell in shell_, then checking each answer's ok flag, text or value along with what changed in
 * the fake shell or in process-wide state. Network side effects are caught by loopback
 * IngestServers: one stands in for the ntfy server, and ShellCommandReports points the
 * error-report endpoint at its own. Tests that change process-wide settings, such as the ntfy base
 * or the report context, save them first and set them back. Tests that hold shell_->mutex or a
 * FileWriteTurn check that commands never block their caller or the main thread while a slow write
 * waits.
 */
#include "shell/shell_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <utility>

#include "core/snapshot.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/ingest_server.h"
#include "reports/ntfy.h"
#include "reports/report_sender.h"
#include "shell/commands_test_support.h"

namespace tally {
namespace {

using test::call;

// Adds nothing to BodyTest; it only names the suite for tests that send no reports.
class ShellCommands : public test::BodyTest {};

// Reports go to a loopback ingest server.
class ShellCommandReports : public test::BodyTest {
 protected:
  // Clears the seen fingerprints and points reports at server_ before each test, so state left by
  // an earlier test does not carry over into this one.
  void SetUp() override {
    BodyTest::SetUp();
    seen_fingerprints_clear();
    report_endpoint_base_set(server_.base());
    *error_context_lock() = ErrorReportContext{"1.0.37", "linux", "x86_64", "en", data_dir()};
  }
  void TearDown() override {
    // Checked first, while the endpoint still points at server_, so a report still in flight fails
    // this test.
    EXPECT_TRUE(error_reports_settled());
    *error_context_lock() = ErrorReportContext{};
    report_endpoint_base_set("");
    seen_fingerprints_clear();
    BodyTest::TearDown();
  }
  // Waits until i + 1 requests have arrived before indexing, so report(1) waits for two requests;
  // at() throws rather than reading past the end if that wait timed out.
  json report(std::size_t i) {
    EXPECT_TRUE(server_.wait_for(i + 1));
    return json::parse(server_.requests().at(i).body);
  }
  test::IngestServer server_;
};

TEST_F(ShellCommands, BuildFactsAndVersion) {
  EXPECT_EQ(call("app_version").value(), "1.0.37");
  EXPECT_EQ(call("is_store").value(), false);
  EXPECT_EQ(call("error_reports_available").value(), true);
}

// exit_code is read under shell_->mutex, the lock that guards the fake shell's fields.
TEST_F(ShellCommands, QuitAsksTheShellToExitWithZero) {
  auto answer = call("quit");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  ASSERT_TRUE(shell_->wait_exit());
  std::lock_guard lock(shell_->mutex);
  EXPECT_EQ(shell_->exit_code, 0);
}

// The title and body arrive untouched: neither the markup nor the & is escaped or stripped.
TEST_F(ShellCommands, NotifyHandsTheShellPlainText) {
  auto answer = call("notify", json{{"title", "Low <b>limit</b>"}, {"body", "5% left & falling"}});
  EXPECT_EQ(answer.text, "null");
  std::lock_guard lock(shell_->mutex);
  ASSERT_EQ(shell_->notifications.size(), 1u);
  EXPECT_EQ(shell_->notifications[0].first, "Low <b>limit</b>");
  EXPECT_EQ(shell_->notifications[0].second, "5% left & falling");
}

// The shipped base is kept so it can be restored at the end for later tests.
TEST_F(ShellCommands, NtfySendAnswersNullWhenPublishedElseTheFailure) {
  const std::string shipped = ntfy_base();
  test::IngestServer ntfy(200);
  ntfy_base_set(ntfy.base());
  const json args = {
      {"topic", "limits-00ff"}, {"title", "Claude Code: 5-hour limit"}, {"message", "4% left."}};
  auto sent = call("ntfy_send", args);
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.text, "null");
  ASSERT_EQ(ntfy.requests().size(), 1u);
  EXPECT_EQ(json::parse(ntfy.requests()[0].body), args);

  // A topic containing a space is refused before any request goes out, so the request count stays
  // at 1.
  auto refused = call("ntfy_send", json{{"topic", "my topic"}, {"title", "t"}, {"message", "m"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "invalid topic");
  EXPECT_EQ(ntfy.requests().size(), 1u);
  ntfy_base_set(shipped);
}

TEST_F(ShellCommands, NtfyHostIsTheHostOfTheAddressPhoneCopiesGoTo) {
  const std::string shipped = ntfy_base();
  for (auto [base, host] : {std::pair{"https://ntfy.sh", "ntfy.sh"},
                            std::pair{"https://ntfy.example.org:8443", "ntfy.example.org:8443"},
                            std::pair{"http://127.0.0.1:5999/", "127.0.0.1:5999"}}) {
    ntfy_base_set(base);
    EXPECT_EQ(call("ntfy_host").value(), host) << base;
  }
  ntfy_base_set(shipped);
}

TEST_F(ShellCommands, AutostartGetAnswersTheShellsStateAndFalseWhenUnknown) {
  shell_->autostart = true;
  EXPECT_EQ(call("autostart_get").value(), true);
  // With no known state the answer is false, not null.
  shell_->autostart = std::nullopt;
  EXPECT_EQ(call("autostart_get").value(), false);
  EXPECT_TRUE(call("autostart_set", json{{"on", true}}).ok);
  EXPECT_EQ(call("autostart_get").value(), true);
  EXPECT_TRUE(call("autostart_set", json{{"on", false}}).ok);
  EXPECT_EQ(shell_->autostart, false);
}

// An entry that is slow to write (the fake shell's state held here, as a slow disk holds the
// entry's write) holds neither the main thread nor the callers, and the commands keep their order.
TEST_F(ShellCommands, TheStartAtLogInCommandsNeverHoldTheirCallerAndKeepTheirOrder) {
  // Holding the fake shell's mutex blocks anything that touches its state. The dispatches must
  // therefore return before their work runs, or this thread would deadlock.
  std::unique_lock held(shell_->mutex);
  auto dispatched = std::async(std::launch::async, [] {
    return std::vector<test::Dispatched>{
        test::dispatch("autostart_set", json{{"on", true}}),
        test::dispatch("autostart_get"),
        test::dispatch("autostart_set", json{{"on", false}}),
        test::dispatch("autostart_get"),
    };
  });
  EXPECT_EQ(dispatched.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "a caller waited for the entry";
  EXPECT_TRUE(test::main_thread_free(*shell_)) << "the main thread waited for the entry";
  held.unlock();
  std::vector<std::string> answers;
  // Replies are awaited only after the lock is released. The expected answers "true" then "false"
  // show that each get saw the set dispatched before it.
  for (auto& d : dispatched.get()) {
    ASSERT_TRUE(d.reply->wait());
    EXPECT_TRUE(d.reply->ok()) << d.reply->text();
    answers.push_back(d.reply->text());
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"null", "true", "null", "false"}));
}

TEST_F(ShellCommandReports, FailuresOfNotifyAndAutostartAreReportedWithTheirKinds) {
  shell_->notify_error = "notification daemon refused the call";
  // A failed notify still answers null and only sends a report, whereas the failed autostart_set
  // below answers with the shell's error and leaves autostart false.
  EXPECT_EQ(call("notify", json{{"title", "t"}, {"body", "b"}}).text, "null");
  json first = report(0);
  EXPECT_EQ(first["kind"], "notify");
  EXPECT_EQ(first["message"], "notification daemon refused the call");

  shell_->autostart_error = "autostart folder is read-only";
  auto answer = call("autostart_set", json{{"on", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "autostart folder is read-only");
  json second = report(1);
  EXPECT_EQ(second["kind"], "autostart");
  EXPECT_EQ(second["message"], "autostart folder is read-only");
  EXPECT_EQ(shell_->autostart, false);
}

// A report whose files are slow to reach (the day's count's writers' turn held here, as a slow
// disk holds a write) holds neither the main thread nor the command that failed; the report is
// counted and sent once the disk lets go.
TEST_F(ShellCommandReports, AFailedNotifyNeverWaitsForTheReportsFiles) {
  shell_->notify_error = "notification daemon refused the call";
  std::filesystem::create_directories(data_dir());
  // Taking the writers' turn on the counter file stalls the report's write until turn.reset().
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "error-reports.json");
  auto notified = std::async(std::launch::async, [] {
    return call("notify", json{{"title", "t"}, {"body", "b"}});
  });
  EXPECT_EQ(notified.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "notify waited for the report's file";
  EXPECT_TRUE(test::main_thread_free(*shell_)) << "the main thread waited for the report's file";
  // While the turn is held, the counter file does not exist yet, even though notify has already
  // answered.
  EXPECT_FALSE(data_file("error-reports.json"));
  turn.reset();
  EXPECT_EQ(notified.get().text, "null");
  EXPECT_EQ(report(0)["kind"], "notify");
  // The count is written before the report is sent.
  auto counter = json_parse(data_file("error-reports.json").value_or(""));
  ASSERT_TRUE(counter);
  EXPECT_EQ((*counter)["count"], 1);
}

TEST_F(ShellCommandReports, PageErrorsAreReportedAsJsWithTheirPlace) {
  ASSERT_TRUE(call("report_js_error", json{{"message", "TypeError: x is undefined"},
                                           {"stack", "render@tally://app/main.js:10:5"},
                                           {"page", "strip"}})
                  .ok);
  json r = report(0);
  EXPECT_EQ(r["kind"], "js");
  EXPECT_EQ(r["message"], "TypeError: x is undefined");
  EXPECT_EQ(r["stack"], "render@tally://app/main.js:10:5");
  EXPECT_EQ(r["context"]["where"], "strip");
}

// The message is cut by characters, not bytes: 2001 two-byte characters become 4000 bytes, which
// is 2000 characters. The 8001-byte ASCII stack is cut to 8000.
TEST(JsErrorReport, CutsByCharactersAndPicksThePlace) {
  const std::string e_acute = "\xC3\xA9";
  std::string long_message, long_stack;
  for (int i = 0; i < 2001; ++i) long_message += e_acute;
  for (int i = 0; i < 8001; ++i) long_stack += "s";
  JsErrorReport r = js_error_report_make(long_message, long_stack, "strip");
  EXPECT_EQ(r.message, long_message.substr(0, 4000));  // 2000 characters of two bytes
  EXPECT_EQ(r.stack, std::string(8000, 's'));
  EXPECT_EQ(r.place, "strip");
  EXPECT_EQ(js_error_report_make("m", "", "main").message, "m");
  // Only the exact page "strip" keeps its name; a different case, a trailing space, an empty page
  // or any other page falls back to "main".
  for (const char* page : {"Strip", "", "strip ", "popover"}) {
    EXPECT_EQ(js_error_report_make("m", "s", page).place, "main") << page;
  }
}

// Characters that are not letters, digits or dashes are dropped before the 16-character cap.
// "a_b_…_q" keeps 17 letters and is cut to 16; "é" (two bytes), the space and the newline are all
// dropped from "és-1 \n", leaving "s-1".
TEST_F(ShellCommands, ErrorReportLanguageKeepsLettersDigitsAndDashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"pt-BR", "pt-BR"},
      {"zh_CN", "zhCN"},
      {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
      {"a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q", "abcdefghijklmnop"},
      {"\xC3\xA9s-1 \n", "s-1"},
      {"", ""},
  };
  for (const auto& [lang, stored] : cases) {
    // Reset before each case so that an empty result shows the command really stored "".
    error_context_lock()->lang = "before";
    EXPECT_EQ(call("error_report_lang", json{{"lang", lang}}).text, "null");
    EXPECT_EQ(error_context_lock()->lang, stored) << lang;
  }
}

TEST_F(ShellCommands, SwitchingExtraAccountsOnStartsOnePass) {
  // The first call changes nothing, since accounts are already on.
  EXPECT_EQ(call("accounts_enable", json{{"on", true}}).text, "null");  // already on
  EXPECT_EQ(call("accounts_enable", json{{"on", false}}).text, "null");
  EXPECT_FALSE(accounts_enabled_flag());
  EXPECT_EQ(call("accounts_enable", json{{"on", false}}).text, "null");
  EXPECT_EQ(call("accounts_enable", json{{"on", true}}).text, "null");
  EXPECT_TRUE(accounts_enabled_flag());
  // Only the last call starts a pass; any other would have been started before it.
  EXPECT_TRUE(passes_reach(1));
  EXPECT_EQ(passes(), 1u);
}

TEST_F(ShellCommands, GrokSetForcesOrClearsItsSlotAndStartsAPass) {
  {
    auto locked = source_slot_lock(kGrok);
    // fails is set nonzero so the off call can be seen resetting it.
    locked.slot.value = json{{"left", 1}};
    locked.slot.fails = 2;
  }
  EXPECT_EQ(call("grok_set", json{{"on", true}}).text, "null");
  {
    auto locked = source_slot_lock(kGrok);
    EXPECT_TRUE(locked.slot.force);
    // Turning grok on sets force but keeps the stored value.
    EXPECT_TRUE(locked.slot.value);
  }
  EXPECT_TRUE(passes_reach(1));
  EXPECT_EQ(call("grok_set", json{{"on", false}}).text, "null");
  {
    auto locked = source_slot_lock(kGrok);
    EXPECT_FALSE(locked.slot.force);
    EXPECT_FALSE(locked.slot.value);
    EXPECT_EQ(locked.slot.fails, 0u);
  }
  EXPECT_TRUE(passes_reach(2));
}

// Cards are cleared at the start and the end so stored cards cannot leak between tests.
TEST_F(ShellCommands, ProvidersStateAnswersTheLastPassesCardsWithoutAPass) {
  provider_cards_store({});
  EXPECT_EQ(call("providers_state").value(), json::array());
  SourceCard card;
  card.id = "c";
  card.name = "claude";
  card.state = SourceState::ok;
  card.detected = true;
  provider_cards_store({card});
  json cards = call("providers_state").value();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]["id"], "c");
  EXPECT_EQ(cards[0]["state"], "ok");
  // No pass ran, so the cards came from the store and not from a fresh pass.
  EXPECT_EQ(passes(), 0u);
  provider_cards_store({});
}

TEST_F(ShellCommands, RefreshCommandsAnswerAfterAPass) {
  // ready and demo_set each answer only after a pass; EXPECT_GE allows for passes started
  // elsewhere.
  EXPECT_EQ(call("ready").text, "null");
  EXPECT_GE(passes(), 1u);
  EXPECT_EQ(call("demo_set", json{{"on", true}}).text, "null");
  EXPECT_TRUE(refresh_flags().demo);
  EXPECT_GE(passes(), 2u);
}

}  // namespace
}  // namespace tally
