// Refresh passes with Antigravity's own reader and the fake language server running.
#include <gtest/gtest.h>

#include <memory>

#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "readers/antigravity/fake_language_server.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/proc_table_view.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

// The token given to the fake server. The first test checks that it never appears in the poll log.
constexpr const char* kToken = "c0ffee00-1234-5678-9abc-def012345678";

class AntigravityPass : public testing::Test {
 protected:
  // Each global the refresh pass reads is reset here, because these globals outlive a single test.
  // HOME points at the temporary folder and PATH at a folder that does not exist. The pass counter
  // and demo flag are cleared, cached detection flags are dropped, hooks are emptied, and a
  // recording sink catches events. The certificate is made in the home folder for the fake
  // server's TLS.
  void SetUp() override {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    e->set("PATH", "/nowhere");
    env_ = std::make_unique<ScopedEnv>(e);
    shared_state_reset();
    auto& f = refresh_flags();
    f.pass_counter = 0;
    f.demo = false;
    detection_cache_lock().flags.reset();
    sources_.install();
    claude_hooks_set({});
    sink_ = std::make_shared<test::RecordingSink>();
    event_sink_set(sink_);
    cert_ = test::certificate_make(home_.path());
    ASSERT_TRUE(cert_);
  }
  void TearDown() override {
    // Waits for the refresh and every source read to finish before detaching the sink and
    // resetting. Otherwise a late pass could write into state that the next test has reset.
    EXPECT_TRUE(test::eventually([] { return !refresh_flags().running && !any_in_flight(); }));
    event_sink_set(nullptr);
    shared_state_reset();
  }
  // True while any source cell still has a read in flight.
  static bool any_in_flight() {
    for (std::size_t i = 0; i < kSourceCount; ++i) {
      if (source_read_cell(i).in_flight) return true;
    }
    return false;
  }
  // Adds the certificate and key options and starts the fake server with the token and a request
  // log in the home folder. It then shows the server's pid in procs_ so that the process table
  // view can find it.
  std::unique_ptr<test::FakeLanguageServer> start(std::vector<std::string> options) {
    options.insert(options.end(), {"--cert", cert_->cert.string(), "--key", cert_->key.string()});
    auto server = std::make_unique<test::FakeLanguageServer>(kToken, std::move(options),
                                                             home_.path() / "requests.log");
    EXPECT_TRUE(server->ready());
    procs_.show(server->pid());
    return server;
  }
  // The identifiers and percentages left of a card's windows.
  static std::vector<std::pair<std::string, int>> windows(const json& card) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& w : card["reading"]["windows"]) {
      out.emplace_back(w["id"].get<std::string>(), w["leftPct"].get<int>());
    }
    return out;
  }
  std::string poll_log() const {
    // A missing poll log reads as an empty text, so the find checks simply fail.
    return file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  }

  test::ProcTableView procs_;
  test::SavedSources sources_;
  test::TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  std::shared_ptr<test::RecordingSink> sink_;
  std::optional<test::Certificate> cert_;
};

const std::vector<std::pair<std::string, int>> kWindows = {
    {"a:gemini-5h", 29}, {"a:gemini-weekly", 81}, {"a:cg-weekly", 44}};

TEST_F(AntigravityPass, ShowsTheModelGroupsOfTheRunningServer) {
  auto server = start({});
  sources_refresh();
  auto snaps = sink_->snapshots();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0]["antigravity"]["userStatus"]["userTier"]["name"], "Pro");
  EXPECT_TRUE(snaps[0]["antigravityError"].is_null());
  const json& card = test::snapshot_card(snaps[0], "a");
  EXPECT_EQ(card["state"], "ok");
  EXPECT_EQ(card["reading"]["plan"], "Pro");
  EXPECT_EQ(windows(card), kWindows);
  // Only one attempt, HTTPS on the server's first port, is expected when the server answers it.
  EXPECT_EQ(server->attempts(),
            (std::vector<std::string>{"https " + std::to_string(server->ports().at(0))}));
  const std::string log = poll_log();
  EXPECT_NE(log.find("poll antigravity=true"), std::string::npos) << log;
  // The token must not be written to the poll log.
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

TEST_F(AntigravityPass, HttpsFailingFallsBackToHttpOnTheSamePort) {
  auto server = start({"--plain-only"});
  sources_refresh();
  auto snaps = sink_->snapshots();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(windows(test::snapshot_card(snaps[0], "a")), kWindows);
  const std::string port = std::to_string(server->ports().at(0));
  // With --plain-only the HTTPS attempt fails, and the same port is tried again over plain HTTP,
  // in that order.
  EXPECT_EQ(server->attempts(), (std::vector<std::string>{"https " + port, "http " + port}));
}

TEST_F(AntigravityPass, ALateReadStartsExactlyOneMorePass) {
  // The server answers after 1500 ms while the reader's wait is cut to 50 ms, so the first pass
  // sends a snapshot without Antigravity data. The read then finishes, and a second snapshot
  // follows with its windows.
  auto server = start({"--delay", "1500"});
  SourceEntry entry = source_entry(kAntigravity);  // the installed reader, a short wait
  entry.wait = 50ms;
  ScopedSourceEntry shorter(kAntigravity, std::move(entry));

  sources_refresh();
  ASSERT_EQ(sink_->snapshots().size(), 1u);
  EXPECT_TRUE(sink_->snapshots()[0]["antigravity"].is_null());
  ASSERT_TRUE(sink_->wait_for("snapshot", 2));
  ASSERT_TRUE(test::eventually([] { return !refresh_flags().running && !any_in_flight(); }));

  auto snaps = sink_->snapshots();
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(windows(test::snapshot_card(snaps[1], "a")), kWindows);
  EXPECT_TRUE(snaps[1]["antigravityAge"].is_null());  // fresh, not from the cache file
  // The late pass took the waiting answer and started no read of its own.
  int status_requests = 0;
  // Counts the GetUserStatus calls the server received. A count of one means the second pass
  // started no new read.
  for (const json& r : server->requests()) status_requests += r["method"] == "GetUserStatus";
  EXPECT_EQ(status_requests, 1);
}

}  // namespace
}  // namespace tally
