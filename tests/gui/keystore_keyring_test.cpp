// The credential store against a real keyring: the private desktop session's
// gnome-keyring-daemon (unlocked, secrets only), checked with secret-tool, which finds items
// the way any other program on the desktop would.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "run/keystore.h"
#include "util/ending.h"

extern char** environ;

namespace tally {
namespace {

using namespace std::chrono_literals;

struct ToolRun {
  int code = -1;
  std::string out;
};

// Runs a tool of the desktop session with this process's environment.
ToolRun tool_run(std::vector<std::string> argv, const std::string& input = {}) {
  platform::SpawnOptions options;
  options.path = "/usr/bin/" + argv.front();
  options.argv = std::move(argv);
  for (char** at = environ; *at != nullptr; ++at) options.env.emplace_back(*at);
  options.in = platform::Stdio::pipe;
  platform::SpawnResult started = platform::spawn(options);
  if (started.error != 0) return {};
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  if (!input.empty() && started.child.write_all(input, deadline) != 0) return {};
  platform::Collected done = started.child.collect(deadline);
  if (done.outcome != platform::WaitOutcome::finished || !done.status.code) return {};
  return {*done.status.code, done.out};
}

ToolRun lookup(const CredentialTarget& target) {
  return tool_run({"secret-tool", "lookup", "service", std::string(target.service), "user",
                   std::string(target.user)});
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class KeyringTest : public testing::Test {
 protected:
  void SetUp() override { keystore_cache_reset(); }
  void TearDown() override { keystore_cache_reset(); }
};

TEST_F(KeyringTest, SavedKeyIsWhereOtherProgramsLookAndIsReadBackAfterARestart) {
  const CredentialTarget& openai = credential_target(kSlotOpenAi);
  ASSERT_EQ(keystore_set(openai, "sk-admin-first"), std::nullopt);
  ASSERT_EQ(keystore_set(openai, "sk-admin-second"), std::nullopt);

  const ToolRun found = lookup(openai);
  EXPECT_EQ(found.code, 0);
  EXPECT_EQ(found.out, "sk-admin-second");
  // One item, replaced by the second save, under the label "user.service".
  const ToolRun items = tool_run(
      {"secret-tool", "search", "--all", "service", "Tallymere OpenAI Admin", "user", "admin-key"});
  EXPECT_EQ(count_of(items.out, "label = "), 1u) << items.out;
  EXPECT_NE(items.out.find("label = admin-key.Tallymere OpenAI Admin\n"), std::string::npos);

  keystore_cache_reset();  // as after a restart
  EXPECT_EQ(keystore_state(kSlotOpenAi), 2);
  EXPECT_EQ(keystore_get(openai), "sk-admin-second");
  EXPECT_EQ(keystore_state(kSlotOpenAi), 1);

  // Removed by other means, the key is still answered from the cache until the next start.
  ASSERT_EQ(
      tool_run({"secret-tool", "clear", "service", "Tallymere OpenAI Admin", "user", "admin-key"})
          .code,
      0);
  EXPECT_EQ(keystore_get(openai), "sk-admin-second");
  keystore_cache_reset();
  EXPECT_EQ(keystore_get(openai), std::nullopt);
  EXPECT_EQ(keystore_state(kSlotOpenAi), 0);
}

TEST_F(KeyringTest, KeyStoredByAnotherProgramIsReadAndRemoved) {
  const CredentialTarget& openrouter = credential_target(kSlotOpenRouter);
  ASSERT_EQ(tool_run({"secret-tool", "store", "--label=added by hand", "service",
                      "Tallymere OpenRouter", "user", "api-key"},
                     "sk-or-by-hand")
                .code,
            0);
  EXPECT_EQ(keystore_get(openrouter), "sk-or-by-hand");

  // A save takes the place of the item written by hand, for us and for other programs.
  ASSERT_EQ(keystore_set(openrouter, "sk-or-saved"), std::nullopt);
  EXPECT_EQ(lookup(openrouter).out, "sk-or-saved");
  const ToolRun items = tool_run(
      {"secret-tool", "search", "--all", "service", "Tallymere OpenRouter", "user", "api-key"});
  EXPECT_EQ(count_of(items.out, "label = "), 1u) << items.out;
  keystore_cache_reset();
  EXPECT_EQ(keystore_get(openrouter), "sk-or-saved");

  EXPECT_EQ(keystore_delete(openrouter), std::nullopt);
  EXPECT_EQ(lookup(openrouter).code, 1);  // secret-tool's answer for "no such item"
  EXPECT_EQ(keystore_get(openrouter), std::nullopt);
  // Nothing left to remove still counts as removed.
  keystore_cache_reset();
  EXPECT_EQ(keystore_delete(openrouter), std::nullopt);
  EXPECT_EQ(keystore_state(kSlotOpenRouter), 0);
}

// A save and a removal are writes of the user's keys: made once the program's end has begun,
// they still reach the keyring, whole (only the look-ups are cut at the end).
TEST_F(KeyringTest, ASaveAndARemovalAsTheProgramEndsReachTheKeyring) {
  const CredentialTarget& kimi = credential_target(kSlotKimi);
  const CredentialTarget& minimax = credential_target(kSlotMiniMax);
  ASSERT_EQ(tool_run({"secret-tool", "store", "--label=added by hand", "service",
                      "Tallymere MiniMax", "user", "api-key"},
                     "mm-by-hand")
                .code,
            0);
  program_ending_begin();
  const auto saved = keystore_set(kimi, "kimi-at-the-end");
  const auto removed = keystore_delete(minimax);
  program_ending_reset();
  EXPECT_EQ(saved, std::nullopt);
  EXPECT_EQ(removed, std::nullopt);
  const ToolRun found = lookup(kimi);
  EXPECT_EQ(found.code, 0);
  EXPECT_EQ(found.out, "kimi-at-the-end");
  EXPECT_EQ(lookup(minimax).code, 1);
}

// Its own suite: it locks the session's keyring, which stays locked.
class KeyringLockedTest : public KeyringTest {};

TEST_F(KeyringLockedTest, LockedKeyringIsNeverPromptedForAndNotTakenForMissing) {
  const CredentialTarget& kimi = credential_target(kSlotKimi);
  ASSERT_EQ(keystore_set(kimi, "sk-kimi-1"), std::nullopt);
  keystore_cache_reset();
  ASSERT_EQ(
      tool_run({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                "['/org/freedesktop/secrets/aliases/default']"})
          .code,
      0);

  // Each call comes back without an unlock prompt (one would wait for an answer that never
  // comes); the slot is left to be asked again.
  struct Answers {
    std::optional<std::string> read, saved, removed;
    int state_after_read = -1;
  };
  auto answers = std::make_shared<std::promise<Answers>>();
  std::future<Answers> done = answers->get_future();
  std::thread([answers] {
    const CredentialTarget& target = credential_target(kSlotKimi);
    Answers a;
    a.read = keystore_get(target);
    a.state_after_read = keystore_state(kSlotKimi);
    a.saved = keystore_set(target, "sk-kimi-2");
    a.removed = keystore_delete(target);
    answers->set_value(a);
  }).detach();
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "a store call waits on a prompt";
  const Answers a = done.get();
  EXPECT_EQ(a.read, std::nullopt);
  EXPECT_EQ(a.state_after_read, 2);
  EXPECT_EQ(a.saved, "Kimi key store unavailable");
  EXPECT_EQ(a.removed, "Kimi key store unavailable");
  EXPECT_EQ(keystore_state(kSlotKimi), 2);
}

}  // namespace
}  // namespace tally
