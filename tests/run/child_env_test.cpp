/*
 * Checks how a child process's environment is built. child_env_sanitize replaces a command's
 * variables with a fixed list taken from the current environment view, in the list's own order,
 * drops values that are not valid UTF-8, and adds at most one extra named variable. Each test
 * installs an environment through ScopedEnv, then either compares command.env directly or spawns
 * the env-dump fixture and parses what it prints: a first line, then NUL-separated NAME=value
 * entries. Further tests check that values set with env_own_set stay out of children, and that
 * bare program names are looked up on the command's own PATH.
 */
#include "run/child_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "process_test_support.h"
#include "util/env.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ChildEnvSanitize, KeepsOnlyTheListedValidVariablesInOrder) {
  // A std::map keeps its keys sorted, so the input order is alphabetical; since the expected list
  // differs from that order, the output order can only come from the sanitizer's own list.
  const std::map<std::string, std::string> full = {
      {"HOME", "/home/u"},
      {"USER", "u"},
      {"PATH", "/usr/bin"},
      {"LANG", "de_DE.UTF-8"},
      {"LC_TIME", "C"},
      {"LC_ALL", "C.UTF-8"},
      {"XDG_RUNTIME_DIR", "/run/user/1000"},
      {"XDG_CONFIG_HOME", "/home/u/.config"},
      {"HTTPS_PROXY", "http://proxy:3128"},
      {"no_proxy", "localhost"},
      {"TMPDIR", "/tmp/\xff"},       // not valid UTF-8: left out
      {"LOGNAME", "b\xc3\xa4r"},     // valid UTF-8: kept
      {"OPENAI_API_KEY", "secret"},  // not listed
      {"CLAUDE_CONFIG_DIR", "/x"},
      {"CODEX_HOME", "/accounts/7"},
  };
  // Unlisted names and TMPDIR (its value has an invalid byte) are missing here; LOGNAME comes
  // right after USER, and LC_ALL before LC_TIME.
  const Pairs common = {
      {"HOME", "/home/u"},
      {"USER", "u"},
      {"LOGNAME", "b\xc3\xa4r"},
      {"PATH", "/usr/bin"},
      {"LANG", "de_DE.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
      {"LC_TIME", "C"},
      {"XDG_CONFIG_HOME", "/home/u/.config"},
      {"XDG_RUNTIME_DIR", "/run/user/1000"},
      {"HTTPS_PROXY", "http://proxy:3128"},
      {"no_proxy", "localhost"},
  };
  // Appends to the common list, because the extra variable is expected after all listed ones.
  auto with = [&](std::initializer_list<std::pair<std::string, std::string>> more) {
    Pairs p = common;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<std::string> extra;
    Pairs expected;
  };
  // In turn: no extra; an extra that is set, appended at the end; an extra that is unset, adding
  // nothing; an extra already on the list, not doubled; an extra whose value is a cut-off UTF-8
  // sequence, dropped, leaving only USER; and an empty environment, giving nothing.
  const Case cases[] = {
      {full, std::nullopt, common},
      {full, "CODEX_HOME", with({{"CODEX_HOME", "/accounts/7"}})},
      {full, "NOT_SET", common},
      {full, "HOME", common},  // already there: not doubled
      {{{"CODEX_HOME", "\xc3("}, {"USER", "u"}}, "CODEX_HOME", {{"USER", "u"}}},
      {{}, "CODEX_HOME", {}},
  };
  for (const auto& c : cases) {
    ScopedEnv scoped(std::make_shared<MapEnv>(c.vars));
    ChildCommand command = child_command_new("tool", {"a"});
    // A leftover entry shows that the sanitizer replaces the list entirely rather than merging
    // into it.
    command.env = {{"LEFT_OVER", "1"}};
    child_env_sanitize(command, c.extra);
    EXPECT_EQ(command.env, c.expected) << c.extra.value_or("(none)");
  }
}

TEST(ChildEnvSanitize, TheChildSeesOnlyTheCleanedEnvironment) {
  // SECRET_TOKEN is not on the list, so it must not reach the child; the PATH in the expected
  // output comes from tool_env.
  ScopedEnv scoped(testing_support::tool_env(
      {{"HOME", "/home/u"}, {"SECRET_TOKEN", "t"}, {"CODEX_HOME", "/accounts/1"}}));
  ChildCommand command = child_command_new(testing_support::fixture("env-dump"), {});
  child_env_sanitize(command, "CODEX_HOME");
  // A variable set after sanitizing is added on top of the cleaned list and reaches the child.
  command.env_set("CLAUDE_CONFIG_DIR", "/accounts/2");
  platform::SpawnResult started = child_command_spawn(command);
  ASSERT_EQ(started.error, 0);
  platform::Collected got = started.child.collect(std::chrono::steady_clock::now() + 10s);
  ASSERT_EQ(got.outcome, platform::WaitOutcome::finished);
  // Skips the fixture's first line, then splits the rest on NUL into NAME=value entries.
  auto vars = testing_support::split(got.out.substr(got.out.find('\n') + 1), '\0');
  // The shell adds PWD and hands the variables on in an order of its own.
  std::erase_if(vars, [](const std::string& v) { return v.rfind("PWD=", 0) == 0; });
  std::sort(vars.begin(), vars.end());
  EXPECT_EQ(vars,
            (std::vector<std::string>{"CLAUDE_CONFIG_DIR=/accounts/2", "CODEX_HOME=/accounts/1",
                                      "HOME=/home/u", "PATH=/usr/bin:/bin"}));
}

// What the program sets in its own environment for itself stays out of the programs it starts:
// they get the value the variable had when the program started, or none.
TEST(ChildCommandNew, TheChildGetsTheValueTheProgramStartedWithNotItsOwn) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
  };
  const Case cases[] = {
      {"TALLYMERE_TEST_OWN_UNSET", std::nullopt},
      {"TALLYMERE_TEST_OWN_SET", "wayland,x11"},
  };
  for (const auto& c : cases) {
    // Only the second case puts a value into the real process environment before env_own_set runs;
    // that value is the one the program started with.
    if (c.before) ::setenv(c.name, c.before->c_str(), 1);
    env_own_set(c.name, "x11");
    env_own_set(c.name, "x11 again");  // a second set keeps the first value before it
    // getenv sees the program's own latest value, while env()->get still answers the value from
    // before any env_own_set.
    EXPECT_STREQ(std::getenv(c.name), "x11 again") << c.name;
    EXPECT_EQ(env()->get(c.name), c.before) << c.name;

    ChildCommand command = child_command_new(testing_support::fixture("env-dump"), {});
    platform::SpawnResult started = child_command_spawn(command);
    ASSERT_EQ(started.error, 0);
    platform::Collected got = started.child.collect(std::chrono::steady_clock::now() + 10s);
    ASSERT_EQ(got.outcome, platform::WaitOutcome::finished);
    std::vector<std::string> seen;
    for (const auto& v : testing_support::split(got.out.substr(got.out.find('\n') + 1), '\0')) {
      // Keeps only entries that begin with exactly "NAME=", so other variables whose names merely
      // start the same way are not counted.
      if (v.rfind(std::string(c.name) + "=", 0) == 0) seen.push_back(v);
    }
    // The child must see the earlier value exactly once, or no entry at all when the variable was
    // unset.
    EXPECT_EQ(seen, c.before ? std::vector<std::string>{std::string(c.name) + "=" + *c.before}
                             : std::vector<std::string>{})
        << c.name;
  }
}

TEST(ChildCommandSpawn, LooksBareNamesUpOnTheCommandsOwnPath) {
  ScopedEnv scoped(testing_support::tool_env());
  // The program's own PATH lacks the fixtures; the command's PATH has them.
  ChildCommand command = child_command_new("print-and-fail", {});
  // The program's own PATH lacks the fixture folder, so the bare name cannot be found yet and the
  // spawn fails with ENOENT.
  EXPECT_EQ(child_command_spawn(command).error, ENOENT);
  command.env_set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
  platform::SpawnResult started = child_command_spawn(command);
  ASSERT_EQ(started.error, 0);
  EXPECT_EQ(started.child.collect(std::chrono::steady_clock::now() + 10s).out, "partial answer\n");
}

}  // namespace
}  // namespace tally
