#include "run/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "process_test_support.h"
#include "util/env.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using testing_support::fixture;
using testing_support::TempDir;
using testing_support::tool_env;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ChildDeadline, AddsTheTimeOutAndSaturates) {
  const auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
  struct Case {
    std::chrono::milliseconds timeout;
    platform::Deadline expected;
  };
  const Case cases[] = {
      {1500ms, now + 1500ms},
      {0ms, now},
      {-5ms, now},  // a negative time-out is none at all
      // Fits in milliseconds, overflows the clock's nanoseconds: never.
      {std::chrono::milliseconds(INT64_MAX / 1000), platform::Deadline::max()},
      {std::chrono::milliseconds(INT64_MAX), platform::Deadline::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(child_deadline_new(c.timeout, now), c.expected) << c.timeout.count();
  }
}

class CliRunTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  ScopedEnv env_{tool_env({{"TMPDIR", tmp_.path()}, {"HOME", "/home/someone"}})};
};

TEST_F(CliRunTest, CapsEachStreamBeforeDecodingAndKeepsTheExitCode) {
  // 300000 bytes on stdout with a three-byte character across the cap, 270000 on stderr.
  CliResult r = cli_run(fixture("cap-flood"), {"3"}, {}, "flood", 20s);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output->stdout_text, std::string(262143, 'a') + kReplacement);
  EXPECT_EQ(r.output->stderr_text, std::string(kCliOutputCap, 'e'));
  // The tool ran to its end although nobody kept what it printed past the cap.
  EXPECT_EQ(r.output->code, 3);
}

TEST_F(CliRunTest, ReadsBothStreamsAtOnce) {
  // 1 MB on stderr first: reading stdout alone would leave the tool stuck on a full pipe.
  CliResult r = cli_run(fixture("stderr-first"), {}, {}, "tool", 20s);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output->stdout_text, "done\n");
  EXPECT_EQ(r.output->stderr_text, std::string(kCliOutputCap, 'x'));
  EXPECT_EQ(r.output->code, 0);

  CommandOutput out = command_output_run(fixture("stderr-first"), {}, 20s);
  ASSERT_TRUE(out.ok()) << out.error;
  EXPECT_EQ(*out.text, "done\n");
}

TEST_F(CliRunTest, SignalDeathHasNoExitCode) {
  CliResult r = cli_run(fixture("self-kill"), {}, {}, "tool", 20s);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output->stdout_text, "before\n");
  EXPECT_FALSE(r.output->code.has_value());
}

TEST_F(CliRunTest, RunsInTheTempFolderWithTheInheritedEnvironmentPlusPairs) {
  CliResult r =
      cli_run(fixture("env-dump"), {}, {{"NO_COLOR", "1"}, {"HOME", "/elsewhere"}}, "tool", 20s);
  ASSERT_TRUE(r.ok()) << r.error;
  auto lines = testing_support::split(r.output->stdout_text, '\n');
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], std::filesystem::canonical(tmp_.path()).string());
  auto vars = testing_support::split(r.output->stdout_text.substr(lines[0].size() + 1), '\0');
  std::erase_if(vars, [](const std::string& v) { return v.rfind("PWD=", 0) == 0; });
  std::sort(vars.begin(), vars.end());
  EXPECT_EQ(vars, (std::vector<std::string>{"HOME=/elsewhere", "NO_COLOR=1", "PATH=/usr/bin:/bin",
                                            "TMPDIR=" + tmp_.path()}));
}

TEST_F(CliRunTest, StartFailuresNameTheTool) {
  struct Case {
    std::string program;
    std::optional<std::string> tmpdir;
  };
  const Case cases[] = {
      {"/nonexistent/gh", std::nullopt},
      {"no-such-tool-anywhere", std::nullopt},
      {fixture("print-and-fail"), std::string("/nonexistent/tmp")},  // no working folder
  };
  for (const auto& c : cases) {
    auto view = tool_env();
    if (c.tmpdir) view->set("TMPDIR", *c.tmpdir);
    ScopedEnv scoped(view);
    CliResult r = cli_run(c.program, {}, {}, "copilot: gh", 5s);
    EXPECT_FALSE(r.ok()) << c.program;
    EXPECT_EQ(r.error, "copilot: gh: could not start") << c.program;
  }
}

TEST_F(CliRunTest, TimeOutKillsTheToolAndItsGrandchild) {
  // One tool hangs; the other exits but leaves a grandchild holding its stdout open. Either
  // way the run ends at the deadline and the grandchild goes with the tool.
  for (const char* tool : {"hang-with-grandchild", "exit-leaving-grandchild"}) {
    const std::string pid_file = tmp_.file(std::string(tool) + ".pid");
    CliResult r = testing_support::run_until_hung(pid_file, [&](std::chrono::milliseconds limit) {
      return cli_run(fixture(tool), {pid_file}, {}, "kiro", limit);
    });
    EXPECT_EQ(r.error, "kiro timed out") << tool;
    auto pid_text = testing_support::file_wait(pid_file);
    ASSERT_TRUE(pid_text.has_value()) << tool;
    EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*pid_text))) << tool;
  }
}

TEST(CommandOutputRun, AnswersStdoutWhateverTheExitCode) {
  TempDir tmp;
  ScopedEnv env(tool_env({{"PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin"}}));
  // Found on the PATH by name; exits 1 after printing, which is no failure here.
  CommandOutput r = command_output_run("print-and-fail", {}, 20s);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(*r.text, "partial answer\n");
}

TEST(CommandOutputRun, ErrorsCarryTheSystemText) {
  TempDir tmp;
  const std::string plain = tmp.file("not-executable");
  std::ofstream(plain) << "#!/bin/sh\necho hi\n";
  ::chmod(plain.c_str(), 0644);
  ScopedEnv env(tool_env({{"PATH", tmp.path() + ":/usr/bin:/bin"}}));
  struct Case {
    std::string program;
    std::string error;
  };
  const Case cases[] = {
      {"no-such-tool-anywhere", "no-such-tool-anywhere: No such file or directory"},
      {"/nonexistent/netstat", "/nonexistent/netstat: No such file or directory"},
      // On the PATH but not executable: skipped there, refused when named by its path.
      {"not-executable", "not-executable: No such file or directory"},
      {plain, plain + ": Permission denied"},
  };
  for (const auto& c : cases) {
    CommandOutput r = command_output_run(c.program, {}, 5s);
    EXPECT_FALSE(r.ok()) << c.program;
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(CommandOutputRun, TimesOut) {
  TempDir tmp;
  ScopedEnv env(tool_env());
  const std::string program = fixture("hang-with-grandchild");
  CommandOutput r =
      testing_support::run_until_hung(tmp.file("pid"), [&](std::chrono::milliseconds limit) {
        return command_output_run(program, {tmp.file("pid")}, limit);
      });
  EXPECT_EQ(r.error, program + " timed out");
  auto pid_text = testing_support::file_wait(tmp.file("pid"));
  ASSERT_TRUE(pid_text.has_value());
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*pid_text)));
}

}  // namespace
}  // namespace tally
