/*
 * Tests wake_cli_run, which runs a tool in a private work folder with a cleaned environment and a
 * deadline. It returns a WakeRunOutput of kind, exit code and bounded output. Also covered are
 * wake_work_dir's choice of that folder, the poll.log line written for a failed run,
 * wake_result_make's mapping to an outcome, and the kill-all and resume switch used when quitting.
 * Runs use the fake claude tool, scripted through its state folder, or a shell script of the
 * test's own.
 */
#include "start/wake_run.h"

#include <sys/stat.h>

#include <future>

#include "start/start_fixture.h"
#include "start/wake_targets.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::fixture;

class WakeRun : public test::StartTest {
 protected:
  // Runs the fake claude with no extra environment variable, using the start arguments and a 20 s
  // deadline unless a test gives others.
  WakeRunOutput claude_run(std::vector<std::string> args = claude_start_args(),
                           std::chrono::milliseconds deadline = 20s) {
    return wake_cli_run({fixture("claude"), std::move(args), std::nullopt, deadline});
  }
  // A tool of the test's own that prints what the script says.
  std::string script(const std::string& body) {
    const fs::path path = home() / "tool";
    put(path, "#!/bin/sh\n" + body + "\n");
    // Owner read, write and execute, so the script can be run.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
};

TEST_F(WakeRun, RunsInAPrivateFolderWithTheCleanEnvironmentAndExactArguments) {
  env_->set("CODEX_HOME", (home() / "codex-home").string());
  env_->set("API_TOKEN", "secret");  // nothing of this program's own goes to the tool
  env_->set("LC_ALL", "C.UTF-8");
  const WakeRunOutput out =
      wake_cli_run({fixture("claude"), claude_start_args(),
                    std::make_pair("CLAUDE_CONFIG_DIR", claude_dir().string()), 20s});
  ASSERT_EQ(out.kind, WakeRunOutput::Kind::finished);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.stdout_text, "OK\n");
  const auto recorded = runs(claude_dir());
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].args,
            (std::vector<std::string>{"-p", "OK", "--tools", "", "--strict-mcp-config",
                                      "--disable-slash-commands", "--no-session-persistence",
                                      "--model", "haiku"}));
  // Only HOME, USER, TMPDIR, PATH, LC_ALL and CODEX_HOME pass from the environment, plus the one
  // variable the call adds; API_TOKEN is dropped.
  std::map<std::string, std::string> expected_env = {
      {"HOME", home().string()},
      {"USER", "tester"},
      {"TMPDIR", (home() / "tmp").string()},
      {"PATH", env_->get("PATH").value()},
      {"LC_ALL", "C.UTF-8"},
      {"CODEX_HOME", (home() / "codex-home").string()},
      {"CLAUDE_CONFIG_DIR", claude_dir().string()},
  };
  auto seen = recorded[0].env;
  // The shell the fake tool runs in adds these itself, so they are left out of the comparison.
  for (const char* shell_own : {"PWD", "SHLVL", "_", "OLDPWD"}) seen.erase(shell_own);
  EXPECT_EQ(seen, expected_env);

  // With XDG_RUNTIME_DIR unset, the work folder lies under the cache folder and is made
  // owner-only.
  const fs::path work = home() / ".cache" / "tallymere-autostart";
  EXPECT_EQ(recorded[0].cwd, work.string());
  struct stat st {};
  ASSERT_EQ(::lstat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(poll_log(), "");  // a run that went well is not logged
}

TEST_F(WakeRun, WorkFolderIsNeverAPlantedLinkOrAnOpenFolder) {
  const fs::path runtime = home() / "run";
  fs::create_directories(runtime);
  env_->set("XDG_RUNTIME_DIR", runtime.string());
  // A runtime folder others may write in is left as it is; the cache folder serves.
  fs::permissions(runtime, fs::perms::all);
  EXPECT_EQ(wake_work_dir(), home() / ".cache" / "tallymere-autostart");
  EXPECT_EQ(fs::status(runtime).permissions(), fs::perms::all);
  fs::permissions(runtime, fs::perms::owner_all);
  // Once the runtime folder is owner-only, it is preferred over the cache folder.
  EXPECT_EQ(wake_work_dir(), runtime / "tallymere-autostart");
  fs::remove(home() / ".cache" / "tallymere-autostart");

  // Someone made the folder a link to a place of their choosing: it is not used.
  fs::create_directories(home() / "elsewhere");
  fs::remove(runtime / "tallymere-autostart");
  fs::create_directory_symlink(home() / "elsewhere", runtime / "tallymere-autostart");
  fs::create_directories(home() / ".cache");
  fs::create_directory_symlink(home() / "elsewhere", home() / ".cache" / "tallymere-autostart");
  // With both candidates made links, a new folder is made under TMPDIR with the name prefix. lstat
  // shows it is a real, owner-only directory.
  const fs::path fallback = wake_work_dir();
  EXPECT_EQ(fallback.parent_path(), home() / "tmp");
  EXPECT_EQ(fallback.filename().string().rfind("tallymere-autostart-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(wake_work_dir(), fallback);  // made once, then kept

  // A folder of ours that others may enter is closed before use.
  fs::remove(home() / ".cache" / "tallymere-autostart");
  env_->unset("XDG_RUNTIME_DIR");
  fs::create_directories(home() / ".cache" / "tallymere-autostart");
  fs::permissions(home() / ".cache" / "tallymere-autostart", fs::perms::all);
  // An existing real folder with open permissions is still used, after its mode is set to 0700.
  EXPECT_EQ(wake_work_dir(), home() / ".cache" / "tallymere-autostart");
  ASSERT_EQ(::lstat((home() / ".cache" / "tallymere-autostart").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(WakeRun, OutputIsKeptWithinBoundsAndAFailureIsLoggedFromItsTail) {
  put(claude_dir() / "start", "flood 3");
  const WakeRunOutput out = claude_run();
  ASSERT_EQ(out.kind, WakeRunOutput::Kind::finished);
  EXPECT_EQ(out.code, 3);
  // Stdout is kept to its first 4194304 bytes (4 MiB), while the log line takes the end of the
  // output.
  EXPECT_EQ(out.stdout_text.size(), 4194304u);
  EXPECT_EQ(out.stdout_text.find_first_not_of('x'), std::string::npos);
  // Stderr was empty, so the line carries the end of stdout (past the kept 4 MiB).
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("run failed tool=claude code=3 stdout=\"", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("the end of the output\" kind=request")) << lines[0];
}

TEST_F(WakeRun, FailureLineNamesStderrAndTheKindOfRun) {
  const std::string tool = script(
      "printf 'partial\\n'; printf 'Error: \\033[31mrate limited\\033[0m for %s\\n' \"$HOME\" >&2;"
      " exit 2");
  claude_run();  // exit 0: no line
  // The arguments decide the kind: debug models is a list run, while exec is a request like the
  // claude start.
  wake_cli_run({tool, {"debug", "models"}, std::nullopt, 20s});
  wake_cli_run({tool, {"exec", "OK"}, std::nullopt, 20s});
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  // The text is scrubbed: no terminal escapes and no home folder.
  EXPECT_EQ(lines[0].find(home().string()), std::string::npos);
  EXPECT_EQ(lines[0].find('\033'), std::string::npos);
  EXPECT_EQ(lines[0].rfind("run failed tool=tool code=2 stderr=\"Error: rate limited for ", 0), 0u)
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("\" kind=list")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("\" kind=request")) << lines[1];
}

TEST_F(WakeRun, CutsThroughACharacterShowAsReplacement) {
  // 4194303 letters followed by a three-byte character put the 4 MiB cut after the character's
  // first byte. On stderr, the character and 16383 more bytes make 16386 bytes, so keeping the
  // last 16384 starts two bytes into it.
  const std::string tool = script(
      "head -c 4194303 /dev/zero | tr '\\0' a; printf '\\342\\202\\254b';"
      "printf '\\342\\202\\254' >&2; head -c 16383 /dev/zero | tr '\\0' e >&2");
  const WakeRunOutput out = wake_cli_run({tool, {}, std::nullopt, 20s});
  ASSERT_EQ(out.kind, WakeRunOutput::Kind::finished);
  // The lone first byte that was kept shows as the three-byte replacement character, so stdout
  // ends 2 bytes past 4 MiB.
  EXPECT_EQ(out.stdout_text.substr(4194303), "\xEF\xBF\xBD");
  // The last 16 KiB of stderr start inside the euro sign.
  EXPECT_EQ(out.stderr_text.substr(0, 3), "\xEF\xBF\xBD");
  // The two stray bytes become one replacement character, giving 3 + 16383 bytes.
  EXPECT_EQ(out.stderr_text.size(), 3u + 16383u);
}

TEST_F(WakeRun, DeadlineKillsTheToolWithItsChildren) {
  put(claude_dir() / "start", "hang");
  const std::string grandchild = (claude_dir() / "grandchild.pid").string();
  const WakeRunOutput out = testing_support::run_until_hung(
      grandchild,
      [&](std::chrono::milliseconds limit) { return claude_run(claude_start_args(), limit); });
  EXPECT_EQ(out.kind, WakeRunOutput::Kind::timed_out);
  auto pid = testing_support::file_wait(grandchild);
  ASSERT_TRUE(pid);
  // The grandchild the fake tool left has ended, so the kill reached the tool's children too.
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*pid)));
  // A timed-out run maps to the timeout outcome with no code, model or reason.
  EXPECT_EQ(wake_result_make(WakeTarget::claudeCode, out),
            (TargetResult{WakeTarget::claudeCode, WakeOutcome::timeout}));
}

TEST_F(WakeRun, QuittingKillsRunsUnderWayAndStartsNoMore) {
  put(claude_dir() / "start", "hang");
  auto running = std::async(std::launch::async, [&] { return claude_run(); });
  auto pid = testing_support::file_wait((claude_dir() / "grandchild.pid").string());
  ASSERT_TRUE(pid);
  // Kills the running tool with its children; runs then fail to start until wake_runs_resume.
  wake_runs_kill_all();
  EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*pid)));
  fs::remove(claude_dir() / "start");
  // With the hang removed, the run still fails to start because the kill-all is in effect.
  EXPECT_EQ(claude_run().kind, WakeRunOutput::Kind::failed_to_start);
  wake_runs_resume();
  EXPECT_EQ(claude_run().code, 0);
}

TEST_F(WakeRun, AProgramThatCannotStartGivesNoStartWithoutALine) {
  const WakeRunOutput out = wake_cli_run({(home() / "missing").string(), {}, std::nullopt, 5s});
  EXPECT_EQ(out.kind, WakeRunOutput::Kind::failed_to_start);
  // A program that cannot be started maps to noStart and writes no poll.log line.
  EXPECT_EQ(wake_result_make(WakeTarget::codex, out).outcome, WakeOutcome::noStart);
  EXPECT_EQ(poll_log(), "");
}

}  // namespace
}  // namespace tally
