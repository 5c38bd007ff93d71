/*
 * Tests the shell's link and launcher commands through the command call helper. Link keys map
 * either to fixed addresses or to the installed sources' help links, and open_link records only
 * known keys in the shell's opened list. The app and sign-in commands start programs found on the
 * PATH. Those programs are small shell scripts written by the test that record their arguments to
 * a file, and the tests poll for that file until it appears.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "core/dispatcher.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "shell/commands_test_support.h"
#include "shell/shell_commands.h"
#include "support/eventually.h"
#include "support/installed_sources.h"

namespace tally {
namespace {

using test::call;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits for a file that a started program writes.
std::optional<std::string> file_wait(const fs::path& path) {
  std::optional<std::string> text;
  // The lambda reassigns text on every try, so the value returned is the last read, taken once the
  // file exists.
  test::eventually([&] { return (text = file_read(path)).has_value(); });
  return text;
}

class LinksCommands : public test::BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    sources_.install();  // the sources' help links
  }
  test::SavedSources sources_;

  std::vector<std::string> opened() {
    // Copies the URL list under the shell's mutex, so callers compare a snapshot instead of
    // reading the shared vector while the shell may add to it.
    std::lock_guard lock(shell_->mutex);
    return shell_->opened_urls;
  }
  // A tool that writes its arguments, one a line, to <home>/<name>.args.
  fs::path recording_tool_put(const std::string& name) {
    const auto out = home_.path() / (name + ".args");
    // Writing to a .tmp file and renaming it means file_wait never sees a half-written file.
    // printf with no arguments still prints its format once, so a run without arguments records a
    // single newline.
    return tool_put(name, "printf '%s\\n' \"$@\" > '" + out.string() + ".tmp' && /bin/mv '" +
                              out.string() + ".tmp' '" + out.string() + "'\n");
  }
};

TEST(LinkTargets, FixedKeysFirstThenSourceLinksExactly) {
  test::SavedSources sources;
  sources.install();  // the sources' help links
  // The size check guards the links[1] index used below.
  ASSERT_EQ(source_entry(kClaude).links.size(), 2u);
  EXPECT_EQ(link_target_find("claude-install"), std::string(source_entry(kClaude).links[1].url));
  EXPECT_EQ(link_target_find("github-device"), "https://github.com/login/device");
  EXPECT_EQ(link_target_find("website"), "https://tallymere.app/");
  EXPECT_EQ(link_target_find("support"), "mailto:support@tallymere.app");
  // A known key may map to an empty address; open_link turns this one into its own error rather
  // than "unknown link".
  EXPECT_EQ(link_target_find("notifications"), "");
  // Lookups are exact: a different case, a trailing space, the empty key or a raw address are all
  // refused.
  for (const char* key : {"Website", "claude-install ", "", "https://evil.example/"}) {
    EXPECT_EQ(link_target_find(key), std::nullopt) << key;
  }
  // Every help-link key the pages use opens a web address of its own: a key missing from
  // the table, misspelt there, or shadowed by another key's address shows here.
  const char* const help_keys[] = {
      "manus-keys",
      "antigravity-download",
      "codex-app",
      "codex-install",
      "claude-desktop",
      "claude-install",
      "grok-install",
      "openrouter-keys",
      "deepseek-keys",
      "kimi-keys",
      "kimi-keys-cn",
      "minimax-keys",
      "minimax-keys-cn",
      "openai-admin-keys",
      "anthropic-admin-keys",
      "gh-install",
      "copilot-usage",
      "github-device",
      "github-authorizations",
      "kiro-install",
      "jetbrains-ai",
  };
  // Inserting each address into a set catches two keys that open the same place.
  std::set<std::string> targets;
  for (const char* key : help_keys) {
    auto target = link_target_find(key);
    ASSERT_TRUE(target) << key;
    EXPECT_TRUE(target->starts_with("https://")) << key << ": " << *target;
    EXPECT_TRUE(targets.insert(*target).second)
        << key << " opens another key's address " << *target;
  }
}

TEST_F(LinksCommands, OpenLinkOpensOnlyKnownKeys) {
  EXPECT_EQ(call("open_link", json{{"what", "claude-install"}}).text, "null");
  EXPECT_EQ(call("open_link", json{{"what", "ntfy-android"}}).text, "null");
  // Only the two accepted calls reach the list, in call order; the refused calls below leave it at
  // two entries.
  EXPECT_EQ(opened(), (std::vector<std::string>{
                          std::string(source_entry(kClaude).links[1].url),
                          "https://play.google.com/store/apps/details?id=io.heckel.ntfy"}));
  for (const char* what : {"Website", "https://example.com/", "file:///etc/passwd"}) {
    auto answer = call("open_link", json{{"what", what}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "unknown link");
  }
  auto settings = call("open_link", json{{"what", "notifications"}});
  EXPECT_FALSE(settings.ok);
  EXPECT_EQ(settings.text, "there is no notification settings page to open on this desktop");
  EXPECT_EQ(opened().size(), 2u);
}

TEST_F(LinksCommands, ProviderOpenAppStartsAntigravityFromThePath) {
  // An unknown id is told apart from a known source whose program is missing. The short id "a"
  // names the same source as "antigravity", as the loop below shows.
  const struct {
    const char* id;
    const char* text;
  } refused[] = {{"codex", "app not found"}, {"a", "app not found"}, {"zz", "unknown source"}};
  for (const auto& c : refused) {  // nothing installed yet
    auto answer = call("provider_open_app", json{{"id", c.id}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.text) << c.id;
  }
  recording_tool_put("antigravity");
  for (const char* id : {"a", "antigravity"}) {
    // Removing the record first makes each wait see only the run started by that id.
    fs::remove(home_.path() / "antigravity.args");
    EXPECT_EQ(call("provider_open_app", json{{"id", id}}).text, "null") << id;
    EXPECT_EQ(file_wait(home_.path() / "antigravity.args"), "\n") << id;  // no arguments
  }
  // The program installed for one source does not satisfy another.
  EXPECT_EQ(call("provider_open_app", json{{"id", "codex"}}).text, "app not found");
}

TEST_F(LinksCommands, ClaudeLoginMarksSignedOutBeforeLookingForTheTool) {
  // The signin value must go from 2 to 1 even though the call then fails because the tool is
  // missing.
  claude_state().signin = 2;
  auto answer = call("claude_login");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Claude Code is not installed");
  EXPECT_EQ(claude_state().signin, 1);
}

TEST_F(LinksCommands, ClaudeLoginOpensTheSignInInATerminal) {
  fs::create_directories(home_.path() / ".local/bin");
  const auto claude = home_.path() / ".local/bin/claude";
  // An empty result means the write succeeded; mode 0755 makes the script runnable.
  ASSERT_EQ(file_write_atomic(claude, "#!/bin/sh\n", 0755), "");

  // The tool is found now, so the failure moves on to the terminal lookup.
  auto missing = call("claude_login");  // no terminal on the PATH
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "no terminal found");

  recording_tool_put("xterm");
  claude_state().signin = 2;
  EXPECT_EQ(call("claude_login").text, "null");
  EXPECT_EQ(claude_state().signin, 1);
  // The terminal gets -e, the tool's full path and its sign-in arguments, each recorded on its own
  // line.
  EXPECT_EQ(file_wait(home_.path() / "xterm.args"),
            "-e\n" + claude.string() + "\nauth\nlogin\n--claudeai\n");
}

}  // namespace
}  // namespace tally
