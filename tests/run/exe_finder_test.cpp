/*
 * Checks program lookup and the npm prefix. The tests build temporary folders of small shell
 * scripts with chosen mode bits, install PATH and HOME through ScopedEnv over a MapEnv, and
 * compare the results. exe_candidates_find tries the explicit candidates first, in the order
 * given, where any existing path counts, even a folder. It then goes through the PATH folder by
 * folder, trying every name in a folder before the next one, and accepts only executable files.
 * npm_prefix_get takes the upper-case variable, then the lower-case one, then ~/.npmrc, and keeps
 * only absolute paths.
 */
#include "run/exe_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "process_test_support.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace tally {
namespace {

using testing_support::TempDir;

// Creates any missing parent folders, writes a one-line shebang, then applies the mode; 0644 gives
// a file without an execute bit.
void file_make(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), mode);
}

TEST(PathDirsSplit, KeepsAbsoluteFoldersAndUnquotes) {
  // Quotes around an entry are removed; empty entries, relative ones ("bin", "./x") and an empty
  // quoted entry are dropped; a quote inside a path stays.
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
  // In the case with "other" and "tool", the first folder holds only tool and the second holds
  // other; getting the first folder's tool shows that folders form the outer loop and names the
  // inner one.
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

  // With no PATH at all and no candidates, nothing is found.
  ScopedEnv no_path(std::make_shared<MapEnv>());
  EXPECT_EQ(exe_candidates_find({}, {"tool"}), std::nullopt);
  std::filesystem::current_path(cwd_before);
}

TEST(NpmPrefixGet, FromTheEnvironmentOrNpmrc) {
  test::TempDir tmp;
  struct Case {
    std::map<std::string, std::string> vars;
    const char* npmrc;  // nullptr: no file
    std::optional<std::string> expected;
  };
  // HOME lives inside the temporary folder, so "~" expands to a known path.
  const std::string h = (tmp.path() / "home").string();
  // The cases show the rules: the upper-case variable beats the lower-case one and the file; a
  // trailing slash is stripped; relative values are refused; "~" expands against HOME; ";" and "#"
  // lines, CRLF, spaces around "=" and quotes are handled; the last prefix line wins; "prefixes"
  // does not count.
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
    std::filesystem::create_directories(h);
    // Removed on every round so that a file from an earlier case cannot affect the next one.
    std::filesystem::remove(h + "/.npmrc");
    if (c.npmrc != nullptr) std::ofstream(h + "/.npmrc") << c.npmrc;
    EXPECT_EQ(npm_prefix_get(), c.expected) << (c.npmrc ? c.npmrc : "(no npmrc)");
  }
}

}  // namespace
}  // namespace tally
