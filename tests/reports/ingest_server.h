// Loopback stand-ins for the report ingest service: one that records what it is sent and
// answers with a chosen status, and one that takes connections but never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

namespace tally::test {

struct IngestRequest {
  std::string method;
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;
};

class IngestServer {
 public:
  explicit IngestServer(int status = 201, std::string body = "{}")
      : status_(status), answer_(std::move(body)) {
    loopback_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, req.body, {req.headers.begin(), req.headers.end()}});
        res.status = status_;
        res.set_content(answer_, "application/json");
      }
      arrived_.notify_all();
    });
    loopback_.start();
  }
  IngestServer(const IngestServer&) = delete;
  IngestServer& operator=(const IngestServer&) = delete;

  std::string base() const { return loopback_.base(); }

  std::vector<IngestRequest> requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Waits until at least n requests have arrived; false when the limit passes first.
  bool wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return seen_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<IngestRequest> seen_;
  int status_;
  std::string answer_;
  LoopbackServer loopback_;  // last: stops serving before the members above go
};

// Accepts connections into the kernel's queue and never reads or answers them.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tally::test
