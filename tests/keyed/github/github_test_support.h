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
#include "platform/secrets.h"
#include "run/keystore.h"
#include "support/loopback_server.h"
#include "support/memory_secret_store.h"

namespace tally::test {

// The in-memory store in place of the desktop's, every credential slot not loaded, with the
// GitHub slot's item at hand.
class ScopedSecrets {
 public:
  void put(std::string secret) { store.put(credential_target(kSlotGitHub), std::move(secret)); }
  std::optional<std::string> github_item() { return store.item(credential_target(kSlotGitHub)); }
  MemorySecretStore store;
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
