// Keeps every source's dispatcher entry and the pass's Claude Code and accounts hooks as they
// were, and puts them back when the guard goes; `install` runs the program's own source installs
// and the accounts' install of their step in between.
#pragma once

#include <memory>
#include <vector>

#include "accounts/accounts_step.h"
#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/source_table.h"
#include "sources.h"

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

}  // namespace tally::test
