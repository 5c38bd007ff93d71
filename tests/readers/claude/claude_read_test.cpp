/*
 * Tests the Claude reader end to end against a fake tool found on a test PATH. A refresh pass
 * probes sign-in and starts a background read that asks for usage, caches the answer in memory and
 * in last-claude.json, and publishes snapshots to a recording sink. The fixture points HOME and
 * PATH at a temporary home and the fixtures' bin folder, resets shared state and flags, and sends
 * error reports to a loopback ingest server. Files written under ~/.claude steer the fake tool,
 * and the tests count the lines of a "calls" file kept there.
 */
#include "readers/claude/claude_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "core/snapshot.h"
#include "readers/claude/claude_locator.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/ingest_server.h"
#include "reports/report_sender.h"
#include "run/exe_finder.h"
#include "support/eventually.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The exact argument line of a usage read in the calls file; calls() compares whole lines, so a
// change to these flags must be made here too.
const char* const kUsageCall = "-p /usage --output-format json --no-session-persistence";

// Claude Code installed as at start-up, the fake tool on the PATH in a home of its own, passes
// recorded, and error reports going to a loopback ingest server.
class ClaudeRead : public testing::Test {
 protected:
  void SetUp() override {
    env_->set("HOME", home_.path().string());
    env_->set("PATH", std::string(TALLYMERE_FIXTURES) + "/bin:/usr/bin:/bin");
    shared_state_reset();
    auto& f = refresh_flags();
    f.pass_counter = 0;
    f.demo = false;
    f.last_ack_ms = 0;
    // Drops the remembered detection result so detection looks at this test's PATH and not at an
    // earlier test's.
    detection_cache_lock().flags.reset();
    claude_source_install();
    sink_ = std::make_shared<test::RecordingSink>();
    event_sink_set(sink_);
    fs::create_directories(data_dir());
    // Clearing the fingerprints keeps a report sent in an earlier test from being held back as a
    // repeat here.
    seen_fingerprints_clear();
    report_endpoint_base_set(server_.base());
    *error_context_lock() = ErrorReportContext{"1.2.3", "linux", "x86_64", "en", data_dir()};
  }
  void TearDown() override {
    // Waiting comes first so a read or watcher still running finishes before the sink and hooks
    // are cleared beneath it.
    idle_wait();
    event_sink_set(nullptr);
    claude_hooks_set({});
    shared_state_reset();
    *error_context_lock() = ErrorReportContext{};
    report_endpoint_base_set("");
    seen_fingerprints_clear();
  }
  // Waits (bounded) until no pass, Claude read or sign-in watcher runs.
  static void idle_wait() {
    // An EXPECT rather than an ASSERT, so a timeout still lets TearDown reset everything that
    // follows.
    auto& c = claude_state();
    EXPECT_TRUE(test::eventually(
        [&] { return !refresh_flags().running && !c.read_running && !c.signin_watching; }));
  }
  fs::path data_dir() const { return home_.path() / ".local/share/com.kestrelwick.ombrisca"; }
  fs::path state() const { return home_.path() / ".claude"; }
  // Writes a control file such as signin, usage or go into ~/.claude for the fake tool to act on.
  void set(const std::string& name, const std::string& value) {
    fs::create_directories(state());
    std::ofstream(state() / name) << value;
  }
  std::string poll_log() const {
    return file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  }
  // Counts exact line matches; after two usage reads, calls(kUsageCall) gives 2. A missing file
  // reads as empty and gives 0.
  int calls(const std::string& line) const {
    int n = 0;
    std::istringstream in(file_read(state() / "calls").value_or(""));
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
  }
  // The reports that reached the ingest server, as JSON.
  std::vector<json> reports(std::size_t at_least) {
    // Blocks until at least at_least requests have arrived, then parses every body received, so
    // the result can hold more than at_least.
    server_.wait_for(at_least);
    std::vector<json> out;
    for (const auto& r : server_.requests()) out.push_back(json::parse(r.body));
    return out;
  }
  // Runs the task as a pass would start it.
  void read_now() {
    // Sets the flag a pass would set before handing the task off; the task clears it when done,
    // and it runs here on the calling thread.
    claude_state().read_running = true;
    claude_read_task(data_dir());
  }

  test::TempDir home_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  // Installs env_ as the process environment for the test's lifetime; the HOME and PATH set in
  // SetUp go into it.
  ScopedEnv scoped_env_{env_};
  // Keeps the kClaude source entry as it was, so that claude_source_install in SetUp does not
  // outlive the test.
  ScopedSourceEntry saved_entry_{kClaude, source_entry(kClaude)};
  std::shared_ptr<test::RecordingSink> sink_;
  test::IngestServer server_;
};

// The first pass publishes without Claude data, and the read it starts publishes a second snapshot
// with the windows; each tool command runs exactly once.
TEST_F(ClaudeRead, SignedInPassShowsTheWindows) {
  set("signin", "in");
  sources_refresh();
  ASSERT_TRUE(sink_->wait_for("snapshot", 2));  // the read's own pass
  idle_wait();
  auto snaps = sink_->snapshots();
  EXPECT_TRUE(snaps.front()["claude"].is_null());  // the first pass does not wait for the read
  const json& snap = snaps.back();
  const json& claude = snap["claude"];
  ASSERT_TRUE(claude.is_object()) << snap.dump();
  EXPECT_EQ(claude["fiveHour"]["used_percentage"], 37.0);
  EXPECT_EQ(claude["sevenDay"]["used_percentage"], 12.0);
  EXPECT_EQ(claude["models"][0]["name"], "Opus");
  // Zero because the reading was taken during this pass.
  EXPECT_EQ(claude["ageSeconds"], 0);
  EXPECT_TRUE(snap["claudeError"].is_null());

  const json& c = test::snapshot_card(snap, "c");
  EXPECT_EQ(c["state"], "ok");
  EXPECT_TRUE(c["detected"].get<bool>());
  std::vector<std::string> ids;
  for (const auto& w : c["reading"]["windows"]) ids.push_back(w["id"]);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "c:5h"), ids.end()) << c.dump();
  EXPECT_NE(std::find(ids.begin(), ids.end(), "c:w"), ids.end()) << c.dump();

  auto cached = json_parse(file_read(data_dir() / "last-claude.json").value_or(""));
  ASSERT_TRUE(cached);
  EXPECT_TRUE((*cached)["at"].is_number_integer());
  EXPECT_EQ((*cached)["data"]["fiveHour"], claude["fiveHour"]);
  EXPECT_EQ(calls("auth status"), 1);
  EXPECT_EQ(calls(kUsageCall), 1);
}

// With no signin file the fake reports signed out: the first snapshot carries the error and an
// auth_needed card, and the poll log names the reason.
TEST_F(ClaudeRead, SignedOutPassAsksForSignIn) {
  sources_refresh();
  auto snap = sink_->snapshots().at(0);
  EXPECT_EQ(snap["claudeError"], "not signed in");
  EXPECT_EQ(test::snapshot_card(snap, "c")["state"], "auth_needed");
  EXPECT_NE(poll_log().find(" claude auth: signed out (start or wake)\n"), std::string::npos);
  idle_wait();
  EXPECT_EQ(calls(kUsageCall), 0);  // backed off until the sign-in watcher sees a sign-in
}

// In hang mode the fake leaves a grandchild and records its pid; kill(pid, 0) fails once that
// process no longer exists, so the probe must end it.
TEST_F(ClaudeRead, HungSignInProbeHoldsThePassNoLongerThanItsBudget) {
  set("signin", "hang");
  auto started = std::chrono::steady_clock::now();
  sources_refresh();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // a 3 s budget, with room
  auto pid = file_read(state() / "grandchild.pid");
  ASSERT_TRUE(pid);
  const pid_t grandchild = std::stoi(*pid);
  EXPECT_TRUE(test::eventually([&] { return ::kill(grandchild, 0) != 0; }));
}

// A non-JSON usage answer counts as a failure and leaves the cache stored at 1000 untouched; two
// identical failures log twice but report once.
TEST_F(ClaudeRead, FailureIsLoggedScrubbedAndKeepsTheReading) {
  set("signin", "in");
  set("usage", "escapes");
  const json old = {{"fiveHour", {{"resets_at", nullptr}, {"used_percentage", 10.0}}}};
  claude_state().cache = ClaudeCache{1000, old};
  read_now();
  auto& c = claude_state();
  EXPECT_FALSE(c.read_running);
  EXPECT_EQ(c.fails, 1u);
  ASSERT_TRUE(c.error);
  // rfind with start 0 returning 0 checks that the error starts with this prefix.
  EXPECT_EQ(c.error->rfind("unreadable answer (not JSON, exit 2, ", 0), 0u) << *c.error;
  EXPECT_TRUE(c.failed_at);
  ASSERT_TRUE(c.cache);
  EXPECT_EQ(c.cache->value, old);
  EXPECT_EQ(c.cache->at, 1000);

  read_now();
  EXPECT_EQ(c.fails, 2u);
  const std::string log = poll_log();
  EXPECT_NE(log.find(" claude=err fails=1 " + *c.error + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" claude=err fails=2 " + *c.error + "\n"), std::string::npos) << log;
  // Nothing the tool printed reaches the log or the report.
  auto sent = reports(1);
  ASSERT_EQ(sent.size(), 1u);  // the second is the same report again
  EXPECT_EQ(sent[0]["kind"], "claude-read");
  for (const std::string& text : {log, sent[0].dump()}) {
    // No escape byte and none of the fake's printed text may survive into the log or the report.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find("example.com"), std::string::npos);
    EXPECT_EQ(text.find("someone"), std::string::npos);
  }
  EXPECT_EQ(calls(kUsageCall), 2);
}

// A success clears fails, error and signin, writes the same reading to memory and file, and starts
// exactly one pass.
TEST_F(ClaudeRead, SuccessAfterFailuresResetsAndStartsOnePass) {
  set("signin", "in");
  auto& c = claude_state();
  c.fails = 4;
  c.error = "not signed in";
  c.signin = 1;
  read_now();
  EXPECT_FALSE(c.read_running);
  EXPECT_EQ(c.fails, 0u);
  EXPECT_FALSE(c.error);
  EXPECT_EQ(c.signin, 0);
  // try_acquire succeeds only if the read gave its permit back; the release restores the count
  // found.
  ASSERT_TRUE(cli_permit().try_acquire());  // the permit was given back
  cli_permit().release();
  auto cached = json_parse(file_read(data_dir() / "last-claude.json").value_or(""));
  ASSERT_TRUE(cached);
  ASSERT_TRUE(c.cache);
  EXPECT_EQ((*cached)["at"], c.cache->at);
  EXPECT_EQ((*cached)["data"], c.cache->value);

  ASSERT_TRUE(sink_->wait_for("snapshot", 1));
  idle_wait();
  auto snaps = sink_->snapshots();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0]["claude"]["fiveHour"]["used_percentage"], 37.0);
}

TEST_F(ClaudeRead, CacheFileThatCannotBeWrittenKeepsTheReadingInMemory) {
  set("signin", "in");
  // A folder in the file's place makes the cache write fail, yet the reading stays in memory with
  // no error and a cache-write report goes out.
  fs::create_directories(data_dir() / "last-claude.json");  // a folder in the file's place
  read_now();
  auto& c = claude_state();
  ASSERT_TRUE(c.cache);
  EXPECT_EQ(c.cache->value["fiveHour"]["used_percentage"], 37.0);
  EXPECT_FALSE(c.error);
  auto sent = reports(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["kind"], "cache-write");
  EXPECT_FALSE(sent[0]["message"].get<std::string>().empty());
}

// The slow usage mode blocks until "go" exists; a second pass, forced while the read runs, must
// not start another, so one usage call serves all three snapshots.
TEST_F(ClaudeRead, PassesDuringARunStartNoSecondRead) {
  set("signin", "in");
  set("usage", "slow");  // answers once the file "go" appears
  sources_refresh();
  claude_state().force = true;  // the next pass wants a read too
  sources_refresh();
  EXPECT_TRUE(claude_state().read_running);
  set("go", "");
  ASSERT_TRUE(sink_->wait_for("snapshot", 3));
  idle_wait();
  EXPECT_EQ(calls(kUsageCall), 1);
  EXPECT_EQ(sink_->snapshots().back()["claude"]["fiveHour"]["used_percentage"], 37.0);
}

TEST_F(ClaudeRead, DetectedWhenTheToolIsFound) {
  EXPECT_TRUE(sources_detect()[kClaude]);
  // Skipped when a system folder holds the tool, since detection would still find it without the
  // fixtures' bin.
  for (const char* dir : kToolSystemDirs) {
    if (fs::exists(fs::path(dir) / "claude")) GTEST_SKIP() << "a system copy of the tool exists";
  }
  env_->set("PATH", "/usr/bin:/bin");
  EXPECT_FALSE(sources_detect()[kClaude]);
}

}  // namespace
}  // namespace tally
