// Keeps every source's dispatcher entry and the pass's Claude Code and accounts hooks as they
// were, and puts them back when the guard goes; `install` runs the program's own source installs
// and the accounts' install of their step in between. `InstalledSources` does both for a test
// that needs the sources as the program has them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accounts/accounts_step.h"
#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/source_table.h"
#include "sources.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace tally::test {

class SavedSources {
 public:
  SavedSources() {
    for (std::size_t i = 0; i < kSourceCount; ++i) {
      saved_.push_back(std::make_unique<ScopedSourceEntry>(i, source_entry(i)));
    }
  }
  ~SavedSources() {
    claude_hooks_set(std::move(hooks_));
    accounts_hooks_set(std::move(accounts_hooks_));
  }
  SavedSources(const SavedSources&) = delete;
  SavedSources& operator=(const SavedSources&) = delete;

  // The entries and hooks the program installs at start-up.
  void install() {
    sources_install();
    accounts_pass_install();
  }

 private:
  ClaudeHooks hooks_ = claude_hooks();
  AccountsHooks accounts_hooks_ = accounts_hooks();
  std::vector<std::unique_ptr<ScopedSourceEntry>> saved_;
};

// The program's sources as start-up installs them (their rows' ids and names, their entries
// and the pass's hooks), put back as they were when the guard goes. Until a test puts an
// environment of its own in place, HOME is an empty folder of the guard's and PATH an empty
// folder in it, so detection finds nothing of the machine's; the process table is the empty
// one every test program starts with.
class InstalledSources {
 public:
  InstalledSources() { saved_.install(); }
  InstalledSources(const InstalledSources&) = delete;
  InstalledSources& operator=(const InstalledSources&) = delete;

 private:
  static std::shared_ptr<MapEnv> private_env(const std::filesystem::path& home) {
    std::filesystem::create_directories(home / "bin");
    return std::make_shared<MapEnv>(std::map<std::string, std::string>{
        {"HOME", home.string()}, {"PATH", (home / "bin").string()}});
  }

  TempDir home_;
  ScopedEnv env_{private_env(home_.path())};
  SavedSources saved_;
};

}  // namespace tally::test
