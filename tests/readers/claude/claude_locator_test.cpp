#include "readers/claude/claude_locator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "run/exe_finder.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

class ClaudeLocator : public testing::Test {
 protected:
  void SetUp() override {
    env_->set("HOME", home());
    env_->set("PATH", (tmp_.path() / "bin").string() + ":/nowhere");
  }
  std::string home() const { return (tmp_.path() / "home").string(); }
  // An executable script at the path.
  static std::string put(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  static bool system_copy_exists() {
    for (const char* dir : kToolSystemDirs) {
      if (fs::exists(fs::path(dir) / "claude")) return true;
    }
    return false;
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
};

TEST_F(ClaudeLocator, PerUserPlacesThenNpmThenPath) {
  env_->set("NPM_CONFIG_PREFIX", (tmp_.path() / "npm-global").string());
  const std::string order[] = {
      put(home() + "/.local/bin/claude"),
      put(home() + "/.claude/local/claude"),
      put(tmp_.path() / "npm-global/bin/claude"),
      put(tmp_.path() / "bin/claude"),
  };
  for (const auto& expected : order) {
    EXPECT_EQ(claude_exe_find(), expected);
    fs::remove(expected);
  }
  if (!system_copy_exists()) {
    EXPECT_EQ(claude_exe_find(), std::nullopt);
  }
}

TEST_F(ClaudeLocator, PathFoldersNeedAnExecutableFile) {
  fs::create_directories(tmp_.path() / "bin/claude");  // a folder is no tool on the PATH
  fs::create_directories(tmp_.path() / "other");
  std::ofstream(tmp_.path() / "other/claude") << "not executable";
  const std::string hit = put(tmp_.path() / "third/claude");
  env_->set("PATH", (tmp_.path() / "bin").string() + ":relative:" +
                        (tmp_.path() / "other").string() + ":" + (tmp_.path() / "third").string());
  EXPECT_EQ(claude_exe_find(), hit);
}

TEST_F(ClaudeLocator, NoHomeNoPerUserPlaces) {
  env_->unset("HOME");
  EXPECT_TRUE(claude_exe_candidates().empty());
  env_->set("HOME", "relative/home");
  EXPECT_TRUE(claude_exe_candidates().empty());
  env_->set("NPM_CONFIG_PREFIX", "/opt/npm");
  EXPECT_EQ(claude_exe_candidates(), std::vector<std::string>{"/opt/npm/bin/claude"});
  env_->set("HOME", "/home/u");
  EXPECT_EQ(claude_exe_candidates(),
            (std::vector<std::string>{"/home/u/.local/bin/claude", "/home/u/.claude/local/claude",
                                      "/opt/npm/bin/claude"}));
}

// A program started from the desktop has no shell PATH: a tool installed through a node version
// manager is found in that manager's global bin folder, after PATH and before the system copy.
TEST_F(ClaudeLocator, NodeVersionManagersAfterPath) {
  env_->set("XDG_DATA_HOME", home() + "/.local/share");
  struct Case {
    const char* manager;
    std::string tool;  // where the manager keeps the tool
  };
  const std::string h = home();
  const Case cases[] = {
      // nvm: the newest node version whose bin folder holds the tool, by number (v9 < v20)
      {"nvm", h + "/.nvm/versions/node/v20.11.1/bin/claude"},
      {"fnm", h + "/.local/share/fnm/node-versions/v22.1.0/installation/bin/claude"},
      {"volta", h + "/.volta/bin/claude"},
      {"pnpm", h + "/.local/share/pnpm/claude"},
      {"bun", h + "/.bun/bin/claude"},
  };
  put(h + "/.nvm/versions/node/v9.0.0/bin/claude");
  put(h + "/.nvm/versions/node/v18.2.0/bin/claude");
  fs::create_directories(h + "/.nvm/versions/node/v21.0.0/bin");  // newest, without the tool
  fs::create_directories(h + "/.nvm/versions/node/default/bin");  // not a version: last
  for (const auto& c : cases) put(c.tool);
  for (const auto& c : cases) {
    EXPECT_EQ(claude_exe_find(), c.tool) << c.manager;
    if (std::string(c.manager) == "nvm") {
      fs::remove(h + "/.nvm/versions/node/v18.2.0/bin/claude");
      fs::remove(h + "/.nvm/versions/node/v9.0.0/bin/claude");
    }
    fs::remove(c.tool);
  }
  // A tool on PATH wins over every manager's copy.
  put(h + "/.volta/bin/claude");
  const std::string on_path = put(tmp_.path() / "bin/claude");
  EXPECT_EQ(claude_exe_find(), on_path);
}

TEST_F(ClaudeLocator, ManagerFoldersFollowTheirVariables) {
  const std::string root = tmp_.path().string();
  env_->set("NVM_DIR", root + "/nvm");
  env_->set("FNM_DIR", root + "/fnm");
  env_->set("VOLTA_HOME", root + "/volta");
  env_->set("PNPM_HOME", "relative/pnpm");  // not absolute: the default place is used
  env_->set("BUN_INSTALL", root + "/bun");
  for (const char* dir :
       {"/nvm/versions/node/v18.0.0/bin", "/nvm/versions/node/v18.10.0/bin",
        "/fnm/node-versions/v20.0.0/installation/bin", "/volta/bin", "/bun/bin"}) {
    fs::create_directories(root + dir);
  }
  fs::create_directories(home() + "/.local/share/pnpm");
  EXPECT_EQ(node_manager_bin_dirs(home()),
            (std::vector<std::string>{
                root + "/nvm/versions/node/v18.10.0/bin", root + "/nvm/versions/node/v18.0.0/bin",
                root + "/fnm/node-versions/v20.0.0/installation/bin", root + "/volta/bin",
                home() + "/.local/share/pnpm", root + "/bun/bin"}));
  // Without an absolute home only the absolute variables count.
  EXPECT_EQ(node_manager_bin_dirs(std::nullopt).size(), 5u);
  EXPECT_EQ(node_manager_bin_dirs(std::string("relative")).size(), 5u);
}

}  // namespace
}  // namespace tally
