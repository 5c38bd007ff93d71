// What the GitHub and Copilot tests share: an in-memory secret store in place of the
// desktop's, the GitHub seams set for one test, and a loopback server standing in for
// GitHub's web ("/web") and API ("/api") addresses with scripted replies and a request log.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "keyed/github/github_client.h"
#include "keyed/keystore.h"
#include "platform/secrets.h"
#include "support/loopback_server.h"

namespace tally::test {

class MemorySecrets final : public platform::SecretStore {
 public:
  platform::SecretLookup lookup(std::string_view service, std::string_view user) override {
    ++lookups;
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(service), std::string(user)});
    if (it == items_.end()) return {platform::SecretStatus::missing, {}};
    return {platform::SecretStatus::done, it->second};
  }
  platform::SecretStatus store(std::string_view service, std::string_view user,
                               std::string_view secret) override {
    ++stores;
    if (refuse) return platform::SecretStatus::unavailable;
    if (on_store) on_store();
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(user)}] = std::string(secret);
    return platform::SecretStatus::done;
  }
  platform::SecretStatus clear(std::string_view service, std::string_view user) override {
    ++clears;
    if (refuse) return platform::SecretStatus::unavailable;
    std::lock_guard lock(mutex_);
    return items_.erase({std::string(service), std::string(user)}) > 0
               ? platform::SecretStatus::done
               : platform::SecretStatus::missing;
  }
  void put(std::string secret) {
    std::lock_guard lock(mutex_);
    const auto& t = credential_target(kSlotGitHub);
    items_[{std::string(t.service), std::string(t.user)}] = std::move(secret);
  }
  std::optional<std::string> github_item() {
    std::lock_guard lock(mutex_);
    const auto& t = credential_target(kSlotGitHub);
    auto it = items_.find({std::string(t.service), std::string(t.user)});
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }

  std::atomic<int> lookups{0};
  std::atomic<int> stores{0};
  std::atomic<int> clears{0};
  std::atomic<bool> refuse{false};  // writes and removals fail
  // Runs inside each write before the item lands (set before the store is in use).
  std::function<void()> on_store;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

// The in-memory store in place of the desktop's, every credential slot not loaded.
class ScopedSecrets {
 public:
  ScopedSecrets() {
    platform::secret_store_set(&store);
    keystore_cache_reset();
  }
  ~ScopedSecrets() {
    platform::secret_store_set(nullptr);
    keystore_cache_reset();
  }
  ScopedSecrets(const ScopedSecrets&) = delete;
  ScopedSecrets& operator=(const ScopedSecrets&) = delete;
  MemorySecrets store;
};

class ScopedGithubSeams {
 public:
  explicit ScopedGithubSeams(GithubTestSeams seams) { github_test_seams_set(std::move(seams)); }
  ~ScopedGithubSeams() { github_test_seams_set({}); }
  ScopedGithubSeams(const ScopedGithubSeams&) = delete;
  ScopedGithubSeams& operator=(const ScopedGithubSeams&) = delete;
};

struct GithubRequest {
  std::string method;
  std::string target;  // path and query, e.g. "/api/user"
  std::string authorization;
  std::string accept;
  std::string api_version;
  std::string user_agent;
  std::string content_type;
  std::string body;
};

// Replies are scripted per target (path and query): each request takes the next reply of
// its target, the last one repeats; a target without a script answers 404 {}.
class GithubFake {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    bool drop = false;  // the connection closes before the body has been sent
  };

  GithubFake() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      const std::string target = req.target;
      Reply reply{404, "{}"};
      {
        std::lock_guard lock(mutex_);
        log_.push_back(
            {req.method, target, req.get_header_value("Authorization"),
             req.get_header_value("Accept"), req.get_header_value("X-GitHub-Api-Version"),
             req.get_header_value("User-Agent"), req.get_header_value("Content-Type"), req.body});
        auto it = replies_.find(target);
        if (it != replies_.end() && !it->second.empty()) {
          reply = it->second.front();
          if (it->second.size() > 1) it->second.pop_front();
        }
      }
      res.status = reply.status;
      if (reply.drop) {
        res.set_content_provider(
            reply.body.size() + 64, "application/json",
            [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
      }
      res.set_content(reply.body, "application/json");
    };
    server_.server().Get(".*", handler);
    server_.server().Post(".*", handler);
    server_.start();
  }

  void script(const std::string& target, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    replies_[target] = std::deque<Reply>(replies.begin(), replies.end());
  }
  std::vector<GithubRequest> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& r : log()) out.push_back(r.target);
    return out;
  }
  std::string web() const { return server_.base() + "/web"; }
  std::string api() const { return server_.base() + "/api"; }

 private:
  LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Reply>> replies_;
  std::vector<GithubRequest> log_;
};

}  // namespace tally::test
