// A data folder, a report context, a fixed environment and clock, and a loopback ingest
// server, for the tests of the report record and its sender.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/settings.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/ingest_server.h"
#include "reports/report_sender.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally::test {

// Milliseconds since the epoch of a UTC date and time.
inline int64_t utc_ms(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
  using namespace std::chrono;
  auto days_since = sys_days{std::chrono::year{year} / month / day}.time_since_epoch();
  return duration_cast<milliseconds>(days_since + hours{hour} + minutes{minute}).count();
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<ScopedEnv>(std::make_shared<MapEnv>(
        std::map<std::string, std::string>{{"HOME", "/home/tester"}, {"USER", "tester"}}));
    clock_ = std::make_shared<FakeClock>(utc_ms(2025, 3, 4, 12));
    scoped_clock_ = std::make_unique<ScopedClock>(clock_);
    seen_fingerprints_clear();
    report_endpoint_base_set(server_.base());
    *error_context_lock() = ErrorReportContext{"1.2.3", "linux", "x86_64", "en", dir_.path()};
    report_settings_reader_set(report_settings_read);
  }
  void TearDown() override {
    EXPECT_TRUE(error_reports_settled()) << "a submitted report was still being recorded";
    *error_context_lock() = ErrorReportContext{};
    report_settings_reader_set(nullptr);
    report_endpoint_base_set("");
    report_upload_time_limit_set(std::chrono::seconds(5));
    seen_fingerprints_clear();
  }

  // A request as error_report_submit makes it, except that it waits for the upload.
  ErrorReportRequest request(std::string kind, std::string message, std::string stack = "",
                             std::optional<std::string> where = std::nullopt) {
    ErrorReportRequest r;
    r.context = *error_context_lock();
    r.today = today_ymd_text();
    r.kind = std::move(kind);
    r.message = std::move(message);
    r.stack = std::move(stack);
    r.where = std::move(where);
    r.wait_limit = std::chrono::seconds(10);
    r.uploader = error_report_thread_body;
    return r;
  }

  std::optional<std::string> file(const std::string& name) { return file_read(dir_ / name); }

  TempDir dir_;
  IngestServer server_;
  std::shared_ptr<FakeClock> clock_;

 private:
  std::unique_ptr<ScopedEnv> env_;
  std::unique_ptr<ScopedClock> scoped_clock_;
};

}  // namespace tally::test
