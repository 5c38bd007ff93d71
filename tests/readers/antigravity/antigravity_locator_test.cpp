/*
 * Tests how the locator finds the agy program and decides whether Antigravity is installed.
 * Everything runs under a temporary home and PATH set through a mapped environment. The fixture
 * writes small shell files with chosen modes, so each test can add and remove candidates and watch
 * which one wins.
 */
#include "readers/antigravity/antigravity_locator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/temp_dir.h"
#include "util/env.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

class AntigravityLocator : public testing::Test {
 protected:
  void SetUp() override {
    // PATH puts the temporary bin folder ahead of a relative entry and a folder that does not
    // exist.
    env_->set("HOME", home());
    env_->set("PATH", (tmp_.path() / "bin").string() + ":bin:/nowhere");
  }
  std::string home() const { return (tmp_.path() / "home").string(); }
  // Creates the parent folders, writes a one-line script and sets the given mode, which defaults
  // to executable. It returns the path so a test can compare it with what was found.
  static std::string put(const fs::path& path, unsigned mode = 0755) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
    return path.string();
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  // Declared after env_, which it is built from, so env_ is already set when it is constructed.
  ScopedEnv scoped_{env_};
};

TEST_F(AntigravityLocator, AgyInTheHomeFoldersThenOnThePath) {
  // The expected order is the .gemini home folder, then .local, then the PATH. Removing each file
  // after its check uncovers the next one.
  const std::string order[] = {
      put(home() + "/.gemini/bin/agy"),
      put(home() + "/.local/bin/agy"),
      put(tmp_.path() / "bin/agy"),
  };
  for (const auto& expected : order) {
    EXPECT_EQ(agy_exe_find(), expected);
    EXPECT_TRUE(antigravity_installed());
    fs::remove(expected);
  }
  put(tmp_.path() / "bin/agy", 0644);  // on the PATH only an executable counts
  EXPECT_EQ(agy_exe_find(), std::nullopt);
  EXPECT_FALSE(antigravity_installed());
}

TEST_F(AntigravityLocator, InstalledByItsFolders) {
  for (const char* folder : {"/.antigravity", "/.gemini/antigravity"}) {
    SCOPED_TRACE(folder);
    fs::create_directories(home() + folder);
    EXPECT_TRUE(antigravity_installed());
    fs::remove_all(home() + folder);
    EXPECT_FALSE(antigravity_installed());
  }
}

TEST_F(AntigravityLocator, NoHomeFolderLooksOnlyOnThePath) {
  // A relative home would be looked up from the current folder.
  fs::create_directories(tmp_.path() / "rel/.antigravity");
  put(tmp_.path() / "rel/.local/bin/agy");
  const fs::path before = fs::current_path();
  // With the working folder at tmp_, the relative home rel would reach the folder and file made
  // above. Finding nothing shows that a relative HOME is not used.
  fs::current_path(tmp_.path());
  env_->set("HOME", "rel");
  EXPECT_FALSE(antigravity_installed());
  env_->unset("HOME");
  EXPECT_FALSE(antigravity_installed());
  const std::string on_path = put(tmp_.path() / "bin/agy");
  EXPECT_EQ(agy_exe_find(), on_path);
  EXPECT_TRUE(antigravity_installed());
  fs::current_path(before);  // the folder goes with the test
}

}  // namespace
}  // namespace tally
