/*
 * Finds the Kiro tool and runs its usage screen. It reads the clock once after the run and hands
 * both output streams to the parser. The first run passes `--v2`; if the tool rejects that flag,
 * the same command runs again without it, under the same deadline.
 */
#include "readers/kiro/kiro_read.h"

#include <utility>
#include <vector>

#include "readers/kiro/kiro_parse.h"
#include "run/child_process.h"
#include "run/exe_finder.h"
#include "util/clock.h"
#include "util/home_dir.h"

namespace tally {

std::optional<std::string> kiro_exe_find() {
  std::vector<std::string> candidates;
  // A home directory is used only when it is an absolute path.
  if (auto home = home_dir_get(); home && home->front() == '/') {
    candidates.push_back(*home + "/.local/bin/kiro-cli");
  }
  return exe_candidates_find(std::move(candidates), {"kiro-cli"});
}

Outcome kiro_read(std::chrono::milliseconds deadline) {
  auto exe = kiro_exe_find();
  if (!exe) return Outcome::failure("Kiro CLI is not installed");
  const std::vector<std::pair<std::string, std::string>> env = {{"NO_COLOR", "1"},
                                                                {"TERM", "xterm-256color"}};
  // `--v2` must stay last so that pop_back removes exactly that flag for the retry.
  std::vector<std::string> args = {"chat", "--no-interactive", "/usage", "--v2"};
  CliResult run = cli_run(*exe, args, env, "kiro", deadline);
  // The retry happens only when the first run finished and its output names the flag as an
  // unexpected argument; a failed run is reported as it is.
  if (run.ok() && kiro_v2_rejected(run.output->stdout_text, run.output->stderr_text)) {
    args.pop_back();
    run = cli_run(*exe, args, env, "kiro", deadline);
  }
  if (!run.ok()) return Outcome::failure(std::move(run.error));
  // One instant for the whole answer, taken after the run.
  const int64_t now = clock()->wall_ms();
  return kiro_usage_parse(run.output->stdout_text, run.output->stderr_text, now);
}

}  // namespace tally
