// An HTTP server on a free loopback port for the length of a test. Register handlers on
// server() before the first request; start() binds and begins serving.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace tally::test {

class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    test::eventually([this] { return server_.is_running(); });
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tally::test
