#include "reports/crash_hook.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/runtime.h"
#include "core/settings.h"
#include "platform/thread.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/ingest_server.h"
#include "reports/report_sender.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool crashed(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

// A death test's child runs the whole test again in a new process. Parent and child find
// the same folder through the parent's process id, which the parent leaves in the
// environment that the child inherits.
fs::path crash_dir_for(const std::string& test_name) {
  const char* parent = std::getenv("TALLYMERE_CRASH_TEST_PARENT");
  std::string pid = parent != nullptr ? parent : std::to_string(::getpid());
  if (parent == nullptr) ::setenv("TALLYMERE_CRASH_TEST_PARENT", pid.c_str(), 1);
  return fs::temp_directory_path() / ("tallymere-crash-" + pid + "-" + test_name);
}

class CrashHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = crash_dir_for(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    env_ = std::make_unique<ScopedEnv>(std::make_shared<MapEnv>(
        std::map<std::string, std::string>{{"HOME", "/home/tester"}, {"USER", "tester"}}));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    report_endpoint_base_set("");
    *error_context_lock() = ErrorReportContext{};
    report_settings_reader_set(nullptr);
  }

  // In the child: set-up as start-up does it, with an endpoint that cannot take the report.
  static void start_like_the_program(const fs::path& dir, const std::string& endpoint) {
    error_context_set_up("1.2.3", dir);
    report_settings_reader_set(report_settings_read);
    report_endpoint_base_set(endpoint);
    report_upload_time_limit_set(200ms);
    panic_hook_install();
  }

  std::optional<json> pending() { return json_file_read(dir_ / "error-report-pending.json"); }
  std::optional<json> counter() { return json_file_read(dir_ / "error-reports.json"); }

  // The next start sends the pending report once, exactly as it was kept, and deletes it.
  void expect_resent_at_next_start() {
    auto kept = file_read(dir_ / "error-report-pending.json");
    ASSERT_TRUE(kept.has_value());
    test::IngestServer server;
    report_endpoint_base_set(server.base());
    errreport_init(dir_);
    ASSERT_TRUE(server.wait_for(1));
    EXPECT_EQ(server.requests()[0].body, *kept);
    EXPECT_FALSE(fs::exists(dir_ / "error-report-pending.json"));
    errreport_init(dir_);
    EXPECT_EQ(server.requests().size(), 1u);
  }

  fs::path dir_;
  std::unique_ptr<ScopedEnv> env_;
};

TEST_F(CrashHookTest, UncaughtExceptionOnANamedThreadIsKeptAndResent) {
  EXPECT_EXIT(
      {
        test::SilentServer silent;
        start_like_the_program(dir_, silent.base());
        std::thread([] {
          platform::thread_name_set("worker-7");
          throw std::runtime_error("disk failed for /home/tester/x");
        }).join();
      },
      crashed, "what\\(\\): +disk failed");
  auto report = pending();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["kind"], "panic");
  EXPECT_EQ((*report)["message"], "disk failed for ~/x");
  EXPECT_EQ((*report)["stack"], "");
  EXPECT_EQ((*report)["context"]["where"], "worker-7");
  EXPECT_EQ((*report)["version"], "1.2.3");
  // The abort that ends the process after the hook is not a second report.
  ASSERT_TRUE(counter().has_value());
  EXPECT_EQ((*counter())["count"], 1);
  expect_resent_at_next_start();
}

TEST_F(CrashHookTest, SignalOnTheMainThread) {
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        ::raise(SIGSEGV);
      },
      crashed, "");
  auto report = pending();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["kind"], "panic");
  EXPECT_EQ((*report)["message"], "signal SIGSEGV");
  EXPECT_EQ((*report)["context"]["where"], "main");
  expect_resent_at_next_start();
}

// A real fault rather than a raised signal. (A null write would do in a plain build, but
// the sanitizer build stops it as undefined behaviour before any signal.)
TEST_F(CrashHookTest, TrapOnAThreadWithoutAName) {
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        std::thread([] { __builtin_trap(); }).join();
      },
      crashed, "");
  auto report = pending();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["message"], "signal SIGILL");
  EXPECT_EQ((*report)["context"]["where"], "unnamed");
}

volatile int g_recursion_limit = 1 << 30;

// Uses a page of stack per call until the stack runs out.
[[gnu::noinline]] int stack_use(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_recursion_limit) return frame[0];
  return stack_use(depth + 1) + frame[0];
}

// An overflow leaves no stack for the signal handler: it runs only on the alternate stack
// that every thread of the program is given.
TEST_F(CrashHookTest, StackOverflowOnAWorkerThreadIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer takes stack overflows itself";
#endif
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        worker_pool().post([] { stack_use(0); });
        for (;;) ::pause();
      },
      crashed, "");
  auto report = pending();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["message"], "signal SIGSEGV");
  EXPECT_EQ((*report)["context"]["where"], "worker");
}

TEST_F(CrashHookTest, FatalErrorReportsItsSourceLocation) {
  const auto here = std::source_location::current();
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        fatal_error("bad state 42", here);
      },
      crashed, "fatal error: bad state 42");
  auto report = pending();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["message"], "bad state <n>");
  std::string stack = (*report)["stack"];
  std::string tail =
      "crash_hook_test.cpp:" + std::to_string(here.line()) + ":" + std::to_string(here.column());
  EXPECT_EQ(stack.rfind("at ", 0), 0u) << stack;
  ASSERT_GE(stack.size(), tail.size());
  EXPECT_EQ(stack.substr(stack.size() - tail.size()), tail);
  EXPECT_EQ((*report)["context"]["where"], "main");
}

TEST_F(CrashHookTest, PayloadThatIsNotTextReportsPanic) {
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        std::thread([] { throw 42; }).join();
      },
      crashed, "");
  auto report = pending();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["message"], "panic");
}

TEST_F(CrashHookTest, CrashOfTheSenderOrBeforeSetUpIsNotReported) {
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        std::thread([] {
          platform::thread_name_set("errreport");
          throw std::runtime_error("sender broke");
        }).join();
      },
      crashed, "sender broke");
  EXPECT_TRUE(fs::is_empty(dir_));

  EXPECT_EXIT(
      {
        panic_hook_install();
        ::raise(SIGSEGV);
      },
      crashed, "");
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The crashed thread still holds the context lock: the hook gives up on it and the process
// ends instead of hanging.
TEST_F(CrashHookTest, CrashWhileHoldingTheContextLockStillEnds) {
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        std::thread([] {
          auto held = error_context_lock();
          fatal_error("crash while holding the context");
        }).join();
      },
      crashed, "crash while holding the context");
  EXPECT_FALSE(fs::exists(dir_ / "error-report-pending.json"));
}

TEST_F(CrashHookTest, SwitchedOffCrashIsNotKept) {
  ASSERT_TRUE(file_write_atomic(dir_ / "settings.json", R"({"errorReports":false})").empty());
  EXPECT_EXIT(
      {
        start_like_the_program(dir_, "");
        fatal_error("bad state");
      },
      crashed, "bad state");
  EXPECT_FALSE(fs::exists(dir_ / "error-report-pending.json"));
  EXPECT_FALSE(fs::exists(dir_ / "error-reports.json"));
}

}  // namespace
}  // namespace tally
