/*
 * Checks how the Codex executable is found. Each test gets a temporary HOME in a map environment
 * that lasts for the test and an emptied path cache, then places runnable copies of the fake tool
 * where the lookup should see them. The tests show that the home and npm places come before the
 * PATH, that a found path stays cached while its file exists, and that codex_installed answers
 * without changing what codex_exe_find returns next.
 */
#include "readers/codex/codex_locator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "readers/codex/codex_probe.h"
#include "run/process_test_support.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

class CodexLocator : public testing::Test {
 protected:
  // Clearing the cache keeps a path found by an earlier test from answering in this one.
  void SetUp() override {
    env_->set("HOME", home().string());
    codex_path_cache_clear();
  }
  fs::path home() const { return tmp_.path() / "home"; }
  // An executable copy of the fake tool at `path`.
  static void tool_at(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file(testing_support::fixture("codex"), path, fs::copy_options::overwrite_existing);
    // owner_all gives the owner execute permission, so the copy can be run as the tool.
    fs::permissions(path, fs::perms::owner_all);
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
};

TEST_F(CodexLocator, PersonalPlacesComeBeforeThePath) {
  const fs::path npm = tmp_.path() / "npm";
  env_->set("NPM_CONFIG_PREFIX", npm.string());
  EXPECT_EQ(codex_exe_candidates(),
            (std::vector<std::string>{home() / ".local/bin/codex", npm / "bin/codex"}));
  // A relative HOME drops the home-based candidate, which leaves only the npm one.
  env_->set("HOME", "relative/home");
  EXPECT_EQ(codex_exe_candidates(), (std::vector<std::string>{npm / "bin/codex"}));
}

TEST_F(CodexLocator, CachedPathHoldsUntilItIsGone) {
  const fs::path a = tmp_.path() / "a/codex";
  const fs::path b = tmp_.path() / "b/codex";
  fs::create_directories(b.parent_path());
  env_->set("PATH", a.parent_path().string() + ":" + b.parent_path().string() + ":/usr/bin:/bin");
  tool_at(a);
  EXPECT_EQ(codex_exe_find(), a.string());

  // Found first on the PATH now, but the cached path is still there.
  tool_at(b);
  env_->set("PATH", b.parent_path().string() + ":" + a.parent_path().string() + ":/usr/bin:/bin");
  // b is now first on the PATH, but the cached a still exists, so a is returned.
  EXPECT_EQ(codex_exe_find(), a.string());

  fs::remove(a);
  EXPECT_TRUE(codex_installed());
  // a is gone, so the search runs again and finds b, the only copy left on the PATH.
  EXPECT_EQ(codex_exe_find(), b.string());

  // The personal place wins over the PATH.
  const fs::path local = home() / ".local/bin/codex";
  fs::remove(b);
  tool_at(local);
  tool_at(a);
  EXPECT_EQ(codex_exe_find(), local.string());

  fs::remove(local);
  fs::remove(a);
  EXPECT_FALSE(codex_installed());
  EXPECT_FALSE(codex_exe_find());
  EXPECT_EQ(codex_app_server_probe({"CODEX_HOME", std::nullopt}, false).error,
            "Codex is not installed");
}

TEST_F(CodexLocator, InstalledCheckLeavesTheCacheAlone) {
  const fs::path a = tmp_.path() / "a/codex";
  const fs::path b = tmp_.path() / "b/codex";
  env_->set("PATH", a.parent_path().string() + ":/usr/bin:/bin");
  tool_at(a);
  EXPECT_EQ(codex_exe_find(), a.string());
  fs::remove(a);
  env_->set("PATH", b.parent_path().string() + ":/usr/bin:/bin");
  tool_at(b);
  // The check must find b without storing it in the cache.
  EXPECT_TRUE(codex_installed());
  // Had the check cached b, this would find b now.
  tool_at(a);
  EXPECT_EQ(codex_exe_find(), a.string());
}

}  // namespace
}  // namespace tally
