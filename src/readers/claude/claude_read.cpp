#include "readers/claude/claude_read.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "core/task_boundary.h"
#include "readers/claude/claude_locator.h"
#include "readers/claude/claude_probes.h"
#include "readers/claude/claude_reading.h"
#include "readers/claude/claude_step.h"
#include "reports/error_report.h"
#include "reports/scrub.h"
#include "util/clock.h"
#include "util/ending.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kClaudeLinks[] = {
    {"claude-desktop", "https://claude.ai/download"},
    {"claude-install", "https://docs.anthropic.com/en/docs/claude-code/quickstart"}};

// Clears the read-running flag once: when asked to, or else when the task ends however it
// ends. After an explicit clear a new read may already have set the flag again, so the
// destructor must not touch it a second time.
class RunningClear {
 public:
  explicit RunningClear(std::atomic<bool>& flag) : flag_(flag) {}
  ~RunningClear() { clear(); }
  RunningClear(const RunningClear&) = delete;
  RunningClear& operator=(const RunningClear&) = delete;
  void clear() {
    if (!cleared_) {
      cleared_ = true;
      flag_.store(false);
    }
  }

 private:
  std::atomic<bool>& flag_;
  bool cleared_ = false;
};

}  // namespace

void claude_read_task(std::filesystem::path data_dir) {
  auto& c = claude_state();
  RunningClear running(c.read_running);

  Outcome outcome;
  {
    PermitHold permit(cli_permit(),
                      source_entry(kClaude).cli);  // given back as soon as the probe has finished
    outcome = source_task_run(kClaude, [] { return claude_usage_probe(claude_default_pair()); });
  }

  // A read that fails once the program's end began was cut by it (util/ending.h): no fault of
  // Claude Code's. It records nothing, and the card keeps what it had.
  if (!outcome.value && program_ending()) return;

  if (outcome.value) {
    const int64_t now = now_ms();
    // Without a data folder there is no place for the copy (never the current folder).
    if (!data_dir.empty()) {
      std::string failure = cache_write(cache_path_get(data_dir, "claude"), now, *outcome.value);
      if (!failure.empty()) error_report_submit("cache-write", failure, "");
    }
    {
      std::lock_guard lock(c.cache_mutex);
      c.cache = ClaudeCache{now, std::move(*outcome.value)};
    }
    {
      std::lock_guard lock(c.error_mutex);
      c.error.reset();
    }
    c.fails = 0;
    c.signin = 0;
    running.clear();
    sources_refresh_spawn();
    return;
  }

  const std::string& text = outcome.error;
  poll_log_append("claude=err fails=" + std::to_string(c.fails.load() + 1) + " " +
                  text_scrub(text));
  error_report_submit("claude-read", text, "");
  {
    std::lock_guard lock(c.error_mutex);
    c.error = text;
  }
  {
    std::lock_guard lock(c.fail_mutex);
    c.failed_at = clock()->mono();
  }
  c.fails.fetch_add(1);
  running.clear();
}

void claude_source_install() {
  source_row_name(kClaude, "c", "claude");
  ClaudeHooks hooks;
  hooks.signin_probe = [](std::chrono::milliseconds budget) -> std::optional<int> {
    auto status = claude_auth_status_probe(claude_default_pair(), budget);
    if (!status) return std::nullopt;
    return static_cast<int>(status->status);
  };
  hooks.read_task = [](std::filesystem::path data_dir) { claude_read_task(std::move(data_dir)); };
  hooks.step = claude_pass_step;
  claude_hooks_set(std::move(hooks));

  SourceEntry entry = source_entry(kClaude);
  entry.detect = [] { return claude_exe_find().has_value(); };
  entry.reading = claude_reading_build;
  entry.on_refresh = SourceEntry::OnRefresh::force;
  entry.read_again = [] { claude_state().force = true; };
  entry.panel_open_check = claude_refresh_if_stale;
  entry.links = kClaudeLinks;
  entry.schedule = SourceEntry::Schedule::own_step;
  entry.cli = true;
  entry.kind = SourceKind::local_cli;
  // Every assistant record's message.usage, once per message id.
  entry.token_log = TokenLogRules{
      "claude-tokens",
      ".claude/projects",
      "\"usage\"",
      {"message", "usage"},
      {"timestamp"},
      {"message", "id"},
      {{"input_tokens"}, {"output_tokens"}, {"cache_creation_input_tokens"}},
  };
  source_entry_set(kClaude, std::move(entry));
}

}  // namespace tally
