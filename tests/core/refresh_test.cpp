#include "core/refresh.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "core/dispatcher.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "core/snapshot.h"
#include "platform/thread.h"
#include "readers/claude/claude_step.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

// A gate a reader waits at until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() { wait_for(10s); }
  // Answers whether the gate opened within `limit`.
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

class RefreshPasses : public testing::Test {
 protected:
  test::SavedSources sources_;
  void SetUp() override {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    env_ = std::make_unique<ScopedEnv>(e);
    shared_state_reset();
    auto& f = refresh_flags();
    f.pass_counter = 0;
    f.demo = false;
    f.last_ack_ms = 0;
    detection_cache_lock().flags.reset();
    sources_.install();  // the sources' own rules, snapshot fields and poll words
    claude_hooks_set({});
    sink_ = std::make_shared<test::RecordingSink>();
    event_sink_set(sink_);
  }
  void TearDown() override {
    // Let detached reads and late passes finish before the next test resets the state.
    EXPECT_TRUE(test::eventually([] { return !refresh_flags().running && !any_in_flight(); }));
    event_sink_set(nullptr);
    claude_hooks_set({});
    platform::thread_starter_set({});
    shared_state_reset();
  }
  static bool any_in_flight() {
    for (std::size_t i = 0; i < kSourceCount; ++i) {
      if (source_read_cell(i).in_flight) return true;
    }
    return false;
  }
  std::filesystem::path data_dir() const {
    return home_.path() / ".local/share/com.kestrelwick.ombrisca";
  }
  // The source's installed entry with a reader that is always ready, and a wait far beyond
  // what a reader that answers takes, even on a busy machine.
  static SourceEntry ready_entry(std::size_t row, std::function<Outcome()> read,
                                 std::chrono::milliseconds wait = 30s) {
    SourceEntry e = source_entry(row);
    e.detect = [] { return true; };
    e.prerequisite = [](const std::filesystem::path&) { return Prerequisite::ready_with(); };
    e.read = [read](const std::optional<std::string>&, const std::filesystem::path&) {
      return read();
    };
    e.wait = wait;
    return e;
  }

  test::TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  std::shared_ptr<test::RecordingSink> sink_;
};

TEST_F(RefreshPasses, RequestsDuringAPassAreServedByExactlyOneMore) {
  Gate gate;
  std::latch reading(1);
  std::atomic<int> reads{0};
  ScopedSourceEntry kiro(kKiro, ready_entry(kKiro, [&] {
                           if (reads++ == 0) {
                             reading.count_down();
                             gate.wait();
                           }
                           return Outcome::answer(json{{"credits", 1}});
                         }));
  std::thread first([] { sources_refresh(); });
  reading.wait();
  for (int i = 0; i < 5; ++i) sources_refresh();  // each returns at once
  EXPECT_EQ(sink_->payloads("snapshot").size(), 0u);
  gate.open();
  first.join();
  EXPECT_EQ(sink_->snapshots().size(), 2u);
  EXPECT_EQ(reads, 1);  // the second pass found Kiro fresh
  EXPECT_FALSE(refresh_flags().running);
}

TEST_F(RefreshPasses, SlowReaderIsPublishedByOneLatePass) {
  Gate gate;
  ScopedSourceEntry grok(kGrok, ready_entry(
                                    kGrok,
                                    [&] {
                                      gate.wait();
                                      return Outcome::answer(json{{"used", 12}});
                                    },
                                    100ms));
  auto started = std::chrono::steady_clock::now();
  sources_refresh();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // not waited for past its budget
  ASSERT_EQ(sink_->snapshots().size(), 1u);
  EXPECT_TRUE(sink_->snapshots()[0]["grok"].is_null());
  gate.open();
  ASSERT_TRUE(sink_->wait_for("snapshot", 2));
  ASSERT_TRUE(test::eventually([] { return !refresh_flags().running && !any_in_flight(); }));
  auto snaps = sink_->snapshots();
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[1]["grok"]["used"], 12);
  EXPECT_EQ(snaps[1]["grok"]["ageSeconds"], 0);
  EXPECT_EQ(test::snapshot_card(snaps[1], "g")["state"], "ok");
}

TEST_F(RefreshPasses, ThrowingReaderReleasesFlagsAndPermitAndIsReadAgain) {
  std::atomic<int> reads{0};
  ScopedSourceEntry kiro(kKiro, ready_entry(kKiro, [&]() -> Outcome {
                           ++reads;
                           throw std::runtime_error("boom");
                         }));
  sources_refresh();
  ASSERT_EQ(reads, 1);
  EXPECT_TRUE(test::eventually([] { return !source_read_cell(kKiro).in_flight; }));
  ASSERT_TRUE(cli_permit().try_acquire());
  cli_permit().release();
  {
    auto locked = source_slot_lock(kKiro);
    EXPECT_EQ(locked.slot.fails, 1u);
    EXPECT_EQ(locked.slot.error, "kiro: could not read");
    locked.slot.force = true;  // as the refresh command does for a failed Kiro
  }
  sources_refresh();
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(test::snapshot_card(sink_->snapshots().back(), "kiro")["state"], "error");
}

TEST_F(RefreshPasses, SnapshotKeysInOrderWithNullsAndNoAccounts) {
  // Nothing read: Antigravity's own reader would look for its server among the processes.
  SourceEntry antigravity = source_entry(kAntigravity);
  antigravity.read = nullptr;
  ScopedSourceEntry no_reader(kAntigravity, std::move(antigravity));
  sources_refresh();
  auto payloads = sink_->payloads("snapshot");
  ASSERT_EQ(payloads.size(), 1u);
  const std::string& text = payloads[0];
  const char* keys[] = {"\"at\":",
                        "\"antigravity\":null",
                        "\"antigravityError\":null",
                        "\"antigravityAge\":null",
                        "\"codex\":null",
                        "\"codexError\":\"Codex is not installed\"",
                        "\"codexAge\":null",
                        "\"claude\":null",
                        "\"claudeError\":null",
                        "\"manus\":null",
                        "\"manusError\":null",
                        "\"grok\":null",
                        "\"grokError\":\"Grok CLI is not installed\"",
                        "\"demo\":false",
                        "\"providers\":["};
  std::size_t pos = 0;
  for (const char* key : keys) {
    auto found = text.find(key, pos);
    ASSERT_NE(found, std::string::npos) << key << " in " << text;
    pos = found;
  }
  EXPECT_EQ(text.find("accounts"), std::string::npos);
  EXPECT_EQ(text.find("accountDefault"), std::string::npos);
  auto snap = json::parse(text);
  ASSERT_EQ(snap["providers"].size(), kSourceCount);
  EXPECT_EQ(snap["providers"][0]["id"], "m");
  EXPECT_EQ(snap["providers"][13]["id"], "jetbrains");
  EXPECT_EQ(test::snapshot_card(snap, "kiro")["error"], "Kiro CLI is not installed");
  EXPECT_EQ(test::snapshot_card(snap, "kiro")["state"], "not_detected");
  EXPECT_EQ(test::snapshot_card(snap, "openrouter")["state"], "not_detected");
  EXPECT_TRUE(test::snapshot_card(snap, "openrouter")["error"].is_null());
  // The poll line: no values, no acknowledgement yet, Codex's read missing its tool.
  auto log = file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log");
  ASSERT_TRUE(log);
  const std::string expected = " poll antigravity=false codex=false last_ack_age_s=" +
                               std::to_string(snap["at"].get<int64_t>() / 1000) +
                               " ae=None ce=Codex is not installed\n";
  EXPECT_NE(log->find(expected), std::string::npos) << *log;
}

TEST_F(RefreshPasses, MissingToolResetsTheSlotAndHiddenSourcesAreNotRead) {
  {
    auto locked = source_slot_lock(kKiro);
    locked.slot.value = json{{"old", true}};
    locked.slot.at = 1;
  }
  std::atomic<int> grok_reads{0};
  ScopedSourceEntry grok(kGrok, ready_entry(kGrok, [&] {
                           ++grok_reads;
                           return Outcome::answer(json::object());
                         }));
  std::filesystem::create_directories(data_dir());
  ASSERT_EQ(file_write_atomic(data_dir() / "settings.json", R"({"providers":{"grok":"hide"}})"),
            "");
  sources_refresh();
  EXPECT_EQ(grok_reads, 0);
  EXPECT_FALSE(source_slot_lock(kKiro).slot.value);
  auto snap = sink_->snapshots().at(0);
  EXPECT_EQ(test::snapshot_card(snap, "g")["visibility"], "hide");
  EXPECT_TRUE(test::snapshot_card(snap, "g")["error"].is_null());
  EXPECT_EQ(test::snapshot_card(snap, "g")["state"], "detected_not_configured");
  EXPECT_TRUE(test::snapshot_card(snap, "kiro")["reading"].is_null());
}

TEST_F(RefreshPasses, SignInFailureStopsRetriesAndDropsGrokValue) {
  std::atomic<int> reads{0};
  ScopedSourceEntry grok(kGrok, ready_entry(kGrok, [&] {
                           ++reads;
                           return Outcome::failure("grok: not signed in");
                         }));
  {
    auto locked = source_slot_lock(kGrok);
    locked.slot.value = json{{"used", 1}};
    locked.slot.force = true;
  }
  sources_refresh();
  EXPECT_EQ(reads, 1);
  {
    auto locked = source_slot_lock(kGrok);
    EXPECT_TRUE(locked.slot.auth);
    EXPECT_FALSE(locked.slot.value);
    EXPECT_EQ(locked.slot.fails, 1u);
  }
  auto log = file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(" grok=err fails=1 grok: not signed in\n"), std::string::npos) << *log;
  sources_refresh();
  EXPECT_EQ(reads, 1);  // not retried until the user acts
  EXPECT_EQ(test::snapshot_card(sink_->snapshots().back(), "g")["state"], "auth_needed");
}

TEST_F(RefreshPasses, LocalReadsFillTheirFieldsAndCaches) {
  SourceEntry antigravity = source_entry(kAntigravity);
  antigravity.read = [](const std::optional<std::string>&, const std::filesystem::path&) {
    return Outcome::answer(json{{"models", json::array()}});
  };
  antigravity.wait = 30s;
  SourceEntry codex = source_entry(kCodex);
  codex.read = [](const std::optional<std::string>&, const std::filesystem::path&) {
    return Outcome::failure("codex closed");
  };
  codex.wait = 30s;
  codex.reading = [](const json&, double) { return SourceReading{}; };
  ScopedSourceEntry a(kAntigravity, antigravity), x(kCodex, codex);
  std::filesystem::create_directories(data_dir());
  ASSERT_EQ(file_write_atomic(data_dir() / "last-codex.json", R"({"at":1000,"data":{"cached":1}})"),
            "");
  sources_refresh();
  auto snap = sink_->snapshots().at(0);
  EXPECT_EQ(snap["antigravity"], (json{{"models", json::array()}}));
  EXPECT_TRUE(snap["antigravityAge"].is_null());
  EXPECT_EQ(snap["codex"], (json{{"cached", 1}}));
  EXPECT_EQ(snap["codexError"], "codex closed");
  EXPECT_GT(snap["codexAge"].get<int64_t>(), 1000000);
  EXPECT_EQ(test::snapshot_card(snap, "x")["state"],
            "error");  // an error wins over the cached value
  EXPECT_TRUE(test::snapshot_card(snap, "x")["reading"].is_object());
  auto cached = file_read(data_dir() / "last-antigravity.json");
  ASSERT_TRUE(cached);
  EXPECT_NE(cached->find("\"data\":{\"models\":[]}"), std::string::npos);
}

TEST_F(RefreshPasses, ClaudeSignedOutAtStartAndSeededFromItsCache) {
  std::atomic<int> pass_probes{0}, watcher_probes{0};
  claude_hooks_set({[&](std::chrono::milliseconds budget) -> std::optional<int> {
                      ++(budget == 3000ms ? pass_probes : watcher_probes);
                      return 2;
                    },
                    nullptr, claude_pass_step});
  sources_refresh();
  auto snap = sink_->snapshots().at(0);
  EXPECT_EQ(pass_probes, 1);
  EXPECT_EQ(snap["claudeError"], "not signed in");
  EXPECT_EQ(test::snapshot_card(snap, "c")["state"], "auth_needed");
  EXPECT_EQ(claude_state().fails, 4u);
  auto log = file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(" claude auth: signed out (start or wake)\n"), std::string::npos);
  sources_refresh();  // within five minutes: no new probe by the pass
  EXPECT_EQ(pass_probes, 1);
  // Not due while signed out, so the sign-in watcher runs with its longer budget.
  EXPECT_TRUE(test::eventually([&] { return watcher_probes >= 1; }));
  EXPECT_TRUE(test::eventually([] { return !claude_state().signin_watching; }));
  EXPECT_EQ(claude_state().signin, 1);

  shared_state_reset();
  std::filesystem::create_directories(data_dir());
  const int64_t at = 1'700'000'000'000;
  ASSERT_EQ(file_write_atomic(data_dir() / "last-claude.json",
                              R"({"at":1700000000000,"data":{"fiveHour":{"used_percentage":10}}})"),
            "");
  claude_hooks_set({nullptr, nullptr, claude_pass_step});
  sources_refresh();
  snap = sink_->snapshots().back();
  ASSERT_TRUE(snap["claude"].is_object());
  EXPECT_EQ(snap["claude"]["fiveHour"]["used_percentage"], 10);
  EXPECT_EQ(snap["claude"]["ageSeconds"], (snap["at"].get<int64_t>() - at) / 1000);
  EXPECT_TRUE(snap["claudeError"].is_null());
}

// The refresh command follows each entry's rule; Kiro's asks for a read only after a failure.
TEST_F(RefreshPasses, RefreshCommandForcesKiroOnlyAfterAFailure) {
  std::atomic<int> kiro_reads{0};
  SourceEntry entry = ready_entry(kKiro, [&] {
    ++kiro_reads;
    return Outcome::answer(json::object());
  });
  entry.on_refresh = SourceEntry::OnRefresh::force_after_error;
  ScopedSourceEntry kiro(kKiro, std::move(entry));
  sources_refresh();
  EXPECT_EQ(kiro_reads, 1);
  command_refresh();
  EXPECT_EQ(kiro_reads, 1);
  source_slot_lock(kKiro).slot.error = "kiro: usage not available";
  command_refresh();
  EXPECT_EQ(kiro_reads, 2);
}

TEST_F(RefreshPasses, DemoModeShowsMadeUpNumbersThroughTheCardBuilder) {
  // One hour into a five-hour block.
  const int64_t block = 1'700'010'000 - 1'700'010'000 % 18000;
  auto fake = std::make_shared<FakeClock>((block + 3600) * 1000);
  ScopedClock scoped(fake);
  command_demo_set(true);
  auto snap = sink_->snapshots().at(0);
  EXPECT_TRUE(snap["demo"].get<bool>());
  EXPECT_EQ(snap["codex"]["rateLimits"]["primary"]["usedPercent"], 20.0);
  EXPECT_EQ(snap["codex"]["rateLimits"]["primary"]["resetsAt"], block + 18000);
  EXPECT_EQ(snap["claude"]["fiveHour"]["used_percentage"], 30.0);
  EXPECT_EQ(snap["claude"]["fiveHour"]["resets_at"], block + 14400);
  EXPECT_EQ(snap["antigravityError"], "Antigravity is not running");
  EXPECT_EQ(test::snapshot_card(snap, "x")["state"], "ok");
  EXPECT_EQ(test::snapshot_card(snap, "c")["state"], "ok");
  EXPECT_EQ(test::snapshot_card(snap, "a")["state"], "not_running");
  EXPECT_EQ(test::snapshot_card(snap, "kiro")["state"], "not_detected");
  EXPECT_EQ(refresh_flags().pass_counter, 0u);
  EXPECT_FALSE(file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log"));
  command_demo_set(false);
  EXPECT_FALSE(sink_->snapshots().back()["demo"].get<bool>());
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

TEST_F(RefreshPasses, LoopRunsAPassEachPeriodUntilStopped) {
  StopSignal stop;
  std::thread loop([&] { refresh_loop(20ms, stop); });
  EXPECT_TRUE(sink_->wait_for("snapshot", 2));
  stop.request();
  loop.join();
  auto log = file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->find(" started\n"), 10u);  // the first line
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

TEST_F(RefreshPasses, ErrorTextsReachThePollLogScrubbed) {
  const std::string home = home_.path().string();
  const std::string secret_text = "grok: failed for jane.doe@example.com with key sk-proj-" +
                                  std::string("Ab3dE5gH7jK9mN1pQ3sT5vW7yZ") +
                                  " Authorization: Bearer abcdefghij0123456789 reading " + home +
                                  "/.grok/config.json";
  ScopedSourceEntry grok(kGrok, ready_entry(kGrok, [&] { return Outcome::failure(secret_text); }));
  sources_refresh();
  auto log = file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("grok=err fails=1 grok: failed for"), std::string::npos) << *log;
  for (const std::string& leak :
       {std::string("jane.doe"), std::string("Ab3dE5gH7jK9mN1pQ3sT5vW7yZ"),
        std::string("abcdefghij0123456789"), home}) {
    EXPECT_EQ(log->find(leak), std::string::npos) << leak << " in " << *log;
  }
  EXPECT_NE(log->find("~/.grok/config.json"), std::string::npos) << *log;
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

TEST_F(RefreshPasses, PanelOpeningForcesClaudeOnlyWhenStaleAndHealthy) {
  auto fake = std::make_shared<FakeClock>(1'700'000'000'000);
  ScopedClock scoped(fake);
  auto& c = claude_state();
  // A reading two minutes old is not due by its own schedule, so a read proves the force.
  // The count outlives the test: a read task is the pool's, not the test's.
  auto reads = std::make_shared<std::atomic<int>>(0);
  claude_hooks_set({nullptr,
                    [&c, reads](std::filesystem::path) {
                      ++*reads;
                      c.read_running = false;
                    },
                    claude_pass_step});
  auto set_cache_age = [&](int64_t age_ms) {
    std::lock_guard lock(c.cache_mutex);
    c.cache = ClaudeCache{fake->wall_ms() - age_ms, json::object()};
  };
  set_cache_age(120000);
  claude_refresh_if_stale();
  EXPECT_FALSE(c.force);
  c.fails = 1;
  set_cache_age(10'000'000);
  claude_refresh_if_stale();
  EXPECT_FALSE(c.force);  // failures have their own back-off
  c.fails = 0;
  set_cache_age(120001);
  claude_refresh_if_stale();
  EXPECT_TRUE(sink_->wait_for("snapshot", 1));  // the forced pass ran
  // Its read, and the pass itself, are over: a pass asked for while one runs only asks that one
  // for another turn, which would run after this test, on the real clock.
  EXPECT_TRUE(
      test::eventually([&] { return *reads == 1 && !c.read_running && !refresh_flags().running; }));
  EXPECT_FALSE(c.force);
  sources_refresh();  // the force was used up
  EXPECT_EQ(refresh_flags().pass_counter, 2u);
  EXPECT_EQ(*reads, 1);
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

TEST_F(RefreshPasses, WaitBudgetsCountFromWhenThePassStartsWaiting) {
  // The sign-in probe takes longer than Manus's whole budget; Manus answers a little after
  // the probe is over, well within its budget counted from there (and after the budget
  // counted from the pass's start).
  constexpr auto kManusBudget = 3000ms;
  Gate probe_over, never_opened;
  claude_hooks_set({[&](std::chrono::milliseconds) -> std::optional<int> {
                      never_opened.wait_for(kManusBudget + 500ms);  // a slow tool
                      probe_over.open();
                      return 0;
                    },
                    nullptr, claude_pass_step});
  auto manus_read = [&] {
    probe_over.wait();
    never_opened.wait_for(kManusBudget / 4);  // by now the pass is waiting
    return Outcome::answer(json{{"credits", 7}});
  };
  ScopedSourceEntry manus(kManus, ready_entry(kManus, manus_read, kManusBudget));
  sources_refresh();
  auto snap = sink_->snapshots().at(0);
  EXPECT_EQ(snap["manus"], (json{{"credits", 7}})) << snap.dump();
}

TEST_F(RefreshPasses, AThrowingCheckCostsOnlyItsOwnSource) {
  ScopedSourceEntry manus(kManus, ready_entry(kManus, [] {
                            return Outcome::answer(json{{"credits", 3}});
                          }));
  SourceEntry kiro = ready_entry(kKiro, [] { return Outcome::answer(json::object()); });
  kiro.detect = []() -> bool { throw std::runtime_error("detect broke"); };
  kiro.prerequisite = [](const std::filesystem::path&) -> Prerequisite {
    throw std::runtime_error("check broke");
  };
  ScopedSourceEntry kiro_entry(kKiro, kiro);
  SourceEntry jetbrains = ready_entry(kJetBrains, [] { return Outcome::answer(json::object()); });
  jetbrains.prerequisite = [](const std::filesystem::path&) -> Prerequisite {
    throw std::logic_error("no file");
  };
  ScopedSourceEntry jetbrains_entry(kJetBrains, jetbrains);

  sources_refresh();
  auto snaps = sink_->snapshots();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0]["manus"], (json{{"credits", 3}}));
  EXPECT_EQ(test::snapshot_card(snaps[0], "kiro")["error"], "kiro: could not read");
  EXPECT_FALSE(test::snapshot_card(snaps[0], "kiro")["detected"].get<bool>());
  EXPECT_EQ(test::snapshot_card(snaps[0], "jetbrains")["error"],
            "jetbrains: could not read the quota file");
  auto log = file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  for (const char* line : {" kiro=exception detect broke\n", " kiro=exception check broke\n",
                           " jetbrains=exception no file\n", " poll antigravity=false"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  }
}

TEST_F(RefreshPasses, AReadThatCannotStartIsReadAtTheNextPass) {
  std::atomic<int> reads{0};
  ScopedSourceEntry kiro(kKiro, ready_entry(kKiro, [&] {
                           ++reads;
                           return Outcome::answer(json{{"credits", 1}});
                         }));
  // No thread can be started; every idle worker is kept busy so that the pass needs one.
  std::atomic<int> refused{0};
  platform::thread_starter_set([&](std::function<void()>) {
    ++refused;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Gate release_workers;
  for (;;) {
    try {
      worker_pool().post([&] { release_workers.wait(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  const int refused_before = refused;
  sources_refresh();
  EXPECT_GT(refused, refused_before);
  platform::thread_starter_set({});
  release_workers.open();

  ASSERT_EQ(sink_->snapshots().size(), 1u);
  EXPECT_EQ(test::snapshot_card(sink_->snapshots()[0], "kiro")["error"], "kiro: could not read");
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(source_read_cell(kKiro).in_flight);
  source_force(kKiro);
  sources_refresh();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(test::snapshot_card(sink_->snapshots().back(), "kiro")["state"], "ok");
}

TEST_F(RefreshPasses, JetBrainsReadingsAgeFromTheirQuotaFile) {
  auto fake = std::make_shared<FakeClock>(1'700'000'000'000);
  ScopedClock scoped(fake);
  ScopedSourceEntry jetbrains(
      kJetBrains, ready_entry(kJetBrains, [&] {
        return Outcome::answer(
            json{{"file_at", fake->wall_ms() - 90'500}, {"left", 8.5}, {"limit", 10}});
      }));
  sources_refresh();
  EXPECT_EQ(test::snapshot_card(sink_->snapshots().at(0), "jetbrains")["ageS"], 90);
}

}  // namespace
}  // namespace tally
