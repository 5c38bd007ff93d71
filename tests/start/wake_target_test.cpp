/*
 * Checks the text forms of wake targets and account keys, and the JSON written for wake results.
 * The first test gives each text to both wake_target_parse and wake_key_parse, so each case also
 * shows which of the two accepts it. Each accepted key is then written back through wake_key_text.
 * The second test compares wake_results_json with the expected text byte for byte, then parses
 * that output with json_parse to show it is valid JSON.
 */
#include "start/wake_target.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(WakeTarget, TargetsAndAccountTargetsParseExactly) {
  // Each case gives the answer of both parsers. No case sets both, so a bare target name is never
  // read as a key and a key text is never read as a target.
  struct Case {
    const char* text;
    std::optional<WakeTarget> target;
    std::optional<WakeKey> key;
  };
  // Names match exactly, with case and surrounding spaces counted. A key is target@account with a
  // single @. The account must carry the prefix of its own target (claude- for claudeCode, codex-
  // for codex), and antigravity targets take none. claude-1, claude-05 and empty halves are
  // refused, while claude-5 and codex-12 parse.
  const Case cases[] = {
      {"claudeCode", WakeTarget::claudeCode, std::nullopt},
      {"codex", WakeTarget::codex, std::nullopt},
      {"antigravityGemini", WakeTarget::antigravityGemini, std::nullopt},
      {"antigravityClaude", WakeTarget::antigravityClaude, std::nullopt},
      {"claudecode", std::nullopt, std::nullopt},
      {" codex", std::nullopt, std::nullopt},
      {"codex ", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"claudeCode@claude-2", std::nullopt, WakeKey{"claude-2", WakeTarget::claudeCode}},
      {"codex@codex-4", std::nullopt, WakeKey{"codex-4", WakeTarget::codex}},
      {"codex@claude-2", std::nullopt, std::nullopt},
      {"claudeCode@codex-2", std::nullopt, std::nullopt},
      {"antigravityClaude@claude-2", std::nullopt, std::nullopt},
      {"claudeCode@claude-2@x", std::nullopt, std::nullopt},
      {"claudeCode@claude-5", std::nullopt, WakeKey{"claude-5", WakeTarget::claudeCode}},
      {"codex@codex-12", std::nullopt, WakeKey{"codex-12", WakeTarget::codex}},
      {"claudeCode@claude-05", std::nullopt, std::nullopt},
      {"claudeCode@claude-1", std::nullopt, std::nullopt},
      {"claudeCode@", std::nullopt, std::nullopt},
      {"@claude-2", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Puts the case's text on every failure reported in this pass.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wake_target_parse(c.text), c.target);
    EXPECT_EQ(wake_key_parse(c.text), c.key);
    // Only accepted keys are written back, and the written text must equal the input, so parsing
    // and writing undo each other for every valid key.
    if (c.key) {
      EXPECT_EQ(wake_key_text(*c.key), c.text);
    }
  }
}

TEST(WakeTarget, ResultsAreCompactWithOnlyThePresentMembers) {
  struct Case {
    std::vector<TargetResult> results;
    const char* json_text;
  };
  // An absent optional member leaves its key out rather than writing null. Present members keep
  // the order target, outcome, code, reason, model, account, and a code of -1 is written as a
  // plain negative number.
  const Case cases[] = {
      {{}, "[]"},
      {{{WakeTarget::codex, WakeOutcome::exit, 1, WakeReason::limit, std::nullopt, std::nullopt}},
       R"([{"target":"codex","outcome":"exit","code":1,"reason":"limit"}])"},
      {{{WakeTarget::claudeCode, WakeOutcome::exit, -1, std::nullopt, std::nullopt, std::nullopt},
        {WakeTarget::antigravityClaude, WakeOutcome::timeout, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt}},
       R"([{"target":"claudeCode","outcome":"exit","code":-1},)"
       R"({"target":"antigravityClaude","outcome":"timeout"}])"},
      {{{WakeTarget::codex, WakeOutcome::ok, std::nullopt, WakeReason::modelUnsupported,
         "gpt-6-luna", "codex-2"}},
       R"([{"target":"codex","outcome":"ok","reason":"modelUnsupported","model":"gpt-6-luna",)"
       R"("account":"codex-2"}])"},
      // Texts are escaped.
      {{{WakeTarget::codex, WakeOutcome::noStart, std::nullopt, std::nullopt, "a\"b\\c\n",
         std::nullopt}},
       R"([{"target":"codex","outcome":"noStart","model":"a\"b\\c\n"}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wake_results_json(c.results), c.json_text);
    // The second check shows the output is valid JSON, for example with the escaped quote,
    // backslash and line feed, which the byte comparison alone does not prove.
    EXPECT_TRUE(json_parse(wake_results_json(c.results)).has_value());
  }
}

}  // namespace
}  // namespace tally
