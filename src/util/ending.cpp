#include "util/ending.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace tally {

namespace {

struct EndingState {
  std::mutex mutex;
  std::atomic<bool> begun{false};               // changed under `mutex`
  std::vector<std::function<void()>> watchers;  // guarded by `mutex`
};

EndingState& ending_state() {
  static auto* state = new EndingState();
  return *state;
}

}  // namespace

bool program_ending() { return ending_state().begun.load(); }

void program_ending_begin() {
  EndingState& state = ending_state();
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(state.mutex);
    if (state.begun.exchange(true)) return;
    watchers = state.watchers;
  }
  // Outside the lock: a watcher added meanwhile sees the end begun and runs on its own.
  for (const auto& watcher : watchers) watcher();
}

void program_ending_watch(std::function<void()> watcher) {
  EndingState& state = ending_state();
  {
    std::lock_guard lock(state.mutex);
    state.watchers.push_back(watcher);
    if (!state.begun.load()) return;
  }
  watcher();
}

void program_ending_reset() {
  EndingState& state = ending_state();
  std::lock_guard lock(state.mutex);
  state.begun = false;
}

}  // namespace tally
