#include "run/key_scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tally {
namespace {

TEST(KeyFailureScrub, TakesOutTheKeyWholeOrInPieces) {
  const std::string key = "sk-or-v1-0123456789abcdefXYZ";
  const std::pair<std::string, std::string> cases[] = {
      {"OpenRouter key not accepted", "OpenRouter key not accepted"},
      {"openrouter: HTTP 500 server_error", "openrouter: HTTP 500 server_error"},
      {"openrouter: says " + key + " is bad", "openrouter: says <key> is bad"},
      // Quoted by a parser: punctuation gone, cut to 40, glued to other text.
      {"openrouter: unexpected answer, fields data,skorv10123456789abcdef",
       "openrouter: unexpected answer, fields data,<key>"},
      {"openrouter: HTTP 400 bad_6789abcdXYZ", "openrouter: HTTP 400 <key>"},
      // Seven characters in a row are not enough to call a word part of the key.
      {"openrouter: HTTP 400 3456789", "openrouter: HTTP 400 3456789"},
      {"openrouter:\nline two", "openrouter: | line two"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(key_failure_scrub(text, key), want) << text;
  }
  EXPECT_EQ(key_failure_scrub("a short key abc", "abc"), "a short key <key>");
}

}  // namespace
}  // namespace tally
