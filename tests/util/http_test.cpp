#include "util/http.h"

#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tally {
namespace {

using test::LoopbackServer;

TEST(HttpSend, SendsHeadersAndBodyAndReadsTheAnswer) {
  LoopbackServer srv;
  std::string seen_header, seen_body;
  srv.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen_header = req.get_header_value("X-Key");
    seen_body = req.body;
    res.status = 201;
    res.set_header("X-Answer", "yes");
    res.set_content("done", "text/plain");
  });
  srv.start();
  HttpRequest req;
  req.method = "POST";
  req.url = srv.url("/echo");
  req.headers = {{"X-Key", "abc"}};
  req.body = "{\"a\":1}";
  auto result = http_send(req);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.response->status, 201);
  EXPECT_EQ(result.response->body, "done");
  EXPECT_EQ(result.response->header("x-answer"), "yes");
  EXPECT_EQ(seen_header, "abc");
  EXPECT_EQ(seen_body, "{\"a\":1}");
}

TEST(HttpSend, RefusesHeaderValuesThatCouldSplitTheRequest) {
  LoopbackServer srv;
  std::atomic<int> hits{0};
  srv.server().Get("/", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  for (const std::string& bad :
       std::vector<std::string>{"a\r\nX-Evil: 1", "a\nb", std::string("a\0b", 3), "a\x7f"}) {
    HttpRequest req;
    req.url = srv.url("/");
    req.headers = {{"Authorization", bad}};
    auto result = http_send(req);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("not allowed"), std::string::npos);
  }
  srv.start();
  HttpRequest bad_name;
  bad_name.url = srv.url("/");
  bad_name.headers = {{"X Bad:", "v"}};
  EXPECT_FALSE(http_send(bad_name).ok());
  EXPECT_EQ(hits, 0);
  EXPECT_TRUE(header_value_valid("Bearer abc\tdef"));
}

TEST(HttpSend, DoesNotFollowRedirectsUnlessAsked) {
  LoopbackServer srv;
  srv.server().Get("/from", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(srv.url("/to"));
  });
  srv.server().Get("/to", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("arrived", "text/plain");
  });
  srv.start();
  HttpRequest req;
  req.url = srv.url("/from");
  auto result = http_send(req);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response->status, 302);
  // Asked to follow, it still only follows to https, never to plain http.
  req.follow_redirects = true;
  result = http_send(req);
  EXPECT_FALSE(result.ok() && result.response->body == "arrived");
}

TEST(HttpSend, TimeLimitAndBadTargetsAreErrors) {
  LoopbackServer srv;
  srv.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("late", "text/plain");
  });
  srv.start();
  HttpRequest req;
  req.url = srv.url("/slow");
  req.timeout = std::chrono::milliseconds(200);
  auto result = http_send(req);
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(result.error.empty());
  req.url = "file:///etc/passwd";
  EXPECT_FALSE(http_send(req).ok());
  req.url = "ftp://127.0.0.1/";
  EXPECT_FALSE(http_send(req).ok());
}

}  // namespace
}  // namespace tally
