// Calls into the command dispatcher as a page would, and the answers that come back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/commands.h"
#include "util/json.h"

namespace tally::test {

// Every answer a call receives.
class Reply {
 public:
  void record(bool ok, std::string text) {
    std::lock_guard lock(mutex_);
    ++count_;
    ok_ = ok;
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

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  bool ok_ = false;
  std::string text_;
};

struct Dispatched {
  bool handled = false;
  std::shared_ptr<Reply> reply;
};

inline Dispatched dispatch(const std::string& command, const std::string& args_json) {
  auto reply = std::make_shared<Reply>();
  platform::CommandCall call;
  call.window = "popover";
  call.command = command;
  call.args_json = args_json;
  call.respond = [reply](bool ok, std::string text) { reply->record(ok, std::move(text)); };
  bool handled = ipc_dispatch(std::move(call));
  return {handled, reply};
}

inline Dispatched dispatch(const std::string& command, const json& args = json::object()) {
  return dispatch(command, args.dump());
}

struct Answer {
  bool ok = false;
  std::string text;  // a JSON text when ok, else the failure text
  json value() const { return json::parse(text); }
};

// Dispatches a command of the table and waits for its one answer.
inline Answer call(const std::string& command, const json& args = json::object()) {
  Dispatched d = dispatch(command, args);
  EXPECT_TRUE(d.handled) << command;
  EXPECT_TRUE(d.reply->wait()) << command << " was not answered";
  return {d.reply->ok(), d.reply->text()};
}

}  // namespace tally::test
