// Calls into the command dispatcher as a page would, and the answers that come back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "accounts/accounts_file.h"
#include "core/events.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "shell/commands.h"
#include "shell/shell_commands.h"
#include "shell/startup.h"
#include "support/eventually.h"
#include "support/fake_shell.h"
#include "support/installed_sources.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"
#include "util/json.h"

namespace tally::test {

// Every answer a call receives.
class Reply {
 public:
  void record(bool ok, std::string text, bool plain = false) {
    std::lock_guard lock(mutex_);
    ++count_;
    ok_ = ok;
    plain_ = plain;
    text_ = std::move(text);
    cv_.notify_all();
  }
  // Waits for the first answer; false when none came within the limit.
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return count_ > 0; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  bool ok() {
    std::lock_guard lock(mutex_);
    return ok_;
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool plain() {
    std::lock_guard lock(mutex_);
    return plain_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  bool ok_ = false;
  bool plain_ = false;
  std::string text_;
};

struct Dispatched {
  bool handled = false;
  std::shared_ptr<Reply> reply;
};

// `text_path`: whether the host takes plain texts on its text path, as the page's host does.
inline Dispatched dispatch(const std::string& command, const std::string& args_json,
                           bool text_path = true) {
  auto reply = std::make_shared<Reply>();
  platform::CommandCall call;
  call.window = "popover";
  call.command = command;
  call.args_json = args_json;
  call.respond = [reply](bool ok, std::string text) { reply->record(ok, std::move(text)); };
  // A host with the plain-text path: the text as its source gives it, bytes as they are.
  if (text_path) {
    call.respond_text = [reply](std::shared_ptr<platform::TextSource> source) {
      std::string error;
      auto text = platform::text_source_drain(*source, &error);
      if (text) {
        reply->record(true, std::move(*text), true);
      } else {
        reply->record(false, std::move(error));
      }
    };
  }
  bool handled = ipc_dispatch(std::move(call));
  return {handled, reply};
}

inline Dispatched dispatch(const std::string& command, const json& args = json::object(),
                           bool text_path = true) {
  return dispatch(command, args.dump(), text_path);
}

struct Answer {
  bool ok = false;
  std::string text;    // a JSON text when ok, else the failure text
  bool plain = false;  // ok with a plain text: `text` is the value itself, not JSON
  json value() const { return plain ? json(text) : json::parse(text); }
};

// Dispatches a command of the table and waits for its one answer.
inline Answer call(const std::string& command, const json& args = json::object(),
                   bool text_path = true) {
  Dispatched d = dispatch(command, args, text_path);
  EXPECT_TRUE(d.handled) << command;
  EXPECT_TRUE(d.reply->wait()) << command << " was not answered";
  return {d.reply->ok(), d.reply->text(), d.reply->plain()};
}

// Whether the main thread takes work within the limit: a job posted to it runs.
inline bool main_thread_free(FakeShell& shell,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto ran = std::make_shared<std::promise<void>>();
  shell.post_to_main([ran] { ran->set_value(); });
  return ran->get_future().wait_for(limit) == std::future_status::ready;
}

// The program's sources and the shell's bodies installed over a fake shell, a home folder of the
// test's own (data in <home>/data, an empty <home>/bin as the whole PATH) and an event sink.
// Refresh passes run in demo mode: they read nothing and each emits one snapshot, so passes can be
// counted.
class BodyTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_.path() / "bin");
    env_->set("HOME", home_.path().string());
    env_->set("XDG_DATA_HOME", (home_.path() / "data").string());
    env_->set("XDG_STATE_HOME", (home_.path() / "state").string());
    env_->set("PATH", (home_.path() / "bin").string());
    scoped_env_ = std::make_unique<ScopedEnv>(env_);
    platform::shell_set(shell_);
    event_sink_set(sink_);
    shared_state_reset();
    refresh_flags().demo = true;
    accounts_enabled_flag() = true;
    shell_commands_install();
    core_commands_install();
  }
  void TearDown() override {
    app_resume();  // a quit stopped the pools
    passes_settle();
    for (const auto& spec : command_table()) command_body_set(spec.name, {});
    refresh_flags().demo = false;
    accounts_enabled_flag() = true;
    event_sink_set(nullptr);
    shared_state_reset();
    platform::shell_set(nullptr);
  }

  std::filesystem::path data_dir() const {
    return home_.path() / "data" / "com.kestrelwick.ombrisca";
  }
  std::optional<std::string> data_file(const std::string& name) const {
    return file_read(data_dir() / name);
  }
  void data_file_put(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(data_dir());
    ASSERT_EQ(file_write_atomic(data_dir() / name, bytes), "");
  }
  // An executable script in <home>/bin.
  std::filesystem::path tool_put(const std::string& name, const std::string& script) const {
    auto path = home_.path() / "bin" / name;
    EXPECT_EQ(file_write_atomic(path, "#!/bin/sh\n" + script, 0755), "");
    return path;
  }

  // Snapshots emitted so far: one per refresh pass.
  std::size_t passes() const { return sink_->payloads("snapshot").size(); }
  // Waits until n passes have emitted and no pass runs any more.
  ::testing::AssertionResult passes_reach(std::size_t n) {
    if (!sink_->wait_for("snapshot", n)) return ::testing::AssertionFailure() << "no pass";
    passes_settle();
    return ::testing::AssertionSuccess();
  }
  // Waits until every pass asked for so far has ended: the worker pool starts its jobs in
  // the order they were posted, so once a job posted now has started, every pass spawned
  // before it has begun (or joined a running one).
  static void passes_settle() {
    for (int round = 0; round < 2; ++round) {
      std::promise<void> reached;
      worker_pool().post([&reached] { reached.set_value(); });
      reached.get_future().wait();
      EXPECT_TRUE(test::eventually([] { return !refresh_flags().running; }));
    }
  }

  InstalledSources sources_;
  TempDir home_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  std::unique_ptr<ScopedEnv> scoped_env_;
  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

}  // namespace tally::test
