/*
 * Runs the requested start targets and account starts, and turns each run into a TargetResult.
 * wake_targets_run lists Antigravity models once and builds one job per requested plain target. It
 * runs those jobs at the same time, the last on the calling thread, then runs the account starts
 * one after another with their prepared program and environment pair. wake_result_make maps a
 * run's kind and exit code to an outcome and classifies a failed exit's combined output into a
 * reason. A Codex start that fails for an unsupported model gets one retry with a listed model.
 */
#include "start/wake_targets.h"

#include <future>
#include <system_error>
#include <utility>

#include "core/runtime.h"
#include "start/model_choice.h"
#include "util/regex.h"

namespace tally {

namespace {

using TargetEnvPair = std::optional<std::pair<std::string, std::string>>;

// In the order they are tried; the first that matches names the reason.
constexpr std::pair<WakeReason, const char*> kFailureClasses[] = {
    {WakeReason::modelUnsupported,
     R"re(model_not_found|is not supported when using codex|model[^\n]{0,80}\b(is not supported|not supported|does not exist|not found|not available|unsupported|is not enabled)|(unknown|invalid|unsupported) model)re"},
    {WakeReason::limit,
     R"re(usage limit|usage_limit|rate.?limit|\b429\b|too many requests|limit reached|limit exceeded|hit your (usage )?limit|quota (exceeded|exhausted)|resource_exhausted|out of credits|insufficient (credits|quota))re"},
    {WakeReason::signedOut,
     R"re(not logged in|not signed in|log ?in required|please (log|sign) ?in|run [`'\x22]?(codex |claude |/)?login|authentication (required|failed)|\b401\b|unauthori[sz]ed|invalid (api key|token|credentials)|token (has )?expired|session expired|sign in again)re"},
    {WakeReason::network,
     R"re(could not resolve|failed to lookup|dns error|enotfound|econnrefused|econnreset|etimedout|enetunreach|network (error|is unreachable)|connection (refused|reset|closed|error|failed|timed out)|failed to connect|error sending request|stream disconnected|offline|no internet)re"},
};

WakeRunOutput run(const std::string& program, std::vector<std::string> args,
                  const TargetEnvPair& pair, std::chrono::milliseconds deadline) {
  return wake_cli_run(WakeRunRequest{program, std::move(args), pair, deadline});
}

std::string run_output_text(const WakeRunOutput& output) {
  // Stderr comes first, joined by a newline, so classification and model extraction see both
  // streams.
  return output.stderr_text + "\n" + output.stdout_text;
}

// A Codex start; when the account may not use the tool's default model, one more with a
// model chosen from the tool's list.
TargetResult codex_run(const std::string& program, const TargetEnvPair& pair) {
  // The limits are read once, so the first run, the model list and the retry all use the same
  // copy.
  const WakeTimeLimits limits = wake_time_limits();
  const WakeRunOutput first = run(program, codex_start_args(), pair, limits.start);
  TargetResult result = wake_result_make(WakeTarget::codex, first);
  // Only an exit classified as modelUnsupported goes further; ok, timeout, noStart and exits with
  // any other reason or none return the first result.
  if (result.outcome != WakeOutcome::exit || result.reason != WakeReason::modelUnsupported) {
    return result;
  }
  const auto rejected = rejected_model_extract(run_output_text(first));
  // The list runs under the shorter list deadline; a list that fails or exits nonzero leaves
  // models empty for codex_model_choose.
  const WakeRunOutput listing = run(program, {"debug", "models"}, pair, limits.list);
  std::vector<std::string> models;
  if (listing.kind == WakeRunOutput::Kind::finished && listing.code == 0) {
    models = codex_models_parse(listing.stdout_text);
  }
  const auto model = codex_model_choose(models, rejected);
  // When no model is chosen, the first result stands.
  if (!model) return result;
  TargetResult retried = wake_result_make(
      WakeTarget::codex, run(program, codex_retry_args(*model), pair, limits.start));
  retried.model = model;
  // A retry that succeeds, or fails without a reason of its own, still reports modelUnsupported,
  // so the result shows why a model was named; a retry that fails with another reason keeps that
  // reason.
  if (retried.outcome == WakeOutcome::ok || !retried.reason) {
    retried.reason = WakeReason::modelUnsupported;
  }
  return retried;
}

std::vector<std::string> with_model_first(const std::string& model) {
  std::vector<std::string> args = codex_start_args();
  // The pair goes right after "exec": exec -m <model> --skip-git-repo-check ... OK.
  args.insert(args.begin() + 1, {"-m", model});
  return args;
}

}  // namespace

std::vector<std::string> claude_start_args() {
  return {"-p",
          "OK",
          "--tools",
          "",
          "--strict-mcp-config",
          "--disable-slash-commands",
          "--no-session-persistence",
          "--model",
          "haiku"};
}

std::vector<std::string> codex_start_args() {
  return {
      "exec", "--skip-git-repo-check",      "--ephemeral", "-s", "read-only", "--color", "never",
      "-c",   "model_reasoning_effort=low", "OK"};
}

std::vector<std::string> codex_retry_args(const std::string& model) {
  return with_model_first(model);
}

std::vector<std::string> agy_start_args(const std::string& model) {
  return {"--model",         model, "--effort", "low", "--disable-slash-commands",
          "--print-timeout", "25s", "-p",       "OK"};
}

std::optional<WakeReason> wake_failure_classify(std::string_view text) {
  // Only ASCII letters are lowered, which is why every pattern is written in lower case; other
  // bytes pass through unchanged.
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Patterns are tried in kFailureClasses order and the first hit wins, so text that matches both
  // a limit pattern and the 401 pattern yields limit; a pattern that regex_cached cannot build is
  // skipped.
  for (const auto& [reason, pattern] : kFailureClasses) {
    const Regex* re = regex_cached(pattern);
    if (re != nullptr && re->search(lowered)) return reason;
  }
  return std::nullopt;
}

TargetResult wake_result_make(WakeTarget target, const WakeRunOutput& output) {
  TargetResult r;
  r.target = target;
  switch (output.kind) {
    case WakeRunOutput::Kind::timed_out:
      r.outcome = WakeOutcome::timeout;
      return r;
    case WakeRunOutput::Kind::failed_to_start:
    // A run the program's end cut did not get to start the window; the results of such runs
    // are never recorded (start_commands, autostart_task).
    case WakeRunOutput::Kind::ended:
      r.outcome = WakeOutcome::noStart;
      return r;
    case WakeRunOutput::Kind::finished:
      break;
  }
  // The optional compares false with 0 when the code is absent, so a run ended by a signal becomes
  // exit with code -1.
  if (output.code == 0) {
    r.outcome = WakeOutcome::ok;
    return r;
  }
  r.outcome = WakeOutcome::exit;
  r.code = output.code.value_or(-1);
  r.reason = wake_failure_classify(run_output_text(output));
  return r;
}

std::optional<TargetResult> wake_target_run(WakeTarget target, uint8_t requested,
                                            const std::optional<std::string>& program,
                                            const std::vector<std::string>& args) {
  // An unrequested target yields no result at all, unlike a missing program, which yields
  // notReady.
  if ((requested & wake_target_bit(target)) == 0) return std::nullopt;
  if (!program) return TargetResult{target, WakeOutcome::notReady};
  // Codex ignores args and always goes through codex_run for its possible retry; plain starts get
  // no environment pair.
  if (target == WakeTarget::codex) return codex_run(*program, std::nullopt);
  return wake_result_make(target, run(*program, args, std::nullopt, wake_time_limits().start));
}

std::vector<TargetResult> wake_targets_run(uint8_t requested, const std::vector<WakeKey>& accounts,
                                           const WakePlan& plan) {
  std::vector<TargetResult> results;
  if (requested != 0) {
    const uint8_t agy_bits = wake_target_bit(WakeTarget::antigravityGemini) |
                             wake_target_bit(WakeTarget::antigravityClaude);
    std::vector<std::string> agy_models;
    // One model list serves both Antigravity targets. It is fetched only when one of them is
    // requested and the program is known; otherwise agy_model_choose gets an empty list.
    if ((requested & agy_bits) != 0 && plan.agy) {
      const WakeRunOutput listing =
          run(*plan.agy, {"models"}, std::nullopt, wake_time_limits().list);
      if (listing.kind == WakeRunOutput::Kind::finished && listing.code == 0) {
        agy_models = agy_models_parse(listing.stdout_text);
      }
    }
    struct Job {
      WakeTarget target;
      // Points into plan rather than holding a copy of the program.
      const std::optional<std::string>* program;
      std::vector<std::string> args;
    };
    std::vector<Job> jobs;
    // Jobs follow kWakeTargets, which is code order, so plain results come out as claudeCode,
    // codex, then the Antigravity targets.
    for (WakeTarget target : kWakeTargets) {
      if ((requested & wake_target_bit(target)) == 0) continue;
      switch (target) {
        case WakeTarget::claudeCode:
          jobs.push_back({target, &plan.claude, claude_start_args()});
          break;
        case WakeTarget::codex:
          jobs.push_back({target, &plan.codex, {}});
          break;
        case WakeTarget::antigravityGemini:
        case WakeTarget::antigravityClaude:
          jobs.push_back({target, &plan.agy, agy_start_args(agy_model_choose(target, agy_models))});
          break;
      }
    }
    auto job_run = [&requested](const Job& job) {
      return wake_target_run(job.target, requested, *job.program, job.args);
    };
    // The targets run at the same time, each on a worker of its own; the last runs here. A
    // job the pool dropped unrun (the program is quitting) did not start.
    std::vector<std::future<std::optional<TargetResult>>> started;
    for (std::size_t i = 0; i + 1 < jobs.size(); ++i) {
      try {
        started.push_back(spawn_task([&job_run, job = jobs[i]] { return job_run(job); }));
      } catch (const std::system_error&) {
        std::promise<std::optional<TargetResult>> here;
        here.set_value(job_run(jobs[i]));
        started.push_back(here.get_future());
      }
    }
    std::optional<TargetResult> last;
    if (!jobs.empty()) last = job_run(jobs.back());
    // Index i of started matches jobs[i], because every job but the last pushed exactly one
    // future; the last job's result is appended after the workers' results.
    for (std::size_t i = 0; i < started.size(); ++i) {
      try {
        if (auto r = started[i].get()) results.push_back(std::move(*r));
      } catch (const std::future_error&) {
        results.push_back(TargetResult{jobs[i].target, WakeOutcome::noStart});
      }
    }
    if (last) results.push_back(std::move(*last));
  }

  // Account starts run one after another after all plain targets, even when requested is 0, and
  // each result carries its account id.
  for (const WakeKey& key : accounts) {
    const AccountRun* prepared = nullptr;
    for (const auto& a : plan.accounts) {
      // The first prepared run with the same account id is used; when there is none, the account
      // was not prepared and the result stays notReady.
      if (a.account == key.account) {
        prepared = &a;
        break;
      }
    }
    TargetResult r{key.target, WakeOutcome::notReady};
    if (prepared != nullptr) {
      // The prepared pair is set over the clean environment of every run for this account,
      // including a Codex model list and retry.
      const TargetEnvPair pair = std::make_pair(prepared->env_name, prepared->env_value);
      if (key.target == WakeTarget::codex) {
        r = codex_run(prepared->program, pair);
      } else {
        r = wake_result_make(key.target, run(prepared->program, claude_start_args(), pair,
                                             wake_time_limits().start));
      }
    }
    r.account = key.account;
    results.push_back(std::move(r));
  }
  return results;
}

}  // namespace tally
