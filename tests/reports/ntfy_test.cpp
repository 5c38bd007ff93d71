// Phone copies of alerts against a loopback stand-in for the ntfy server: what arrives, which
// answers count as sent, and that the topic stays out of every failure text.
#include "reports/ntfy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "reports/ingest_server.h"
#include "support/loopback_server.h"
#include "util/json.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTopic = "limits-0123456789abcdef0123";

// Answers every POST with a scripted status; a 3xx points at "/moved", which also answers.
class NtfyServer {
 public:
  NtfyServer() {
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.path, req.body, req.get_header_value("Content-Type")});
      res.status = req.path == "/moved" ? 200 : status_.load();
      if (res.status >= 300 && res.status < 400) res.set_header("Location", server_.url("/moved"));
      res.set_content(R"({"id":"x","event":"message"})", "application/json");
    });
    server_.start();
    ntfy_base_set(server_.base());
  }
  ~NtfyServer() { ntfy_base_set(shipped_); }

  struct Seen {
    std::string path, body, content_type;
  };
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void answer(int status) { status_ = status; }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::atomic<int> status_{200};
  const std::string shipped_ = ntfy_base();
  test::LoopbackServer server_;  // last: stops serving before the members above go
};

TEST(Ntfy, TopicsTheServerTakesAreSentOthersRefusedWithoutARequest) {
  NtfyServer server;
  struct Case {
    std::string topic;
    bool sent;
  };
  const std::vector<Case> cases = {
      {kTopic, true},           {"Alerts_2-go", true}, {"", false},     {"my topic", false},
      {"limits.alerts", false}, {"a/b", false},        {"café", false}, {"a\nb", false},
  };
  std::size_t requests = 0;
  for (const auto& c : cases) {
    const std::string answer = ntfy_send(c.topic, "t", "m");
    EXPECT_EQ(answer, c.sent ? "" : "invalid topic") << c.topic;
    if (c.sent) ++requests;
    EXPECT_EQ(server.seen().size(), requests) << c.topic;
  }
}

TEST(Ntfy, MessageArrivesAsOneJsonObjectWithItsTextsByteExact) {
  NtfyServer server;
  const std::string title = "Claude Code: \"5-hour\" limit \\ Überblick";
  const std::string message = "4% left.\nLine two\t✓ 🚀 </script>";
  ASSERT_EQ(ntfy_send(kTopic, title, message), "");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/");
  EXPECT_EQ(seen[0].content_type, "application/json");
  EXPECT_EQ(seen[0].body,
            "{\"message\":\"4% left.\\nLine two\\t✓ 🚀 </script>\","
            "\"title\":\"Claude Code: \\\"5-hour\\\" limit \\\\ Überblick\","
            "\"topic\":\"limits-0123456789abcdef0123\"}");
  auto parsed = json_parse(seen[0].body);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["title"], title);
  EXPECT_EQ((*parsed)["message"], message);
}

TEST(Ntfy, OnlyA2xxAnswerCountsAsSentAndARedirectIsNotFollowed) {
  NtfyServer server;
  struct Case {
    int status;
    bool sent;
  };
  std::size_t requests = 0;
  for (const Case c : {Case{200, true}, Case{202, true}, Case{301, false}, Case{307, false},
                       Case{429, false}, Case{500, false}}) {
    server.answer(c.status);
    const std::string answer = ntfy_send(kTopic, "t", "m");
    if (c.sent) {
      EXPECT_EQ(answer, "") << c.status;
    } else {
      EXPECT_NE(answer.find(std::to_string(c.status)), std::string::npos) << answer;
      EXPECT_EQ(answer.find(kTopic), std::string::npos) << answer;
    }
    // One request per send: a redirect's target is never asked.
    EXPECT_EQ(server.seen().size(), ++requests) << c.status;
  }
  for (const auto& s : server.seen()) EXPECT_EQ(s.path, "/");
}

TEST(Ntfy, ASilentServerIsGivenUpOnAfterTenSeconds) {
  test::SilentServer silent;
  const std::string shipped = ntfy_base();
  ntfy_base_set(silent.base());
  const auto began = std::chrono::steady_clock::now();
  const std::string answer = ntfy_send(kTopic, "t", "m");
  const auto took = std::chrono::steady_clock::now() - began;
  ntfy_base_set(shipped);
  EXPECT_NE(answer, "");
  EXPECT_EQ(answer.find(kTopic), std::string::npos) << answer;
  EXPECT_GE(took, 9500ms);
  EXPECT_LT(took, 30s);
}

}  // namespace
}  // namespace tally
