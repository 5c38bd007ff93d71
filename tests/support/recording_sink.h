// An event sink that keeps every event, for tests that drive refresh passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/events.h"
#include "util/json.h"

namespace tally::test {

class RecordingSink : public EventSink {
 public:
  bool emit(std::string_view event, const std::string& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
    cv_.notify_all();
    return true;
  }
  // The payloads of one event, in order.
  std::vector<std::string> payloads(const std::string& event) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events_) {
      if (name == event) out.push_back(payload);
    }
    return out;
  }
  // The snapshots so far, parsed.
  std::vector<json> snapshots() const {
    std::vector<json> out;
    for (const auto& p : payloads("snapshot")) out.push_back(json::parse(p));
    return out;
  }
  // Waits until `count` events of that name have arrived; false at the time limit.
  bool wait_for(const std::string& event, std::size_t count,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
      std::size_t n = 0;
      for (const auto& e : events_) n += e.first == event;
      return n >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// The source card with this id in a snapshot; throws when there is none.
inline const json& snapshot_card(const json& snap, const std::string& id) {
  for (const auto& c : snap["providers"]) {
    if (c["id"] == id) return c;
  }
  throw std::runtime_error("no card " + id);
}

}  // namespace tally::test
