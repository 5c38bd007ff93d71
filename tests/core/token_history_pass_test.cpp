#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "core/token_history.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"
#include "util/local_time.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

class TokenHistoryPass : public testing::Test {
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
    detection_cache_lock().flags.reset();
    sources_.install();
    claude_hooks_set({});
    event_sink_set(sink_);
  }
  void TearDown() override {
    EXPECT_TRUE(test::eventually([] { return !refresh_flags().running; }));
    event_sink_set(nullptr);
    shared_state_reset();
  }
  // Waits for the scans started so far to end. The pool takes up its jobs in the order they
  // came, so once a job posted now has started, every scan posted before it has too; stopping
  // the pool then waits for them.
  static void scans_settle() {
    std::promise<void> started;
    auto marker = started.get_future();
    blocking_pool().post([&started] { started.set_value(); });
    ASSERT_EQ(marker.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(blocking_pool().stop(10s));
    blocking_pool().resume();
  }

  test::TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
  ScopedTimeZone zone_{"UTC"};
};

TEST_F(TokenHistoryPass, TheFirstPassAndEverySixtiethStartTheScan) {
  const auto log = home_.path() / ".codex" / "sessions" / "2024" / "rollout.jsonl";
  std::filesystem::create_directories(log.parent_path());
  ASSERT_EQ(file_write_atomic(log, R"({"timestamp":"2024-03-01T10:00:00Z","payload":{)"
                                   R"("type":"token_count","info":{"last_token_usage":)"
                                   R"({"total_tokens":12}}}})"
                                   "\n"),
            "");

  sources_refresh();  // the first pass
  ASSERT_NO_FATAL_FAILURE(scans_settle());
  ASSERT_EQ(sink_->payloads("codex-tokens").size(), 1u);
  EXPECT_EQ(sink_->payloads("codex-tokens")[0], R"([{"date":"2024-03-01","tokens":12}])");
  EXPECT_EQ(sink_->payloads("claude-tokens"), std::vector<std::string>{"[]"});

  refresh_flags().pass_counter = 58;
  for (uint32_t pass = 58; pass <= 61; ++pass) {
    sources_refresh();
    ASSERT_NO_FATAL_FAILURE(scans_settle());
    const std::size_t scans = pass < 60 ? 1 : 2;
    EXPECT_EQ(sink_->payloads("claude-tokens").size(), scans) << pass;
    EXPECT_EQ(sink_->payloads("codex-tokens").size(), scans) << pass;
  }
  EXPECT_EQ(sink_->snapshots().size(), 5u);  // the scan keeps no pass from its snapshot
}

// Holds every token event until the test opens it, so the scan that sends it stays running.
class HeldSink : public test::RecordingSink {
 public:
  bool emit(std::string_view event, const std::string& payload) override {
    if (event.ends_with("-tokens")) {
      std::unique_lock lock(gate_mutex_);
      ++held_;
      gate_cv_.notify_all();
      gate_cv_.wait(lock, [this] { return open_; });
    }
    return RecordingSink::emit(event, payload);
  }
  bool wait_held() {
    std::unique_lock lock(gate_mutex_);
    return gate_cv_.wait_for(lock, 10s, [this] { return held_ > 0; });
  }
  void open() {
    std::lock_guard lock(gate_mutex_);
    open_ = true;
    gate_cv_.notify_all();
  }

 private:
  std::mutex gate_mutex_;
  std::condition_variable gate_cv_;
  int held_ = 0;
  bool open_ = false;
};

TEST_F(TokenHistoryPass, NoScanStartsWhileTheLastOneRuns) {
  auto held = std::make_shared<HeldSink>();
  event_sink_set(held);
  auto pass_number = [](uint32_t n) {
    refresh_flags().pass_counter = n;
    sources_refresh();
  };
  pass_number(0);
  ASSERT_TRUE(held->wait_held());
  pass_number(60);  // its turn, while the first scan still runs
  held->open();
  ASSERT_NO_FATAL_FAILURE(scans_settle());
  EXPECT_EQ(held->payloads("claude-tokens").size(), 1u);
  EXPECT_EQ(held->payloads("codex-tokens").size(), 1u);

  // Once it has ended, the next turn scans again; a scan dropped unrun by a stopped pool
  // keeps none from starting later.
  pass_number(120);
  ASSERT_NO_FATAL_FAILURE(scans_settle());
  EXPECT_EQ(held->payloads("claude-tokens").size(), 2u);
  ASSERT_TRUE(blocking_pool().stop(10s));
  token_history_start();
  blocking_pool().resume();
  pass_number(180);
  ASSERT_NO_FATAL_FAILURE(scans_settle());
  EXPECT_EQ(held->payloads("claude-tokens").size(), 3u);
  event_sink_set(sink_);
}

}  // namespace
}  // namespace tally
