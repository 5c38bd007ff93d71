// The finders of the three command-line tools share one search: a tool installed through a node
// version manager is found by each of them when the program starts from the desktop, with a
// PATH that lacks the manager's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "readers/claude/claude_locator.h"
#include "readers/codex/codex_locator.h"
#include "readers/grok/grok_read.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

std::string put(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(ToolFinders, EachFindsItsToolInEveryNodeManagersFolder) {
  test::TempDir tmp;
  const std::string h = (tmp.path() / "home").string();
  auto env = std::make_shared<MapEnv>();
  env->set("HOME", h);
  env->set("XDG_DATA_HOME", h + "/.local/share");
  env->set("PATH", (tmp.path() / "bin").string() + ":/nowhere");
  ScopedEnv scoped(env);
  codex_path_cache_clear();

  struct Finder {
    const char* tool;
    std::function<std::optional<std::string>()> find;
  };
  const Finder finders[] = {
      {"claude", claude_exe_find},
      {"codex",
       [] {
         codex_path_cache_clear();
         return codex_exe_find();
       }},
      {"grok", grok_exe_find},
  };
  const std::string managers[] = {
      h + "/.nvm/versions/node/v20.11.1/bin",
      h + "/.local/share/fnm/node-versions/v22.1.0/installation/bin",
      h + "/.volta/bin",
      h + "/.local/share/pnpm",
      h + "/.bun/bin",
  };
  for (const auto& dir : managers) {
    for (const auto& finder : finders) {
      const std::string tool = put(dir + "/" + finder.tool);
      EXPECT_EQ(finder.find(), tool) << finder.tool << " in " << dir;
      fs::remove(tool);
    }
  }
  codex_path_cache_clear();
}

}  // namespace
}  // namespace tally
