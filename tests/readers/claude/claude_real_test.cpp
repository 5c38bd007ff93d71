// The real Claude Code tool, as scripts/install-peers installs it, found and asked about its
// sign-in in an empty home: the signed-out answers. Needs no network. Runs only with
// TALLYMERE_REAL_PEERS=1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "readers/claude/claude_locator.h"
#include "readers/claude/claude_probes.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ClaudeRealTool, SignedOutInAnEmptyHome) {
  if (env_text("TALLYMERE_REAL_PEERS") != "1") {
    GTEST_SKIP() << "the real Claude Code tool is tried only with TALLYMERE_REAL_PEERS=1";
  }
  std::string cache = env_text("TALLYMERE_PEER_CACHE").value_or("");
  if (cache.empty()) cache = env_text("HOME").value_or("") + "/.cache/tallymere-peers";
  const fs::path bin = fs::path(cache) / "node_modules/.bin";
  ASSERT_TRUE(fs::exists(bin / "claude")) << "no tool in " << bin << "; run scripts/install-peers";

  test::TempDir home;
  auto view = std::make_shared<MapEnv>();
  view->set("HOME", home.path().string());
  view->set("PATH", bin.string() + ":/usr/bin:/bin");
  ScopedEnv scoped(view);

  EXPECT_EQ(claude_exe_find(), (bin / "claude").string());

  // A large binary's first start is slow, hence the long budget.
  auto status = claude_auth_status_probe(claude_default_pair(), 20s);
  ASSERT_TRUE(status) << "no sign-in status from the tool";
  EXPECT_EQ(status->status, 2);
  EXPECT_FALSE(status->email);
  EXPECT_FALSE(status->plan);

  auto usage = claude_usage_probe(claude_default_pair(), 30s);
  EXPECT_FALSE(usage.value);
  EXPECT_EQ(usage.error, "not signed in");
}

}  // namespace
}  // namespace tally
