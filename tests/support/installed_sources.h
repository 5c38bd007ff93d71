// Keeps every source's dispatcher entry and the pass's Claude Code hooks as they were, and puts
// them back when the guard goes; `install` runs the program's own source installs in between.
#pragma once

#include <memory>
#include <vector>

#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/source_table.h"
#include "readers/sources.h"

namespace tally::test {

class SavedSources {
 public:
  SavedSources() {
    for (std::size_t i = 0; i < kSourceCount; ++i) {
      saved_.push_back(std::make_unique<ScopedSourceEntry>(i, source_entry(i)));
    }
  }
  ~SavedSources() { claude_hooks_set(std::move(hooks_)); }
  SavedSources(const SavedSources&) = delete;
  SavedSources& operator=(const SavedSources&) = delete;

  // The entries and hooks the program installs at start-up.
  void install() { sources_install(); }

 private:
  ClaudeHooks hooks_ = claude_hooks();
  std::vector<std::unique_ptr<ScopedSourceEntry>> saved_;
};

}  // namespace tally::test
