#include "keyed/github/github_tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "keyed/github/github_test_support.h"

namespace tally {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

Tokens tokens(std::string access, std::optional<std::string> refresh = std::nullopt,
              std::optional<int64_t> expires = std::nullopt,
              std::optional<int64_t> refresh_expires = std::nullopt) {
  return Tokens{std::move(access), std::move(refresh), expires, refresh_expires};
}

TEST(GithubTokenAnswer, ReadsTokensAndExpiries) {
  struct Case {
    std::string body;
    std::optional<Tokens> want;
  };
  const std::string long_token(513, 'a');
  const Case cases[] = {
      {R"({"access_token":"gho_a","token_type":"Bearer","expires_in":28800})",
       tokens("gho_a", std::nullopt, 1000 + 28800 * 1000)},
      {R"({"access_token":"gho_a","token_type":"mac"})", std::nullopt},
      {R"({"access_token":"gho_a"})", tokens("gho_a")},
      {R"({"access_token":"gho_a","token_type":7})", tokens("gho_a")},
      {R"({"access_token":"gho_a","expires_in":0,"refresh_token_expires_in":-5})", tokens("gho_a")},
      {R"({"access_token":"gho_a","expires_in":3.5,"refresh_token_expires_in":"60"})",
       tokens("gho_a")},
      // A lifetime past the end of time stays at the end instead of overflowing.
      {R"({"access_token":"gho_a","expires_in":4611686018427387904,
           "refresh_token_expires_in":18446744073709551615})",
       tokens("gho_a", std::nullopt, kMax, kMax)},
      {R"({"access_token":"gho a"})", std::nullopt},
      {R"({"access_token":")" + long_token + R"("})", std::nullopt},
      {R"({"access_token":")" + long_token.substr(1) + R"("})", tokens(long_token.substr(1))},
      {R"({"access_token":"gho_a","refresh_token":"ghr b","refresh_token_expires_in":10})",
       tokens("gho_a", std::nullopt, std::nullopt, 11000)},
      {R"({"access_token":"gho_a","refresh_token":"ghr_b"})", tokens("gho_a", "ghr_b")},
      {R"({"error":"bad_verification_code"})", std::nullopt},
      {R"(["gho_a"])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(github_token_answer_parse(json::parse(c.body), 1000), c.want) << c.body;
  }
}

TEST(GithubTokenRecord, WrittenInOrderAndReadInBothForms) {
  EXPECT_EQ(github_tokens_write(tokens("gho_a", std::nullopt, 5)),
            R"({"access":"gho_a","refresh":null,"expires_at":5,"refresh_expires_at":null})");
  const Tokens full = tokens("gho_a", "ghr_b", 5, 6);
  EXPECT_EQ(github_tokens_parse(github_tokens_write(full)), full);

  struct Case {
    const char* text;
    std::optional<Tokens> want;
  };
  const Case cases[] = {
      {R"({"access":"gho_a","other":1})", tokens("gho_a")},
      {R"(["gho_a","ghr_b",5,null])", tokens("gho_a", "ghr_b", 5)},
      {R"(["gho_a","ghr_b",5])", std::nullopt},
      {R"({"refresh":"ghr_b"})", std::nullopt},
      {"not json", std::nullopt},
      // Stored by other means: checked before it could go into a header.
      {R"({"access":"gho_a\r\nX-Injected: 1"})", std::nullopt},
      {R"({"access":"gho_a","refresh":"ghr b"})", tokens("gho_a")},
      {R"({"access":"gho_a","expires_at":"soon"})", std::nullopt},
      {R"({"access":"gho_a","expires_at":1.5})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(github_tokens_parse(c.text), c.want) << c.text;
}

TEST(GithubTokenStore, LoadedOnlyWithAClientId) {
  test::ScopedSecrets secrets;
  secrets.put(R"({"access":"gho_a"})");
  {
    test::ScopedGithubSeams seams({std::string(), "", ""});
    EXPECT_FALSE(github_tokens_load());
    EXPECT_FALSE(github_tokens_load_blocking());
    EXPECT_EQ(secrets.store.lookups, 0);
  }
  test::ScopedGithubSeams seams({std::string("Iv1.test"), "", ""});
  EXPECT_EQ(github_tokens_load_blocking(), tokens("gho_a"));
}

TEST(GithubTokenStore, SavesWhatLoadsBack) {
  test::ScopedSecrets secrets;
  test::ScopedGithubSeams seams({std::string("Iv1.test"), "", ""});
  const Tokens saved = tokens("gho_a", "ghr_b", 7, 8);
  EXPECT_EQ(github_tokens_save_blocking(saved), std::nullopt);
  EXPECT_EQ(secrets.github_item(), github_tokens_write(saved));
  keystore_cache_reset();
  EXPECT_EQ(github_tokens_load(), saved);

  EXPECT_EQ(github_tokens_save(tokens("gho a")), "github: could not save");
  secrets.store.refuse = true;
  EXPECT_EQ(github_tokens_save(tokens("gho_c")), "GitHub key store unavailable");
  EXPECT_EQ(github_tokens_load(), saved);
}

TEST(GithubTokenStore, UnreadableRecordCountsAsNone) {
  test::ScopedSecrets secrets;
  test::ScopedGithubSeams seams({std::string("Iv1.test"), "", ""});
  secrets.put("gho_plain_text");
  EXPECT_FALSE(github_tokens_load());
}

}  // namespace
}  // namespace tally
