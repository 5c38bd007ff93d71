#include "keyed/github/github_client.h"

#include <gtest/gtest.h>

#include <string>

#include "keyed/github/github_test_support.h"
#include "keyed/github/github_tokens.h"
#include "support/closed_port.h"

namespace tally {
namespace {

constexpr const char* kClientExpired = "copilot: app sign-in expired (not signed in)";

TEST(GithubClientId, CountsOnlyInItsForm) {
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {{"Iv1.abc_DEF-9", true},
                        {std::string(64, 'a'), true},
                        {std::string(65, 'a'), false},
                        {"", false},
                        {"a b", false},
                        {"caf\xC3\xA9", false},
                        {"a/b", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(github_client_id_valid(c.id), c.valid) << c.id;
    test::ScopedGithubSeams seams({c.id, "", ""});
    EXPECT_EQ(github_client_id_get().has_value(), c.valid) << c.id;
  }
}

TEST(GithubClient, AddressesOnlyUnderItsBases) {
  test::ScopedGithubSeams seams({std::nullopt, "https://gh.example/", "https://api.gh.example"});
  const auto built = github_client_build();
  ASSERT_TRUE(built.client);
  EXPECT_EQ(built.client->web_base, "https://gh.example");
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://gh.example/login/device/code", true},       {"https://api.gh.example/user", true},
      {"https://gh.example.evil/login/device/code", false}, {"https://gh.example", false},
      {"https://api.gh.example@evil.example/user", false},  {"http://gh.example/login", false},
  };
  for (const auto& c : cases) {
    const auto refused = github_url_allowed(*built.client, c.url);
    EXPECT_EQ(!refused.has_value(), c.allowed) << c.url;
    if (refused) {
      EXPECT_EQ(*refused, "github: host not allowed");
    }
  }
}

TEST(GithubClient, ShippedBuildHasGithubsAddressesAndNoClientId) {
  const auto built = github_client_build();
  ASSERT_TRUE(built.client);
  EXPECT_EQ(built.client->web_base, "https://github.com");
  EXPECT_EQ(built.client->api_base, "https://api.github.com");
  EXPECT_FALSE(github_client_id_get());
}

TEST(GithubForm, EveryFieldIsPercentEncoded) {
  EXPECT_EQ(form_fields_encode({{"client_id", "Iv1.a_b-c~d"},
                                {"device_code", "a&b=c+d e/\xC3\xA9%"},
                                {"grant_type", "urn:ietf:params"}}),
            "client_id=Iv1.a_b-c~d&device_code=a%26b%3Dc%2Bd%20e%2F%C3%A9%25"
            "&grant_type=urn%3Aietf%3Aparams");
}

class GithubPost : public testing::Test {
 protected:
  GithubClient client() {
    auto built = github_client_build();
    return *built.client;
  }
  test::GithubFake fake_;
  test::ScopedGithubSeams seams_{{std::string("Iv1.test"), fake_.web(), fake_.api()}};
};

TEST_F(GithubPost, SendsTheFormAndReadsAnyStatus) {
  fake_.script("/web/login/device/code", {{400, R"(  {"error":"device_flow_disabled"} )"}});
  const auto got =
      github_form_post(client(), client().web_base, "/login/device/code", {{"client_id", "a b"}});
  ASSERT_TRUE(got.answer) << got.error;
  EXPECT_EQ(got.answer->status, 400);
  EXPECT_EQ(got.answer->body, json::parse(R"({"error":"device_flow_disabled"})"));
  const auto log = fake_.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, "client_id=a%20b");
  EXPECT_EQ(log[0].accept, "application/json");
  EXPECT_EQ(log[0].content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(log[0].user_agent, "Tallymere");

  fake_.script("/web/x", {{200, "<html>"}});
  const auto html = github_form_post(client(), client().web_base, "/x", {});
  ASSERT_TRUE(html.answer);
  EXPECT_TRUE(html.answer->body.is_null());
}

TEST_F(GithubPost, RefusedAndUnreachableAddresses) {
  auto refused = github_form_post(client(), client().web_base, ".evil/login", {});
  EXPECT_EQ(refused.error, "github: host not allowed");
  EXPECT_TRUE(fake_.log().empty());

  const test::ClosedPort port;
  ASSERT_NE(port.port(), 0);
  GithubClient closed = client();
  closed.web_base = port.base();
  auto unreachable = github_form_post(closed, closed.web_base, "/login", {});
  EXPECT_EQ(unreachable.error, "copilot: could not reach GitHub");
}

TEST_F(GithubPost, TokenThatIsNotPlainIsNeverSent) {
  const auto got = github_get(client(), "user", "gho_a\r\nX-Injected: 1");
  EXPECT_EQ(got.error, kClientExpired);
  EXPECT_TRUE(fake_.log().empty());
}

TEST_F(GithubPost, RefreshAsksOnlyWithALiveRefreshToken) {
  const Tokens no_refresh{"gho_a", std::nullopt, 1, std::nullopt};
  const Tokens spent{"gho_a", "ghr_b", 1, 5000};
  EXPECT_EQ(github_tokens_refresh(client(), no_refresh, "Iv1.test", 1000).error, kClientExpired);
  EXPECT_EQ(github_tokens_refresh(client(), spent, "Iv1.test", 5000).error, kClientExpired);
  EXPECT_TRUE(fake_.log().empty());

  fake_.script("/web/login/oauth/access_token",
               {{200, R"({"error":"bad_refresh_token"})"},
                {200, R"({"access_token":"gho_new","refresh_token":"ghr_new","expires_in":60})"}});
  EXPECT_EQ(github_tokens_refresh(client(), spent, "Iv1.test", 1000).error, kClientExpired);
  const auto fresh = github_tokens_refresh(client(), spent, "Iv1.test", 1000);
  ASSERT_TRUE(fresh.tokens) << fresh.error;
  EXPECT_EQ(*fresh.tokens, (Tokens{"gho_new", "ghr_new", 61000, std::nullopt}));
  const auto log = fake_.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].body, "client_id=Iv1.test&grant_type=refresh_token&refresh_token=ghr_b");
}

}  // namespace
}  // namespace tally
