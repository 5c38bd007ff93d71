/*
 * Drives start_now and start_now_state end to end against the fake tools. The state tells, per
 * target and per account, whether a start may run. start_now either refuses with a single outcome
 * word, or runs the tool, logs a start-now line to poll.log and asks for fresh figures; a failure
 * with no known cause also sends an error report. The fixture gives each tool a cached reading and
 * points reports at a loopback ingest server, so the tests can see what was sent. Concurrent
 * starts of one target, the program's end and account targets are covered in turn.
 */
#include "start/start_commands.h"

#include <future>

#include "accounts/accounts_file.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/ingest_server.h"
#include "reports/report_sender.h"
#include "start/start_fixture.h"
#include "util/ending.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A cached Codex reading with whole-number window lengths in minutes. The refusal cases show that
// a window written as 300.0 makes Codex not ready.
constexpr const char* kStartCodexCache =
    R"({"at":1,"data":{"rateLimits":{"primary":{"usedPercent":5,"windowDurationMins":300},)"
    R"("secondary":{"usedPercent":9,"windowDurationMins":10080}}}})";

// The full answer of a start that ran. A null argument becomes a JSON null, so the comparison
// checks that the field is present but null.
json answer(std::optional<int> code, const char* model, const char* outcome, const char* reason) {
  return json{{"code", code ? json(*code) : json(nullptr)},
              {"model", model ? json(model) : json(nullptr)},
              {"outcome", outcome},
              {"reason", reason ? json(reason) : json(nullptr)}};
}
// The answer of a start that was refused or never ran, which carries only the outcome word.
json outcome_only(const char* word) { return json{{"outcome", word}}; }

// Stores a Codex read result in the shared store, either a failure carrying the error text or an
// empty answer, so start_now_state judges Codex from it.
void codex_error_set(std::optional<std::string> error) {
  std::array<std::optional<Outcome>, kSourceCount> results{};
  results[kCodex] = error ? Outcome::failure(*error) : Outcome::answer(json::object());
  local_read_store(results, kCodex);
}

// Claude Code, Codex and Antigravity all signed in with a reading; reports go to a loopback
// ingest server.
class StartNow : public test::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    // The cached readings make Claude Code and Codex ready, and the consent setting makes
    // Antigravity ready.
    put(data_dir() / "last-claude.json", R"({"at":1,"data":{"fiveHour":null}})");
    put(data_dir() / "last-codex.json", kStartCodexCache);
    settings_put(R"({"autoStart":{"agyConsent":true}})");
    // Cleared so that one test's report does not suppress the same report in a later test.
    seen_fingerprints_clear();
    // Reports are sent only with an endpoint and an error context; TearDown undoes both so other
    // tests send none.
    report_endpoint_base_set(server_.base());
    *error_context_lock() = ErrorReportContext{"1.2.3", "linux", "x86_64", "en", data_dir()};
    // Cleared so each test sees whether its own start asked for a fresh Claude reading.
    claude_state().force = false;
  }
  void TearDown() override {
    *error_context_lock() = ErrorReportContext{};
    report_endpoint_base_set("");
    seen_fingerprints_clear();
    StartTest::TearDown();
  }
  void settings_put(const std::string& text) { put(data_dir() / "settings.json", text); }

  test::IngestServer server_;
};

TEST_F(StartNow, StartsATargetAndAsksForFreshFigures) {
  EXPECT_EQ(start_now_state(), (json{{"agyConsent", true},
                                     {"antigravity", "ready"},
                                     {"claudeCode", "ready"},
                                     {"codex", "ready"}}));
  EXPECT_EQ(start_now("claudeCode"), answer(std::nullopt, nullptr, "ok", nullptr));
  // One start runs the tool once, logs its results, sets the force flag so the next refresh reads
  // Claude anew, and emits a snapshot event.
  EXPECT_EQ(runs(claude_dir()).size(), 1u);
  EXPECT_EQ(log_lines("start-now")[0],
            R"(start-now claudeCode results=[{"target":"claudeCode","outcome":"ok"}])");
  EXPECT_TRUE(claude_state().force.load());
  EXPECT_TRUE(sink_->wait_for("snapshot", 1));

  EXPECT_EQ(start_now("antigravityClaude"), answer(std::nullopt, nullptr, "ok", nullptr));
  EXPECT_EQ(runs(agy_dir()).size(), 2u);  // its model list and the start
  // Starts that went well send no report.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(StartNow, RefusesWhatCannotStartAndLogsTheRefusal) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* target;
    const char* word;       // the answer and the refusal
    const char* state_key;  // in start_now_state
    const char* state_word;
  };
  // Each case arranges one reason to refuse, and the state entry shows the same reason (or false
  // for the consent flag). No tool runs in any case.
  const Case cases[] = {
      {"no consent", [&] { settings_put("{}"); }, "antigravityGemini", "needsConsent", "agyConsent",
       nullptr},
      {"hidden", [&] { settings_put(R"({"providers":{"antigravity":"hide"}})"); },
       "antigravityClaude", "notReady", "antigravity", "no"},
      {"claude signed out",
       [&] {
         std::lock_guard lock(claude_state().error_mutex);
         claude_state().error = "not signed in";
       },
       "claudeCode", "signedOut", "claudeCode", "signedOut"},
      {"no claude reading", [&] { fs::remove(data_dir() / "last-claude.json"); }, "claudeCode",
       "notReady", "claudeCode", "no"},
      {"codex window in floating point",
       [&] {
         std::string text = kStartCodexCache;
         text.replace(text.find("300"), 3, "300.0");
         put(data_dir() / "last-codex.json", text);
       },
       "codex", "notReady", "codex", "no"},
      {"codex signed out",
       [&] { codex_error_set("codex account authentication required to read rate limits"); },
       "codex", "signedOut", "codex", "signedOut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds a fresh home and shared state and reruns SetUp, so no case sees another case's
    // arrangement.
    fs::remove_all(home());
    shared_state_reset();
    SetUp();
    c.arrange();
    const json state_expected = c.state_word ? json(c.state_word) : json(false);
    EXPECT_EQ(start_now_state()[c.state_key], state_expected);
    // A refusal answers with just the word and is still logged as refused=word.
    EXPECT_EQ(start_now(c.target), outcome_only(c.word));
    EXPECT_EQ(log_lines("start-now").back(),
              "start-now " + std::string(c.target) + " refused=" + c.word);
    EXPECT_TRUE(runs(claude_dir()).empty());
    EXPECT_TRUE(runs(codex_dir()).empty());
    EXPECT_TRUE(runs(agy_dir()).empty());
  }
}

TEST_F(StartNow, TextsThatAreNoTargetAndDemoModeRunNothingAndLogNothing) {
  // A wrong case, an empty text, and account suffixes while no accounts exist are not targets.
  // They answer notReady and are not logged.
  for (const char* text : {"codex@claude-2", "Codex", "", "claudeCode@claude-2"}) {
    EXPECT_EQ(start_now(text), outcome_only("notReady")) << text;
  }
  // Demo mode marks every target "no" and runs nothing.
  refresh_flags().demo = true;
  EXPECT_EQ(start_now("codex"), outcome_only("notReady"));
  EXPECT_EQ(
      start_now_state(),
      (json{{"agyConsent", true}, {"antigravity", "no"}, {"claudeCode", "no"}, {"codex", "no"}}));
  refresh_flags().demo = false;
  // Neither the non-targets nor the demo-mode start wrote to poll.log.
  EXPECT_EQ(poll_log(), "");
  EXPECT_TRUE(runs(codex_dir()).empty());
}

TEST_F(StartNow, ASecondStartOfABusyTargetAnswersAtOnce) {
  put(claude_dir() / "start", "hang");
  const fs::path grandchild = claude_dir() / "grandchild.pid";
  // The hung start's limit is meant to run out, but only once the two starts below were made
  // while it ran; a machine too busy for that tries again with a longer one. The start of
  // Codex, which answers, gets a limit far beyond its work.
  for (auto limit = 1500ms;; limit *= 4) {
    fs::remove(grandchild);
    wake_time_limits_set({limit, limit});
    auto first = std::async(std::launch::async, [] { return start_now("claudeCode"); });
    // Waits until the fake tool's grandchild is up, or the start has already ended, so the second
    // start comes while the first one holds the target.
    ASSERT_TRUE(test::eventually(
        [&] { return fs::exists(grandchild) || first.wait_for(0s) == std::future_status::ready; }));
    const json second = start_now("claudeCode");
    // Back to the default limits, so the Codex start gets its normal limit.
    wake_time_limits_set(WakeTimeLimits{});
    const json codex = start_now("codex");
    const bool overlapped = first.wait_for(0s) != std::future_status::ready;
    const json ended = first.get();
    if (!overlapped && limit < 20s) continue;
    // The second start of the running target answers busy without running the tool again.
    EXPECT_EQ(second, outcome_only("busy"));
    // Another target is not held up.
    EXPECT_EQ(codex, answer(std::nullopt, nullptr, "ok", nullptr));
    // The hung start ends at its limit with the timeout outcome.
    EXPECT_EQ(ended, answer(std::nullopt, nullptr, "timeout", nullptr));
    break;
  }
  // A start that timed out still asks for a fresh Claude reading.
  EXPECT_TRUE(claude_state().force.load());

  // The bit was cleared: the next start runs.
  fs::remove(claude_dir() / "start");
  EXPECT_EQ(start_now("claudeCode"), answer(std::nullopt, nullptr, "ok", nullptr));
}

// A start the program's end cuts went no way of its own: the call is told the program is
// ending, and nothing of it is recorded or reported.
TEST_F(StartNow, AStartTheEndCutsRecordsNothing) {
  put(claude_dir() / "start", "hang");
  auto started = std::async(std::launch::async, [] { return start_now("claudeCode"); });
  ASSERT_TRUE(test::eventually([&] { return fs::exists(claude_dir() / "grandchild.pid"); }));
  // Begins the program's end while the hung start runs; the start is then cut and its call throws.
  program_ending_begin();
  // Resets the ending state on every way out of the test, a failed assertion included, so later
  // tests can start tools.
  struct EndingReset {
    ~EndingReset() { program_ending_reset(); }
  } reset;
  ASSERT_EQ(started.wait_for(30s), std::future_status::ready);
  try {
    const json answered = started.get();
    ADD_FAILURE() << "answered " << answered.dump();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the program is ending");
  }
  // Waits for any report sending to finish before checking that nothing was sent.
  ASSERT_TRUE(error_reports_settled());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(poll_log(), "");
}

TEST_F(StartNow, OnlyFailuresWithoutAKnownCauseAreReported) {
  // Usage-limit text gives the reason limit, a known cause, so the failure is logged but not
  // reported.
  put(codex_dir() / "start", "exit 1 You've hit your usage limit. Try again later.");
  EXPECT_EQ(start_now("codex"), answer(1, nullptr, "exit", "limit"));
  EXPECT_EQ(
      log_lines("start-now").back(),
      R"(start-now codex results=[{"target":"codex","outcome":"exit","code":1,"reason":"limit"}])");
  put(codex_dir() / "start", "exit 1 The 'gpt-5' model is not supported when using Codex");
  put(codex_dir() / "start-model", "exit 7 boom");
  // The refusal of gpt-5 makes a rerun with the first built-in choice, gpt-5.6-luna. That rerun
  // exits 7, and the answer carries its code, the model and the refusal's reason.
  EXPECT_EQ(start_now("codex"), answer(7, "gpt-5.6-luna", "exit", "modelUnsupported"));
  put(claude_dir() / "start", "exit 4 boom");
  EXPECT_EQ(start_now("claudeCode"), answer(4, nullptr, "exit", nullptr));
  // Two reports are expected: the Codex rerun's failure and the Claude exit with no reason. The
  // usage-limit failure sent none.
  ASSERT_TRUE(server_.wait_for(2));
  std::vector<std::string> kinds, messages;
  for (const auto& r : server_.requests()) {
    const json record = json::parse(r.body);
    kinds.push_back(record["kind"]);
    messages.push_back(record["message"]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"start-now", "start-now"}));
  ASSERT_EQ(messages.size(), 2u);
  std::sort(messages.begin(), messages.end());  // each went on a thread of its own
  EXPECT_EQ(messages[0].rfind("claudeCode exit code=", 0), 0u) << messages[0];
  // The Claude report has no reason, shown as a dash, and no rerun; the Codex report records the
  // rerun.
  EXPECT_NE(messages[0].find("reason=- retried=false"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1].rfind("codex exit code=", 0), 0u) << messages[1];
  EXPECT_NE(messages[1].find("retried=true"), std::string::npos) << messages[1];
}

TEST_F(StartNow, AccountTargetsStartInTheAccountsFolder) {
  ASSERT_EQ(accounts_write(data_dir(), {{"codex-2", AccountTool::codex, 1, {}, {}},
                                        {"claude-3", AccountTool::claude, 1, {}, {}}}),
            "");
  {
    auto status = account_status_lock();
    // Account codex-2 gets a reading and claude-3 a sign-in error, which start_now_state shows as
    // ready and signedOut.
    status.map()["codex-2"].data = json::parse(kStartCodexCache)["data"];
    status.map()["claude-3"].error = "not signed in";
  }
  EXPECT_EQ(start_now_state()["accounts"], (json{{"claude-3", "signedOut"}, {"codex-2", "ready"}}));
  EXPECT_EQ(start_now("claudeCode@claude-3"), outcome_only("signedOut"));
  // codex-4 is not in the accounts file, so it is not ready.
  EXPECT_EQ(start_now("codex@codex-4"), outcome_only("notReady"));
  EXPECT_EQ(poll_log(), "");  // neither is logged

  EXPECT_EQ(start_now("codex@codex-2"), answer(std::nullopt, nullptr, "ok", nullptr));
  const fs::path folder = account_dir_get(data_dir(), "codex-2");
  const auto recorded = runs(folder);
  ASSERT_EQ(recorded.size(), 1u);
  // The account's start runs with CODEX_HOME pointing at the account's own folder.
  EXPECT_EQ(recorded[0].env.at("CODEX_HOME"), folder.string());
  EXPECT_EQ(
      log_lines("start-now").back(),
      R"(start-now codex@codex-2 results=[{"target":"codex","outcome":"ok","account":"codex-2"}])");
  // An account start asks for a fresh reading of that account alone: the Claude force flag stays
  // clear and the main Codex folder records no run.
  EXPECT_TRUE(account_status_lock().map()["codex-2"].refresh_wanted);
  EXPECT_FALSE(claude_state().force.load());
  EXPECT_TRUE(runs(codex_dir()).empty());
}

}  // namespace
}  // namespace tally
