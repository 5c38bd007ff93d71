/*
 * Tests of error report recording: error_report_record takes a request from the ReportTest
 * fixture, cleans and cuts its fields, then checks in turn the settings switch, expected errors,
 * per-run duplicates and a twenty-per-day cap kept in error-reports.json before handing the JSON
 * body to the fixture's ingest server. error_report_submit runs the same path without waiting, and
 * error_reports_settled lets a test wait for it to finish. Tests read the outcome from
 * ReportResult::end, the counter file's exact text and the bodies the server received.
 * RefusingPort gives the client a real refused connection on loopback.
 */
#include "reports/error_report.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "reports/report_fixture.h"
#include "reports/updates_tls_server.h"
#include "support/file_probes.h"
#include "util/http.h"
#include "util/json.h"

namespace tally {
namespace {

using test::ReportTest;
using test::utc_ms;

// Name of the daily counter file in the data folder; tests compare its exact text, with count
// written before day.
constexpr const char* kCounter = "error-reports.json";

// Handing off is not enough: the hand-off itself must also have succeeded, so every other ending
// (expected, duplicate, cap, switched off, no data folder) fails this check.
bool sent(const ReportResult& r) {
  return r.end == ReportEnd::kHandedOff && r.hand_off == HandOff::kSucceeded;
}

TEST_F(ReportTest, RecordTextHasItsMembersInByteOrder) {
  // The message is trimmed to "boom", and the stack keeps only its frame line, trimmed: the
  // "Error: boom" header and "not a frame" are dropped.
  auto result = error_report_record(
      request("js", "  boom  ", "Error: boom\n  at main.js:1:2  \nnot a frame", "strip"));
  ASSERT_TRUE(sent(result));
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  // Members come sorted by byte order, from arch to version, and context carries edition beside
  // where.
  EXPECT_EQ(seen[0].body,
            R"({"arch":"x86_64","context":{"edition":"direct","where":"strip"},"kind":"js",)"
            R"("lang":"en","message":"boom","os":"linux","product":"tallymere",)"
            R"("stack":"at main.js:1:2","version":"1.2.3"})");
  // The first report of the day writes count 1 for today's day.
  EXPECT_EQ(file(kCounter), R"({"count":1,"day":"2025-03-04"})");
}

TEST_F(ReportTest, RecordFieldsAreFilteredAndCut) {
  {
    // The guard is scoped so that the lock is released before the reports below are recorded.
    auto guard = error_context_lock();
    // Each value is longer than its limit; the expected cuts are 40→30, 70→60, 20→16 and 20→16
    // characters.
    guard->version = std::string(40, 'v');
    guard->os = std::string(70, 'o');
    guard->arch = std::string(20, 'a');
    guard->lang = std::string(20, 'l');
  }
  struct Case {
    std::string kind, message;
    std::optional<std::string> where;
    std::string want_kind, want_message;
    json want_context;
  };
  const std::vector<Case> cases = {
      {"Claude Read",
       "read failed",
       std::nullopt,
       "ClaudeRead",
       "read failed",
       {{"edition", "direct"}}},
      {"!!! ???",
       " \t\xE2\x80\x83 ",
       std::nullopt,
       "unknown",
       "(no message)",
       {{"edition", "direct"}}},
      {"js",
       "page failed",
       "main page!",
       "js",
       "page failed",
       {{"edition", "direct"}, {"where", "mainpage"}}},
      {"js", "strip failed", "???", "js", "strip failed", {{"edition", "direct"}}},
      {std::string(50, 'k'),
       "long kind",
       std::nullopt,
       std::string(40, 'k'),
       "long kind",
       {{"edition", "direct"}}},
  };
  // The messages differ from case to case, so the once-per-run rule does not stop the later ones.
  for (const auto& c : cases) {
    ASSERT_TRUE(sent(error_report_record(request(c.kind, c.message, "", c.where)))) << c.kind;
    auto body = json_parse(server_.requests().back().body);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ((*body)["kind"], c.want_kind);
    EXPECT_EQ((*body)["message"], c.want_message) << c.kind;
    EXPECT_EQ((*body)["context"], c.want_context) << c.kind;
    EXPECT_EQ((*body)["version"], std::string(30, 'v'));
    EXPECT_EQ((*body)["os"], std::string(60, 'o'));
    EXPECT_EQ((*body)["arch"], std::string(16, 'a'));
    EXPECT_EQ((*body)["lang"], std::string(16, 'l'));
  }
}

// Twenty indented frame lines with CRLF endings come back as the first fifteen, trimmed and joined
// with plain "\n".
TEST_F(ReportTest, StackKeepsAtMost15FrameLines) {
  std::string twenty, fifteen;
  for (int i = 0; i < 20; ++i) {
    std::string line = "at f" + std::to_string(i) + " (x.js:1:1)";
    twenty += "   " + line + "\r\n";
    if (i < 15) fifteen += (i > 0 ? "\n" : "") + line;
  }
  // Input without frame lines gives an empty stack. Frame lines begin with lowercase "at " or are
  // "name@place" with no space before the "@"; "At caps" and "name @x:1:2" are dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {twenty, fifteen},
      {"Error: a\nError: b\nError: c", ""},
      {"TypeError: x\nrender@tallymere://app.localhost/main.js:10:5\nAt caps (a.js:1:1)\n"
       "@main.js:3:4\nname @x:1:2",
       "render@tallymere://app.localhost/main.js:10:5\n@main.js:3:4"},
  };
  // n gives each case its own message letter, so the duplicate rule lets every case through.
  int n = 0;
  for (const auto& [stack, want] : cases) {
    ASSERT_TRUE(
        sent(error_report_record(request("js", "stack case " + std::string(1, 'a' + n++), stack))));
    auto body = json_parse(server_.requests().back().body);
    EXPECT_EQ((*body)["stack"], want);
  }
}

// Each "é" is two bytes, so the cut counts characters: 500 of them fit, while 501 become 499 plus
// an ellipsis, which is 500 again.
TEST_F(ReportTest, MessageIsScrubbedAndCutOnCharacters) {
  std::string e500, e501, e499;
  for (int i = 0; i < 501; ++i) {
    if (i < 499) e499 += "\xC3\xA9";
    if (i < 500) e500 += "\xC3\xA9";
    e501 += "\xC3\xA9";
  }
  // In the third case the home folder becomes "~" and the count 12 becomes "<n>", while the status
  // after "HTTP" is kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {e500, e500},
      {e501, e499 + "\xE2\x80\xA6"},
      {"  open /home/tester/a.json: HTTP 404 after 12 tries  ",
       "open ~/a.json: HTTP 404 after <n> tries"},
  };
  for (const auto& [message, want] : cases) {
    ASSERT_TRUE(sent(error_report_record(request("claude-read", message))));
    EXPECT_EQ((*json_parse(server_.requests().back().body))["message"], want);
  }
}

// Without a data folder neither submit nor record writes any file or sends anything; record ends
// kNoDataDir.
TEST_F(ReportTest, NothingIsRecordedBeforeSetUp) {
  error_context_lock()->data_dir.reset();
  error_report_submit("claude-read", "read failed", "", std::nullopt);
  EXPECT_EQ(error_report_record(request("claude-read", "read failed")).end, ReportEnd::kNoDataDir);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  EXPECT_TRUE(server_.requests().empty());
}

// submit returns before the request goes out, so the test waits on the server for it.
TEST_F(ReportTest, SubmitSendsWithoutWaiting) {
  error_report_submit("codex-read", "parse failed in /home/tester/x.json", "", std::nullopt);
  ASSERT_TRUE(server_.wait_for(1));
  auto body = json_parse(server_.requests()[0].body);
  EXPECT_EQ((*body)["kind"], "codex-read");
  EXPECT_EQ((*body)["message"], "parse failed in ~/x.json");
}

// Each message matches an expected-error form and ends kExpected without creating the counter
// file.
TEST_F(ReportTest, ExpectedErrorsAreDroppedUnlessTheyCrash) {
  for (const char* message :
       {"Request Timed Out", "os error 10054", "Not Signed In", "connection refused by peer",
        // A read the program's end cut.
        "Claude Code: the program is ending"}) {
    EXPECT_EQ(error_report_record(request("codex-read", message)).end, ReportEnd::kExpected)
        << message;
  }
  EXPECT_FALSE(file(kCounter).has_value());

  // With check_expected off, as for a crash, the same text is sent; "os error 42" is not an
  // expected form although "os error 10054" is.
  auto crash = request("panic", "Request Timed Out");
  crash.check_expected = false;
  EXPECT_TRUE(sent(error_report_record(crash)));
  EXPECT_TRUE(sent(error_report_record(request("codex-read", "os error 42"))));
  EXPECT_EQ(server_.requests().size(), 2u);
}

// A loopback port bound for the test's length but never listening: a connection to it is
// refused, and nobody else can take the port meanwhile.
class RefusingPort {
 public:
  // Port 0 makes the kernel pick a free port, and getsockname reads back which one. listen is
  // never called, so connections to it are refused.
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Failure of socket, bind or getsockname throws, and then the destructor never runs.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot bind a loopback port");
    }
    port_ = ntohs(address.sin_port);
  }
  // Closing the socket frees the port.
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Real failures of the HTTP client, handed on as a caller does: the network's own failures
// are expected errors and use up nothing; an answer the program cannot use is reported.
TEST_F(ReportTest, TheClientsNetworkFailuresAreExpectedErrors) {
  RefusingPort refused;
  test::TlsLoopbackServer tls;
  // The server answers 500 to /u; the failure cases never get as far as that answer.
  tls.server().Get("/u", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  tls.start();
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::string> words;  // one of them is in the failure's text
  };
  const Case cases[] = {
      // A resolver that does not answer in time fails the look-up with a time-out instead.
      {"a name that does not resolve",
       "https://tallymere-test.invalid/u",
       {"dns error", "timed out"}},
      {"a refused port",
       "https://127.0.0.1:" + std::to_string(refused.port()) + "/u",
       {"error trying to connect"}},
      {"a certificate the client refuses", tls.url("/u"), {"error trying to connect"}},
  };
  // Generous time limits, so a slow resolver ends in a time-out that the words list also accepts.
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = c.url;
    request.timeout = std::chrono::seconds(10);
    request.connect_timeout = std::chrono::seconds(5);
    // Every failure here comes before any answer, and its text starts with the prefix checked
    // below.
    HttpResult result = http_send(request);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(result.error.starts_with("error sending request: "))
        << c.name << ": " << result.error;
    EXPECT_TRUE(std::any_of(
        c.words.begin(), c.words.end(),
        [&](const std::string& w) { return result.error.find(w) != std::string::npos; }))
        << c.name << ": " << result.error;
    // The text is handed on the way a caller would; because the counter file stays absent after
    // settling, the report was dropped as expected.
    error_report_submit("update-check", "update check failed: " + result.error, "", std::nullopt);
    ASSERT_TRUE(error_reports_settled());
    EXPECT_FALSE(file(kCounter).has_value()) << c.name << " was reported: " << result.error;
  }
  // The same server, trusted, answers 500: that is no network failure.
  HttpRequest trusted;
  // Trusting the test CA lets TLS succeed, so the 500 comes back as a completed exchange with ok()
  // true.
  trusted.url = tls.url("/u");
  trusted.trusted_ca_pem = tls.ca_pem();
  HttpResult answered = http_send(trusted);
  ASSERT_TRUE(answered.ok()) << answered.error;
  // A status answer is not a network failure: it counts and reaches the ingest server.
  error_report_submit("update-check",
                      "update check failed: status " + std::to_string(answered.response->status),
                      "", std::nullopt);
  ASSERT_TRUE(error_reports_settled());
  EXPECT_TRUE(file(kCounter).has_value());
  EXPECT_TRUE(server_.wait_for(1));
}

TEST_F(ReportTest, SwitchInSettings) {
  // A BOM and whitespace around the object are accepted. Only the JSON value false turns reports
  // off; the string "false", 0, null, an absent member, an empty file and no file all leave them
  // on, while a file that is not settings turns them off.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {R"({"errorReports":false})", false},
      {"\xEF\xBB\xBF{\"errorReports\":false}", false},
      {" {\"errorReports\" : false}\n", false},
      {R"({"errorReports":true})", true},
      {R"({"errorReports":"false"})", true},
      {R"({"errorReports":0})", true},
      {R"({"errorReports":null})", true},
      {R"({})", true},
      {"", true},
      {std::nullopt, true},
      // A file that is not settings is kept aside and the defaults stand in for choices that
      // are not known, the switch among them: reports stay off until the file is settings.
      {R"([false])", false},
      {"{\"errorReports\":false,\"x\":\"\xFF\"}", false},
      {R"({"errorReports":true,)", false},
  };
  for (const auto& [text, enabled] : cases) {
    // The file is removed first, so that the no-file case really has no file.
    file_remove(dir_ / "settings.json");
    if (text) {
      ASSERT_TRUE(file_write_atomic(dir_ / "settings.json", *text).empty());
    }
    EXPECT_EQ(error_reports_enabled(dir_.path()), enabled) << text.value_or("(no file)");
  }

  // When reports are switched off, record ends kSwitchedOff and neither the counter nor the server
  // sees anything.
  ASSERT_TRUE(file_write_atomic(dir_ / "settings.json", R"({"errorReports":false})").empty());
  EXPECT_EQ(error_report_record(request("claude-read", "read failed")).end,
            ReportEnd::kSwitchedOff);
  EXPECT_FALSE(file(kCounter).has_value());
  EXPECT_TRUE(server_.requests().empty());
}

// While settings.json cannot be read, the user's choice is not known: no report is sent or
// kept for later, the read's own included, until the file reads again.
TEST_F(ReportTest, NothingGoesOutOrIsKeptWhileTheSettingsCannotBeRead) {
  namespace fs = std::filesystem;
  const fs::path settings = dir_ / "settings.json";
  const fs::path away = dir_ / "away";
  auto away_put = [&](const char* text) {
    fs::create_directories(away);
    ASSERT_TRUE(file_write_atomic(away / "settings.json", text).empty());
  };
  const auto fill = [](const fs::path& target) {
    ASSERT_TRUE(
        file_write_atomic(target, R"({"errorReports":false,"ntfyTopic":"my-topic"})").empty());
  };
  // unreadable_forms yields named ways to make settings.json unreadable; put builds each one after
  // the old path has been removed.
  for (const auto& [what, put] : test::unreadable_forms(settings, away, fill)) {
    SCOPED_TRACE(what);
    fs::remove_all(settings);
    put();
    ASSERT_TRUE(Settings::read(dir_.path()).unreadable());
    // The report about the failed read goes through the same switch and is dropped too.
    error_report_submit("grok-read", "HTTP 500 from upstream at " + away.string(), "");
    ASSERT_TRUE(error_reports_settled());
    EXPECT_EQ(error_report_record(request("claude-read", "read failed")).end,
              ReportEnd::kSwitchedOff);
    // Even a crash that asks to keep a pending file is neither kept nor counted.
    ErrorReportRequest crash = request("crash", "segmentation fault", "at main:1:1");
    crash.check_expected = false;
    crash.write_pending = true;
    EXPECT_EQ(error_report_record(crash).end, ReportEnd::kSwitchedOff);
    EXPECT_FALSE(error_reports_enabled(dir_.path()));
    EXPECT_FALSE(file(kCounter).has_value());
    EXPECT_FALSE(file("error-report-pending.json").has_value());
  }

  // Once the link leads to a file again, the choice in it holds by itself.
  fs::remove_all(settings);
  // settings.json becomes a link to a file in "away", which is rewritten below between reports.
  fs::create_symlink(away / "settings.json", settings);
  away_put(R"({"errorReports":false})");
  EXPECT_EQ(error_report_record(request("claude-read", "read failed")).end,
            ReportEnd::kSwitchedOff);
  // The switch is read again for each report, so turning it back on lets the next one send.
  away_put(R"({"errorReports":true})");
  EXPECT_TRUE(sent(error_report_record(request("claude-read", "read failed"))));
  EXPECT_EQ(file(kCounter), R"({"count":1,"day":"2025-03-04"})");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ((*json_parse(server_.requests()[0].body))["kind"], "claude-read");
}

TEST_F(ReportTest, SameFailureIsSentOncePerRun) {
  EXPECT_TRUE(sent(error_report_record(request("grok-read", "HTTP 500 from upstream"))));
  // A second report that differs only in its status number still ends kDuplicate, and duplicates
  // do not add to the counter.
  EXPECT_EQ(error_report_record(request("grok-read", "HTTP 500 from upstream")).end,
            ReportEnd::kDuplicate);
  EXPECT_EQ(error_report_record(request("grok-read", "HTTP 502 from upstream")).end,
            ReportEnd::kDuplicate);
  EXPECT_EQ(file(kCounter), R"({"count":1,"day":"2025-03-04"})");
  // Another kind or another first stack line is another failure.
  EXPECT_TRUE(sent(error_report_record(request("codex-read", "HTTP 500 from upstream"))));
  EXPECT_TRUE(
      sent(error_report_record(request("grok-read", "HTTP 500 from upstream", "at a:1:1"))));
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(ReportTest, TwentyReportsPerUtcDay) {
  // Thirty minutes before UTC midnight, so twenty reports fill the day's cap.
  clock_->set_wall_ms(utc_ms(2025, 3, 4, 23, 30));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(
        sent(error_report_record(request("claude-read", "failure " + std::string(1, 'a' + i)))));
  }
  EXPECT_EQ(file(kCounter), R"({"count":20,"day":"2025-03-04"})");
  // The 21st report ends kDailyCap and leaves both the counter and the server unchanged.
  EXPECT_EQ(error_report_record(request("claude-read", "failure z")).end, ReportEnd::kDailyCap);
  EXPECT_EQ(file(kCounter), R"({"count":20,"day":"2025-03-04"})");
  EXPECT_EQ(server_.requests().size(), 20u);

  // Crossing midnight starts a new day: the counter restarts at 1 with the new date.
  clock_->advance(std::chrono::minutes(30));  // UTC midnight
  EXPECT_TRUE(sent(error_report_record(request("claude-read", "failure y"))));
  EXPECT_EQ(file(kCounter), R"({"count":1,"day":"2025-03-05"})");
}

TEST_F(ReportTest, CounterFileThatDoesNotCountToday) {
  // An old day, a negative, string or fractional count, a JSON array and text that is not JSON all
  // restart at 1. Extra members are dropped and the order is normalised; a BOM is accepted, so 2
  // goes on to 3.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"count":20,"day":"2025-03-03"})", R"({"count":1,"day":"2025-03-04"})"},
      {R"({"day":"2025-03-04","count":5,"extra":1})", R"({"count":6,"day":"2025-03-04"})"},
      {R"({"count":-3,"day":"2025-03-04"})", R"({"count":1,"day":"2025-03-04"})"},
      {R"({"count":"7","day":"2025-03-04"})", R"({"count":1,"day":"2025-03-04"})"},
      {R"({"count":7.0,"day":"2025-03-04"})", R"({"count":1,"day":"2025-03-04"})"},
      {"\xEF\xBB\xBF{\"count\":2,\"day\":\"2025-03-04\"}", R"({"count":3,"day":"2025-03-04"})"},
      {"[]", R"({"count":1,"day":"2025-03-04"})"},
      {"garbage", R"({"count":1,"day":"2025-03-04"})"},
  };
  int n = 0;
  for (const auto& [before, after] : cases) {
    ASSERT_TRUE(file_write_atomic(dir_ / kCounter, before).empty());
    EXPECT_TRUE(sent(error_report_record(request("x", "case " + std::string(1, 'a' + n++)))));
    EXPECT_EQ(file(kCounter), after) << before;
  }
  // A count already above 20 is still at the cap, and the file is left exactly as it was.
  const std::string full = R"({"count":25,"day":"2025-03-04"})";
  ASSERT_TRUE(file_write_atomic(dir_ / kCounter, full).empty());
  EXPECT_EQ(error_report_record(request("x", "over the cap")).end, ReportEnd::kDailyCap);
  EXPECT_EQ(file(kCounter), full);
}

TEST_F(ReportTest, ConcurrentReportsPassTheFiltersOnce) {
  // Each thread records a copy of its own request, with the copy's wait_limit cleared; the
  // function returns how many results ended in a hand-off.
  auto run = [&](int threads, auto make) {
    std::vector<ReportResult> results(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
      auto r = make(i);
      r.wait_limit.reset();
      pool.emplace_back(
          [&results, i, r] { results[static_cast<std::size_t>(i)] = error_report_record(r); });
    }
    for (auto& t : pool) t.join();
    int handed = 0;
    for (const auto& r : results) handed += r.end == ReportEnd::kHandedOff ? 1 : 0;
    return handed;
  };
  // Eight identical failures at once: the duplicate rule lets exactly one through.
  EXPECT_EQ(run(8, [&](int) { return request("claude-read", "the same failure"); }), 1);
  // The previous run left a count of 1, so only 19 of the 30 distinct failures fit under the cap
  // of 20.
  EXPECT_EQ(
      run(30, [&](int i) { return request("claude-read", "failure " + std::string(1, 'A' + i)); }),
      19);
  EXPECT_EQ(file(kCounter), R"({"count":20,"day":"2025-03-04"})");
  ASSERT_TRUE(server_.wait_for(20));
}

TEST_F(ReportTest, InvalidUtf8IsReplacedNotFatal) {
  // Bad bytes in message and stack become the replacement character U+FFFD, while kind and where
  // simply lose them through the safe-character filter.
  ASSERT_TRUE(sent(error_report_record(
      request("js\xFF", "bad \xFF text", "at a\xC3:1:2", std::string("ma\xFFin")))));
  auto body = json_parse(server_.requests().back().body);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ((*body)["kind"], "js");
  EXPECT_EQ((*body)["message"], "bad \xEF\xBF\xBD text");
  EXPECT_EQ((*body)["stack"], "at a\xEF\xBF\xBD:1:2");
  EXPECT_EQ((*body)["context"]["where"], "main");
}

TEST(ReportHelpers, DayTextIsTheUtcDate) {
  // One millisecond before UTC midnight, and then the next day after one millisecond. Time zero
  // gives the epoch's date, and a leap day is also checked.
  auto clock = std::make_shared<FakeClock>(utc_ms(2025, 3, 4, 23, 59) + 59999);
  ScopedClock scoped(clock);
  EXPECT_EQ(today_ymd_text(), "2025-03-04");
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(today_ymd_text(), "2025-03-05");
  clock->set_wall_ms(0);
  EXPECT_EQ(today_ymd_text(), "1970-01-01");
  clock->set_wall_ms(utc_ms(2024, 2, 29, 10));
  EXPECT_EQ(today_ymd_text(), "2024-02-29");
}

TEST(ReportHelpers, CutsCountCharacters) {
  // Cuts count characters, not bytes: "abcd" at 3 becomes two letters plus the ellipsis, and three
  // two-byte letters fit in 3.
  EXPECT_EQ(text_truncate_ellipsis("abc", 3), "abc");
  EXPECT_EQ(text_truncate_ellipsis("abcd", 3), "ab\xE2\x80\xA6");
  EXPECT_EQ(text_truncate_ellipsis("\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xC3\xA9");
  // The space, the slash and the non-ASCII letter are dropped, while letters, digits, ".", ":",
  // "_" and "-" stay; the result is then cut to the limit.
  EXPECT_EQ(text_keep_safe_chars("a b.c:d_e-f/\xC3\xA9g", 40), "ab.c:d_e-fg");
  EXPECT_EQ(text_keep_safe_chars("abcdef", 4), "abcd");
}

}  // namespace
}  // namespace tally
