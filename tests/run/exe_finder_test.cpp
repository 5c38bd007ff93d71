#include "run/exe_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "process_test_support.h"
#include "util/env.h"

namespace tally {
namespace {

using testing_support::TempDir;

void file_make(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), mode);
}

TEST(PathDirsSplit, KeepsAbsoluteFoldersAndUnquotes) {
  EXPECT_EQ(path_dirs_split("\"/opt/my tools\":/usr/bin::bin:./x:\"\":/a\"b:/sbin"),
            (std::vector<std::string>{"/opt/my tools", "/usr/bin", "/a\"b", "/sbin"}));
  EXPECT_TRUE(path_dirs_split("").empty());
}

TEST(ExeCandidatesFind, CandidatesFirstThenPathFolderByFolder) {
  TempDir t;
  const std::string a = t.file("a"), b = t.file("b"), q = t.file("q d");
  file_make(a + "/tool", 0755);
  file_make(a + "/tool.sh", 0755);
  file_make(a + "/plain", 0644);  // no execute bit
  file_make(b + "/tool", 0755);
  file_make(b + "/plain", 0755);
  file_make(b + "/other", 0755);
  file_make(q + "/other", 0755);
  std::filesystem::create_directories(b + "/folder");
  std::filesystem::create_directories(a + "/folder");
  // From this folder a relative entry "a" would find a/tool; it must be skipped.
  const auto cwd_before = std::filesystem::current_path();
  std::filesystem::current_path(t.path());

  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> candidates;
    std::vector<std::string> names;
    std::optional<std::string> expected;
  };
  const std::string path = a + ":" + b;
  const Case cases[] = {
      {"existing candidate wins",
       path,
       {t.file("missing"), b + "/tool", a + "/tool"},
       {"tool"},
       b + "/tool"},
      {"a folder counts as a candidate", path, {b + "/folder"}, {"tool"}, b + "/folder"},
      {"each name in a folder before the next folder", path, {}, {"other", "tool"}, a + "/tool"},
      {"names in the given order", path, {}, {"tool.sh", "tool"}, a + "/tool.sh"},
      {"non-executable file skipped", path, {}, {"plain"}, b + "/plain"},
      {"folders on the PATH do not count", path, {}, {"folder"}, std::nullopt},
      {"quoted entry searched unquoted", "\"" + q + "\":" + b, {}, {"other"}, q + "/other"},
      {"relative and empty entries skipped", "a::" + b, {}, {"tool"}, b + "/tool"},
      {"nothing found", path, {t.file("missing")}, {"absent"}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv scoped(
        std::make_shared<MapEnv>(std::map<std::string, std::string>{{"PATH", c.path}}));
    EXPECT_EQ(exe_candidates_find(c.candidates, c.names), c.expected) << c.what;
  }

  ScopedEnv no_path(std::make_shared<MapEnv>());
  EXPECT_EQ(exe_candidates_find({}, {"tool"}), std::nullopt);
  std::filesystem::current_path(cwd_before);
}

}  // namespace
}  // namespace tally
