// A loopback HTTP server that stands in for the Manus API: the usage path answers with the
// scripted status and body (or a redirect to /elsewhere), and every request's path and key
// header is logged. The reader is pointed at it with manus_test_base_set for the life of the
// fake.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "readers/manus/manus_usage.h"
#include "support/loopback_server.h"

namespace tally::test {

class ManusFake {
 public:
  struct Seen {
    std::string path;
    std::string key;  // the x-manus-api-key header; "(none)" when it was not sent
  };

  ManusFake() {
    server_.server().Get("/v2/usage.availableCredits",
                         [this](const httplib::Request& req, httplib::Response& res) {
                           std::lock_guard lock(mutex_);
                           log(req);
                           if (redirect_) {
                             res.status = 302;
                             res.set_header("Location", server_.url("/elsewhere"));
                             return;
                           }
                           res.status = status_;
                           res.set_content(body_, "application/json");
                         });
    server_.server().Get("/elsewhere", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      log(req);
      res.set_content(R"({"total_credits":1})", "application/json");
    });
    server_.start();
    manus_test_base_set(server_.base());
  }
  ~ManusFake() { manus_test_base_set({}); }
  ManusFake(const ManusFake&) = delete;
  ManusFake& operator=(const ManusFake&) = delete;

  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    redirect_ = false;
  }
  void redirect() {
    std::lock_guard lock(mutex_);
    redirect_ = true;
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void log(const httplib::Request& req) {
    seen_.push_back({req.path, req.has_header("x-manus-api-key")
                                   ? req.get_header_value("x-manus-api-key")
                                   : std::string("(none)")});
  }

  std::mutex mutex_;
  int status_ = 200;
  std::string body_ = "{}";
  bool redirect_ = false;
  std::vector<Seen> seen_;
  LoopbackServer server_;  // last: it stops before the state its handlers use goes
};

}  // namespace tally::test
