#include "reports/report_sender.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <stdexcept>

#include "platform/thread.h"
#include "reports/report_fixture.h"
#include "util/json.h"
#include "util/utf8.h"

namespace tally {
namespace {

using test::ReportTest;
using namespace std::chrono_literals;

constexpr const char* kPending = "error-report-pending.json";

// A record as a crashed run leaves it, with text outside ASCII and a long stack.
std::string crash_text() {
  std::string stack;
  for (int i = 0; i < 60; ++i) stack += "at frame" + std::to_string(i) + " (x.js:1:1)\\n";
  return R"({"arch":"x86_64","context":{"edition":"direct","where":"main"},"kind":"panic",)"
         R"("lang":"de","message":"Zugriff verweigert \u00e9 ü","os":"linux 6.1.0",)"
         R"("product":"tallymere","stack":")" +
         stack + R"(","version":"0.9.0"})";
}

TEST_F(ReportTest, SuccessfulUploadDeletesThePendingFile) {
  const std::string text = crash_text();
  ASSERT_TRUE(file_write_atomic(dir_ / kPending, text).empty());
  EXPECT_EQ(error_report_thread_spawn(text, error_report_thread_body, 10s, dir_ / kPending),
            HandOff::kSucceeded);
  EXPECT_FALSE(file(kPending).has_value());
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/functions/v1/apperr-ingest");
  EXPECT_EQ(seen[0].body, text);
  auto content_type = seen[0].headers.find("Content-Type");
  ASSERT_NE(content_type, seen[0].headers.end());
  EXPECT_EQ(content_type->second, "application/json");
  EXPECT_EQ(seen[0].headers.count("Authorization"), 0u);
}

TEST(ReportUpload, FailedStatusKeepsThePendingFileAndSaysWhy) {
  std::string answer;
  for (int i = 0; i < 250; ++i) answer += i % 2 == 0 ? "\xC3\xA4" : "x";
  test::IngestServer server(400, answer);
  test::TempDir dir;
  report_endpoint_base_set(server.base());
  const std::string text = R"({"kind":"panic"})";
  UploadOutcome outcome = error_report_upload(text);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "HTTP 400: " + utf8_first(answer, 200));

  ASSERT_TRUE(file_write_atomic(dir / kPending, text).empty());
  EXPECT_EQ(error_report_thread_spawn(text, error_report_thread_body, 10s, dir / kPending),
            HandOff::kFailed);
  EXPECT_EQ(file_read(dir / kPending), text);
  report_endpoint_base_set("");
}

TEST(ReportUpload, WithoutAnEndpointNothingIsSent) {
  test::TempDir dir;
  report_endpoint_base_set("");
  UploadOutcome outcome = error_report_upload("{}");
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(outcome.error.empty());
  ASSERT_TRUE(file_write_atomic(dir / kPending, "{}").empty());
  EXPECT_EQ(error_report_thread_spawn("{}", error_report_thread_body, 10s, dir / kPending),
            HandOff::kFailed);
  EXPECT_TRUE(file_read(dir / kPending).has_value());
}

TEST(ReportUpload, SilentEndpointFailsAtTheTimeLimit) {
  test::SilentServer server;
  test::TempDir dir;
  report_endpoint_base_set(server.base());
  report_upload_time_limit_set(200ms);
  UploadOutcome outcome = error_report_upload("{}");
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(outcome.error.empty());
  // A caller that stops waiting first gets no outcome, and the pending file stays: the
  // upload ends only once the caller has given up.
  ASSERT_TRUE(file_write_atomic(dir / kPending, "{}").empty());
  std::promise<void> gave_up;
  std::shared_future<void> given_up = gave_up.get_future().share();
  auto held = [given_up](const std::string& text) {
    given_up.wait();
    return error_report_thread_body(text);
  };
  EXPECT_EQ(error_report_thread_spawn("{}", held, 20ms, dir / kPending), HandOff::kNoOutcome);
  gave_up.set_value();
  EXPECT_TRUE(file_read(dir / kPending).has_value());
  report_upload_time_limit_set(5s);
  report_endpoint_base_set("");
}

TEST(ReportSender, RunsOnAThreadNamedErrreport) {
  std::string name;
  auto named = [&](const std::string&) {
    name = platform::thread_name_get();
    return UploadOutcome{true, {}};
  };
  EXPECT_EQ(error_report_thread_spawn("{}", named, 10s, std::nullopt), HandOff::kSucceeded);
  EXPECT_EQ(name, "errreport");

  test::TempDir dir;
  ASSERT_TRUE(file_write_atomic(dir / kPending, "{}").empty());
  auto throws = [](const std::string&) -> UploadOutcome { throw std::runtime_error("broken"); };
  EXPECT_EQ(error_report_thread_spawn("{}", throws, 10s, dir / kPending), HandOff::kNoOutcome);
  EXPECT_TRUE(file_read(dir / kPending).has_value());
}

TEST_F(ReportTest, StartUpResendsThePendingReportOnceAndCompletesTheOs) {
  const std::string text = crash_text();
  ASSERT_TRUE(file_write_atomic(dir_ / kPending, text).empty());
  ASSERT_TRUE(errreport_init_thread_spawn(dir_.path()));
  ASSERT_TRUE(server_.wait_for(1));
  EXPECT_EQ(server_.requests()[0].body, text);
  EXPECT_FALSE(file(kPending).has_value());
  std::string os = error_context_lock()->os;
  EXPECT_TRUE(std::regex_match(os, std::regex(R"(linux \d+\.\d+\.\d+( \(.+\))?)"))) << os;

  errreport_init(dir_.path());  // nothing left to send
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ReportTest, StartUpDropsAPendingReportThatMustNotGo) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {R"({"errorReports":false})", crash_text()},
      {"\xEF\xBB\xBF{\"errorReports\":false}", crash_text()},
      {std::nullopt, "{\"kind\":\"panic\""},
      {std::nullopt, ""},
  };
  for (const auto& [settings, pending] : cases) {
    file_remove(dir_ / "settings.json");
    if (settings) {
      ASSERT_TRUE(file_write_atomic(dir_ / "settings.json", *settings).empty());
    }
    ASSERT_TRUE(file_write_atomic(dir_ / kPending, pending).empty());
    errreport_init(dir_.path());
    EXPECT_FALSE(file(kPending).has_value()) << pending;
  }
  // A report that may go, resent after them, is the only one that arrives.
  file_remove(dir_ / "settings.json");
  ASSERT_TRUE(file_write_atomic(dir_ / kPending, R"({"probe":1})").empty());
  errreport_init(dir_.path());
  ASSERT_TRUE(server_.wait_for(1));
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"probe":1})");
}

}  // namespace
}  // namespace tally
