/*
 * Tests how wake runs are judged and started. wake_failure_classify maps error texts to reasons,
 * and wake_result_make turns a finished process into a TargetResult. wake_targets_run and
 * wake_target_run start the fake claude, codex and agy programs taken from the start fixture. The
 * WakeTargets fixture, built on test::StartTest, gives each fake a folder where its runs are
 * recorded, read back with runs(); files written there with put() script its answers. The cases
 * check which programs run, with which arguments and environment, the order of the results, and
 * how codex retries after a model refusal.
 */
#include "start/wake_targets.h"

#include <set>

#include "start/start_fixture.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::fixture;
using Args = std::vector<std::string>;

// Builds an expected TargetResult whose members after the outcome default to absent, so each case
// names only what it expects to be present.
TargetResult result(WakeTarget target, WakeOutcome outcome, std::optional<int32_t> code = {},
                    std::optional<WakeReason> reason = {}, std::optional<std::string> model = {},
                    std::optional<std::string> account = {}) {
  return {target, outcome, code, reason, std::move(model), std::move(account)};
}

TEST(WakeClassify, FailureTextsByReason) {
  struct Case {
    const char* text;
    std::optional<WakeReason> reason;
  };
  // Matching ignores case ("Too Many Requests"), and limit is checked before signed out, so a text
  // with both 429 and unauthorized counts as a limit. Codes must stand alone: 4290 and 4010 inside
  // other tokens match nothing, and an empty text gives no reason.
  const Case cases[] = {
      {"error: The 'gpt-5.5' model is not supported when using Codex",
       WakeReason::modelUnsupported},
      {"model \"o9\" does not exist", WakeReason::modelUnsupported},
      {"Unknown model: foo", WakeReason::modelUnsupported},
      {"HTTP 400 model_not_found", WakeReason::modelUnsupported},
      {"Too Many Requests", WakeReason::limit},       // lowered before the search
      {"error 429 unauthorized", WakeReason::limit},  // limit comes before signed out
      {"You've hit your usage limit", WakeReason::limit},
      {"Quota exceeded for this project", WakeReason::limit},
      {"Not logged in · Please run /login", WakeReason::signedOut},
      {"HTTP 401", WakeReason::signedOut},
      {"run `codex login`", WakeReason::signedOut},
      {"Token has expired", WakeReason::signedOut},
      {"connect ECONNREFUSED 127.0.0.1:443", WakeReason::network},
      {"error sending request for url", WakeReason::network},
      {"stream disconnected before completion", WakeReason::network},
      {"a4290 and 4010 are not codes", std::nullopt},
      {"something else went wrong", std::nullopt},
      {"", std::nullopt},
  };
  // The text goes into the failure message because one line checks every case.
  for (const Case& c : cases) EXPECT_EQ(wake_failure_classify(c.text), c.reason) << c.text;

  // The reason reads stderr first, then stdout; the outcome follows the exit code only.
  auto finished = [](const char* out, const char* err, std::optional<int32_t> code) {
    // Builds the output of a process that ran to its end, with stdout, stderr and an exit code
    // that may be absent.
    return WakeRunOutput::finished(out, err, code);
  };
  // An exit code of 0 gives ok, and here the sign-in text on stderr adds no reason.
  EXPECT_EQ(wake_result_make(WakeTarget::codex, finished("", "Not signed in", 0)),
            result(WakeTarget::codex, WakeOutcome::ok));
  // With stderr empty the reason is read from stdout, which gives exit with code 1 and reason
  // limit.
  EXPECT_EQ(wake_result_make(WakeTarget::codex, finished("usage limit", "", 1)),
            result(WakeTarget::codex, WakeOutcome::exit, 1, WakeReason::limit));
  // A process that ended without an exit code is reported as exit with code -1.
  EXPECT_EQ(wake_result_make(WakeTarget::claudeCode, finished("", "", std::nullopt)),
            result(WakeTarget::claudeCode, WakeOutcome::exit, -1));
  // The two texts are joined with a line feed, which model[^\n] does not cross.
  EXPECT_EQ(wake_result_make(WakeTarget::codex, finished("not found", "model", 1)).reason,
            std::nullopt);
}

class WakeTargets : public test::StartTest {
 protected:
  // Points claude, codex and agy each at its fake program from the fixture folder.
  WakePlan all_programs() {
    WakePlan plan;
    plan.claude = fixture("claude");
    plan.codex = fixture("codex");
    plan.agy = fixture("agy");
    return plan;
  }
};

TEST_F(WakeTargets, AllTargetsRunOnceEachWithTheirArguments) {
  // 0x0F requests all four targets. Results come back in the order claudeCode, codex,
  // antigravityGemini, antigravityClaude.
  const uint8_t all = 0x0F;
  const auto results = wake_targets_run(all, {}, all_programs());
  EXPECT_EQ(results, (std::vector<TargetResult>{
                         result(WakeTarget::claudeCode, WakeOutcome::ok),
                         result(WakeTarget::codex, WakeOutcome::ok),
                         result(WakeTarget::antigravityGemini, WakeOutcome::ok),
                         result(WakeTarget::antigravityClaude, WakeOutcome::ok),
                     }));
  // Only the number of claude runs is checked here, not its arguments.
  ASSERT_EQ(runs(claude_dir()).size(), 1u);
  const auto codex = runs(codex_dir());
  ASSERT_EQ(codex.size(), 1u);
  EXPECT_EQ(codex[0].args, (Args{"exec", "--skip-git-repo-check", "--ephemeral", "-s", "read-only",
                                 "--color", "never", "-c", "model_reasoning_effort=low", "OK"}));
  // The model list first, then one start per Antigravity target with the model it chose.
  const auto agy = runs(agy_dir());
  // agy runs three times: one model listing shared by both Antigravity targets, then one start for
  // each.
  ASSERT_EQ(agy.size(), 3u);
  EXPECT_EQ(agy[0].args, Args{"models"});
  // The two starts are compared as a set, so their order is left open.
  std::set<Args> starts = {agy[1].args, agy[2].args};
  auto agy_args = [](const char* model) {
    return Args{"--model",         model, "--effort", "low", "--disable-slash-commands",
                "--print-timeout", "25s", "-p",       "OK"};
  };
  // Each target's model is the one the fake's listing offers for it.
  EXPECT_EQ(starts,
            (std::set<Args>{agy_args("gemini-3-flash-low"), agy_args("claude-sonnet-4-5-low")}));
}

TEST_F(WakeTargets, OnlyWhatIsRequestedRunsAndMissingProgramsAreNotReady) {
  EXPECT_EQ(wake_targets_run(wake_target_bit(WakeTarget::codex), {}, all_programs()),
            std::vector<TargetResult>{result(WakeTarget::codex, WakeOutcome::ok)});
  // Only codex was requested, so agy was not even run for its listing.
  EXPECT_TRUE(runs(agy_dir()).empty());  // no model list without an Antigravity target
  EXPECT_TRUE(runs(claude_dir()).empty());

  // A default plan names no programs, so each requested target is reported notReady and no process
  // starts.
  WakePlan none;
  const uint8_t mask =
      wake_target_bit(WakeTarget::claudeCode) | wake_target_bit(WakeTarget::antigravityClaude);
  EXPECT_EQ(
      wake_targets_run(mask, {}, none),
      (std::vector<TargetResult>{result(WakeTarget::claudeCode, WakeOutcome::notReady),
                                 result(WakeTarget::antigravityClaude, WakeOutcome::notReady)}));
  EXPECT_TRUE(runs(claude_dir()).empty());
  // With a mask of 0, wake_target_run gives no result for codex even though its program exists.
  EXPECT_EQ(wake_target_run(WakeTarget::codex, 0, fixture("codex"), {}), std::nullopt);
}

TEST_F(WakeTargets, FailedModelListGivesTheDefaultModels) {
  // Makes the agy model listing exit with 1. The start still runs, using the fallback Gemini
  // model.
  put(agy_dir() / "models-exit", "1");
  const uint8_t mask = wake_target_bit(WakeTarget::antigravityGemini);
  EXPECT_EQ(wake_targets_run(mask, {}, all_programs()),
            std::vector<TargetResult>{result(WakeTarget::antigravityGemini, WakeOutcome::ok)});
  const auto agy = runs(agy_dir());
  ASSERT_EQ(agy.size(), 2u);
  // args[1] is the value that follows --model.
  EXPECT_EQ(agy[1].args[1], "gemini-4-neon-low");
}

TEST_F(WakeTargets, CodexRetriesOnceWithAnotherModel) {
  // The leading "exit 1" scripts the fake's exit code, and the rest is its output, which
  // classifies as modelUnsupported.
  const std::string refused =
      "exit 1 error: The 'gpt-5.6-luna' model is not supported when using "
      "Codex with a ChatGPT account.";
  struct Case {
    const char* name;
    std::string start_model;            // how the rerun answers
    std::optional<std::string> models;  // the tool's listing, or none (it fails)
    TargetResult expected;
    std::size_t runs;
  };
  // Each run refuses first, then lists models with "debug models", then may rerun with -m. With no
  // listing, the built-in list minus the refused gpt-5.6-luna gives gpt-6-luna. A rerun that hits
  // the limit replaces the reason, while one with no recognisable reason keeps modelUnsupported. A
  // listing holding only the refused slug leaves no candidate, so the first run's result stands,
  // without a model.
  const Case cases[] = {
      {"rerun ok, built-in list without the refused one", "ok", std::nullopt,
       result(WakeTarget::codex, WakeOutcome::ok, {}, WakeReason::modelUnsupported, "gpt-6-luna"),
       3},
      {"rerun out of quota keeps its reason", "exit 1 You've hit your usage limit",
       R"({"models":[{"slug":"gpt-7-terra"},{"slug":"gpt-8"}]})",
       result(WakeTarget::codex, WakeOutcome::exit, 1, WakeReason::limit, "gpt-7-terra"), 3},
      {"rerun fails without a reason", "exit 4 boom", std::nullopt,
       result(WakeTarget::codex, WakeOutcome::exit, 4, WakeReason::modelUnsupported, "gpt-6-luna"),
       3},
      {"no candidate left: no rerun", "ok", R"({"models":[{"slug":"gpt-5.6-luna"}]})",
       result(WakeTarget::codex, WakeOutcome::exit, 1, WakeReason::modelUnsupported), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the scripted files and recorded runs of the previous case.
    fs::remove_all(codex_dir());
    put(codex_dir() / "start", refused);
    put(codex_dir() / "start-model", c.start_model);
    if (c.models) put(codex_dir() / "models", *c.models);
    EXPECT_EQ(wake_target_run(WakeTarget::codex, 0x0F, fixture("codex"), {}), c.expected);
    const auto recorded = runs(codex_dir());
    ASSERT_EQ(recorded.size(), c.runs);
    // The second run is always the listing, even when no rerun follows.
    EXPECT_EQ(recorded[1].args, (Args{"debug", "models"}));
    if (c.runs == 3) {
      // The rerun puts -m and the chosen model right after exec and keeps the rest of the first
      // start's arguments.
      EXPECT_EQ(recorded[2].args,
                (Args{"exec", "-m", *c.expected.model, "--skip-git-repo-check", "--ephemeral", "-s",
                      "read-only", "--color", "never", "-c", "model_reasoning_effort=low", "OK"}));
    }
  }
}

TEST_F(WakeTargets, AccountsRunAfterTheTargetsInTheirOwnFolders) {
  const fs::path claude2 = home() / "accounts" / "claude-2";
  const fs::path codex3 = home() / "accounts" / "codex-3";
  WakePlan plan = all_programs();
  // Each account names its program, an environment variable and the folder that variable points
  // at. The plan lists codex-3 before claude-2, but results follow the order of the requests.
  plan.accounts = {{"codex-3", fixture("codex"), "CODEX_HOME", codex3.string()},
                   {"claude-2", fixture("claude"), "CLAUDE_CONFIG_DIR", claude2.string()}};
  // The account's fake reads its script and records its runs in the account folder, not in
  // codex_dir().
  put(codex3 / "start", "exit 1 The 'gpt-5' model is not supported when using Codex");
  // claude-4 has no plan entry, so it comes back notReady. codex-3 runs although the mask requests
  // only claudeCode, so account requests are not limited by the mask.
  const std::vector<WakeKey> requests = {{"claude-2", WakeTarget::claudeCode},
                                         {"claude-4", WakeTarget::claudeCode},
                                         {"codex-3", WakeTarget::codex}};
  const auto results = wake_targets_run(wake_target_bit(WakeTarget::claudeCode), requests, plan);
  // gpt-5 is refused and no listing is scripted, so codex-3 reruns with gpt-5.6-luna, the first
  // built-in candidate other than the refused model.
  EXPECT_EQ(results,
            (std::vector<TargetResult>{
                result(WakeTarget::claudeCode, WakeOutcome::ok),
                result(WakeTarget::claudeCode, WakeOutcome::ok, {}, {}, {}, "claude-2"),
                result(WakeTarget::claudeCode, WakeOutcome::notReady, {}, {}, {}, "claude-4"),
                result(WakeTarget::codex, WakeOutcome::ok, {}, WakeReason::modelUnsupported,
                       "gpt-5.6-luna", "codex-3"),
            }));
  ASSERT_EQ(runs(claude2).size(), 1u);
  EXPECT_EQ(runs(claude2)[0].env.at("CLAUDE_CONFIG_DIR"), claude2.string());
  // The pair goes with every run of the account: start, list and rerun.
  const auto codex = runs(codex3);
  ASSERT_EQ(codex.size(), 3u);
  for (const auto& run : codex) EXPECT_EQ(run.env.at("CODEX_HOME"), codex3.string());
  // The plain codex target was not requested, so its own folder records nothing.
  EXPECT_TRUE(runs(codex_dir()).empty());
}

}  // namespace
}  // namespace tally
