#include "readers/claude/claude_locator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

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
    for (const char* dir : kClaudeSystemDirs) {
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

TEST_F(ClaudeLocator, NpmPrefixFromTheEnvironmentOrNpmrc) {
  struct Case {
    std::map<std::string, std::string> vars;
    const char* npmrc;  // nullptr: no file
    std::optional<std::string> expected;
  };
  const std::string h = home();
  const Case cases[] = {
      {{}, nullptr, std::nullopt},
      {{{"NPM_CONFIG_PREFIX", "/opt/npm"}}, nullptr, "/opt/npm"},
      {{{"npm_config_prefix", "/opt/lower/"}}, nullptr, "/opt/lower"},
      {{{"NPM_CONFIG_PREFIX", "/opt/upper"}, {"npm_config_prefix", "/opt/lower"}},
       "prefix=/x",
       "/opt/upper"},
      {{{"NPM_CONFIG_PREFIX", "npm"}}, nullptr, std::nullopt},  // relative
      {{}, "prefix=~/.npm-global\n", h + "/.npm-global"},
      {{}, "; settings\r\nprefix = \"/opt/q\"\r\n", "/opt/q"},
      {{}, "prefix=/a\nprefix=/b/\n", "/b"},
      {{}, "# prefix=/x\ncache=/c\nprefixes=/p\n", std::nullopt},
      {{}, "prefix=relative\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto view = std::make_shared<MapEnv>(c.vars);
    view->set("HOME", h);
    ScopedEnv scoped(view);
    fs::create_directories(h);
    fs::remove(h + "/.npmrc");
    if (c.npmrc != nullptr) std::ofstream(h + "/.npmrc") << c.npmrc;
    EXPECT_EQ(npm_prefix_get(), c.expected) << (c.npmrc ? c.npmrc : "(no npmrc)");
  }
}

}  // namespace
}  // namespace tally
