/*
 * Checks the model pickers. agy_models_parse reads tab-separated listing lines into ids, and
 * agy_model_choose picks one id per Antigravity target by an ordered pattern list, falling back to
 * a constant. codex_models_parse reads a JSON or loosely scanned listing, and codex_model_choose
 * ranks names by tier word, then by model_version_parse's numbers, skipping a refused name.
 * rejected_model_extract and model_name_valid cover the text a refusal arrives in and the names
 * that may go on a command line.
 */
#include "start/model_choice.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

using Models = std::vector<std::string>;

TEST(AgyModels, ListingLinesAndChoiceByPattern) {
  const std::string listing =
      "gemini-3-pro-low\tGemini Pro (low)\r\n"
      "  gemini-3-flash-low \tGemini Flash (low)\n"
      "no tab on this line\n"
      "-bad\tstarts with a dash\n"
      "bad/id\tslash\n"
      "\tempty id\n"
      "CLAUDE-SONNET-4-LOW\tSonnet\n"
      "gpt-oss.1\tother";
  // Only lines with a tab and a non-empty id are kept, with the id trimmed of spaces and of the \r
  // of a CRLF ending. An id that starts with a dash or holds a slash is dropped, while upper case
  // and dots pass.
  const Models ids = agy_models_parse(listing);
  EXPECT_EQ(ids,
            (Models{"gemini-3-pro-low", "gemini-3-flash-low", "CLAUDE-SONNET-4-LOW", "gpt-oss.1"}));

  struct Case {
    WakeTarget target;
    Models models;
    const char* chosen;
  };
  // Each case pairs a target and its listing with the expected pick. An id matching no pattern of
  // the target, or an empty listing, falls back to kAgyGeminiDefault or kAgyClaudeDefault.
  const Case cases[] = {
      // The first pattern wins over the list's order, in either order.
      {WakeTarget::antigravityGemini,
       {"gemini-3-pro-low", "gemini-3-flash-low"},
       "gemini-3-flash-low"},
      {WakeTarget::antigravityGemini,
       {"gemini-3-flash-low", "gemini-3-pro-low"},
       "gemini-3-flash-low"},
      {WakeTarget::antigravityGemini,
       {"gemini-3-pro-high", "gemini-2-pro-low"},
       "gemini-2-pro-low"},
      {WakeTarget::antigravityGemini, {"claude-x-low", "gemini-3-pro-high"}, "gemini-3-pro-high"},
      // Case-insensitive.
      {WakeTarget::antigravityClaude, {"CLAUDE-SONNET-4-LOW"}, "CLAUDE-SONNET-4-LOW"},
      {WakeTarget::antigravityClaude,
       {"claude-opus-4-low", "claude-sonnet-4-high"},
       "claude-opus-4-low"},
      {WakeTarget::antigravityClaude, {"gemini-3-flash-low"}, kAgyClaudeDefault},
      {WakeTarget::antigravityGemini, {}, kAgyGeminiDefault},
      {WakeTarget::antigravityClaude, {}, kAgyClaudeDefault},
  };
  for (const Case& c : cases) EXPECT_EQ(agy_model_choose(c.target, c.models), c.chosen);
  // Text with no tab on any line gives no ids, so a failed listing leads to the default model.
  EXPECT_EQ(agy_models_parse("failed to list models"), Models{});
}

TEST(CodexModels, ChoiceByTierThenVersion) {
  struct Case {
    Models models;
    std::optional<std::string> rejected;
    std::optional<std::string> chosen;
  };
  // Smaller version numbers win: [2, 9] ranks before [2, 10], and a number list that is a prefix
  // of another ranks first. A name with no number sorts last, since it parses as UINT32_MAX. When
  // removing the refused name leaves nothing, the result is nullopt, so no rerun follows.
  const Case cases[] = {
      {{}, std::nullopt, "gpt-5.6-luna"},  // built-in list: [5, 6] before [6]
      {{}, "gpt-5.6-luna", "gpt-6-luna"},
      {{"gpt-9", "gpt-1-mini"}, std::nullopt, "gpt-1-mini"},  // tier 0 before tier 2
      {{"gpt-9", "o-MINI"}, std::nullopt, "o-MINI"},          // tier words in any case
      {{"gpt-1-spark", "gpt-9-nano"}, std::nullopt, "gpt-9-nano"},
      {{"m-2.10", "m-2.9"}, std::nullopt, "m-2.9"},                       // numbers, not text
      {{"m-2.9.1", "m-2.9"}, std::nullopt, "m-2.9"},                      // a prefix sorts first
      {{"m-99999999999", "m-4294967294"}, std::nullopt, "m-4294967294"},  // saturates
      {{"alpha", "beta"}, std::nullopt, "alpha"},                         // equal: the list's order
      {{"gpt-5"}, "gpt-5", std::nullopt},                                 // nothing left: no rerun
      {{"gpt-5", "gpt-5"}, "gpt-5", std::nullopt},
      {{"gpt-5", "GPT-5"}, "gpt-5", "GPT-5"},  // the refused name is matched exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.models.empty() ? "built-in" : c.models.front());
    EXPECT_EQ(codex_model_choose(c.models, c.rejected), c.chosen);
  }
  // Each run of digits becomes one number, in order. A trailing dot adds nothing, a value past 32
  // bits saturates to UINT32_MAX, and a name without digits gives a single UINT32_MAX.
  EXPECT_EQ(model_version_parse("gpt-5.6-luna"), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(model_version_parse("v1.2."), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(model_version_parse("x-4294967296.3"), (std::vector<uint32_t>{UINT32_MAX, 3}));
  EXPECT_EQ(model_version_parse("luna"), (std::vector<uint32_t>{UINT32_MAX}));
}

TEST(CodexModels, ListingParsedAsJsonElseScanned) {
  struct Case {
    const char* name;
    std::string text;
    Models slugs;
  };
  // With a models array, only object entries with a valid string slug are read: a visibility of
  // "hide" drops one, while "list" or a non-string value keeps it. Otherwise the text is scanned
  // for slug objects. Here "hidden" and "none", a name with a space, and the review and reserve
  // slugs are not taken.
  const Case cases[] = {
      {"json",
       R"(  {"models":[{"slug":"gpt-6-luna"},{"slug":"gpt-x","visibility":"hide"},
          {"slug":"gpt-7","visibility":"list"},{"slug":"gpt-8","visibility":3},
          {"slug":"-m"},{"slug":7},"gpt-9"]} )",
       {"gpt-6-luna", "gpt-7", "gpt-8"}},
      // The array decides alone, also when nothing in it is listed.
      {"json hidden only", R"({"models":[{"slug":"gpt-6","visibility":"hide"}]})", {}},
      {"json empty", R"({"models":[]})", {}},
      {"scan",
       "slug list:\n"
       R"({"slug": "gpt-a", "visibility":"list"} {"slug":"gpt-b","visibility": "hidden"})"
       R"( {"slug":"gpt-c-review"} {"slug":"gpt-reserve"} {"slug":"bad name"})"
       R"( {"slug":"gpt-d", "visibility":"none"} {"slug":"gpt-e"})",
       {"gpt-a", "gpt-e"}},
      {"scan without models array", R"({"data":[{"slug":"gpt-f"}]})", {"gpt-f"}},
      {"nothing", "error: unknown command", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codex_models_parse(c.text), c.slugs);
  }
}

TEST(CodexModels, RefusedModelAndValidNames) {
  struct Case {
    const char* text;
    std::optional<std::string> model;
  };
  // The name comes from a span in single quotes, double quotes or backticks next to the word
  // model. With no quoted name the result is nullopt.
  const Case cases[] = {
      {"error: The 'gpt-5.6-sol' model is not supported when using Codex", "gpt-5.6-sol"},
      {"the \"o9\" model does not exist", "o9"},
      {"stream error: Model `gpt-x` not available", "gpt-x"},
      {"unsupported model", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rejected_model_extract(c.text), c.model) << c.text;

  // A valid name has 1 to 80 characters such as letters, digits, dots, dashes and underscores. It
  // may not start with a dash, hold a space or hold a byte outside ASCII.
  EXPECT_TRUE(model_name_valid("gpt-5.6_x"));
  EXPECT_TRUE(model_name_valid(std::string(80, 'a')));
  EXPECT_FALSE(model_name_valid(std::string(81, 'a')));
  EXPECT_FALSE(model_name_valid(""));
  EXPECT_FALSE(model_name_valid("-c"));  // would be read as an option after -m
  EXPECT_FALSE(model_name_valid("gpt 5"));
  EXPECT_FALSE(model_name_valid("gpt\xC3\xA9"));
}

}  // namespace
}  // namespace tally
