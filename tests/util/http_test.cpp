#include "util/http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/locale.h"
#include "support/loopback_server.h"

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

// Puts a pipe holding data in place of standard input for its lifetime. The write end stays
// open, so a reader of standard input waits until close_writer() is called.
class PipedStdin {
 public:
  explicit PipedStdin(const std::string& data) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    writer_ = fds[1];
    ok_ = ::write(writer_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }
  ~PipedStdin() {
    close_writer();
    if (saved_ >= 0) {
      ::dup2(saved_, STDIN_FILENO);
      ::close(saved_);
    }
  }
  PipedStdin(const PipedStdin&) = delete;
  PipedStdin& operator=(const PipedStdin&) = delete;
  bool ok() const { return ok_; }
  void close_writer() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

 private:
  int saved_ = -1;
  int writer_ = -1;
  bool ok_ = false;
};

// A POST without a body sends an empty one; it never falls back to reading the program's
// standard input, which would leak it to the server and ignore the time limit.
TEST(HttpSend, APostWithoutABodySendsAnEmptyOneNotStandardInput) {
  LoopbackServer srv;
  std::mutex m;
  std::vector<std::string> bodies;
  srv.server().Post("/ack", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    bodies.push_back(req.body);
    res.set_content("ok", "text/plain");
  });
  srv.start();
  PipedStdin stdin_pipe("secret from standard input");
  ASSERT_TRUE(stdin_pipe.ok());
  HttpRequest req;
  req.method = "POST";
  req.url = srv.url("/ack");
  // A limit far beyond the request's work: a request that reads the standard input ends
  // only at it, and fails.
  req.timeout = std::chrono::seconds(20);
  auto sent = std::async(std::launch::async, [&] { return http_send(req); });
  // Well past the time limit: a request still running by then did not keep it.
  if (sent.wait_for(std::chrono::seconds(40)) != std::future_status::ready) {
    ADD_FAILURE() << "the request outlived its time limit";
    stdin_pipe.close_writer();
  }
  auto result = sent.get();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.response->status, 200);
  std::lock_guard lock(m);
  EXPECT_EQ(bodies, std::vector<std::string>{""});
}

// Header names are lower-cased by ASCII rules whatever the process locale (a Turkish one
// leaves "I" as it is under the C library's lower-casing).
class HttpHeaders : public test::UnderLocale {};
INSTANTIATE_TEXT_LOCALES(HttpHeaders);

TEST_P(HttpHeaders, NamesAreLowerCasedWhateverTheLocale) {
  LoopbackServer srv;
  srv.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-GitHub-Request-ID", "A1");
    res.set_header("X-OAuth-Scopes", "repo, read:user");
    res.set_content("{}", "application/json");
  });
  srv.start();
  HttpRequest req;
  req.url = srv.url("/");
  auto result = http_send(req);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.response->header("x-github-request-id"), "A1");
  EXPECT_EQ(result.response->header("x-oauth-scopes"), "repo, read:user");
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
  // The server answers only once the client has given up, so the limit always runs out.
  std::promise<void> gave_up;
  std::shared_future<void> given_up = gave_up.get_future().share();
  LoopbackServer srv;
  srv.server().Get("/slow", [given_up](const httplib::Request&, httplib::Response& res) {
    given_up.wait();
    res.set_content("late", "text/plain");
  });
  srv.start();
  HttpRequest req;
  req.url = srv.url("/slow");
  req.timeout = std::chrono::milliseconds(200);
  auto result = http_send(req);
  gave_up.set_value();
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(result.error.empty());
  req.url = "file:///etc/passwd";
  EXPECT_FALSE(http_send(req).ok());
  req.url = "ftp://127.0.0.1/";
  EXPECT_FALSE(http_send(req).ok());
}

TEST(HttpSend, CertificateChecksAreLeftOutOnlyForTheLoopbackAddress) {
  LoopbackServer srv;
  srv.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  srv.start();
  HttpRequest req;
  req.verify_peer = false;
  req.url = srv.url("/ok");
  EXPECT_TRUE(http_send(req).ok());
  for (const char* url : {"https://localhost:1/", "https://127.0.0.1.example.test/",
                          "https://user@10.0.0.1/", "not a url"}) {
    SCOPED_TRACE(url);
    req.url = url;
    EXPECT_EQ(http_send(req).error,
              "certificate checks can be left out only for the loopback address");
  }
}

}  // namespace
}  // namespace tally
