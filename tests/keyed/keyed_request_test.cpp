// The keyed requests against one loopback HTTPS fake of the six providers: which endpoints
// are tried and remembered, which failure wins, what goes into the headers, and the key,
// redirect and cut-body rules.
#include "keyed/keyed_request.h"

#include <gtest/gtest.h>

#include "keyed/key_hosts.h"
#include "support/provider_fake.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/ending.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using test::ProviderFake;
using Strings = std::vector<std::string>;

constexpr const char* kMiniMaxOk = R"({"base_resp":{"status_code":0},"model_remains":[]})";
constexpr const char* kKimiAnswerOk = R"({"code":0,"data":{"available_balance":4.5}})";
constexpr const char* kOpenRouterOk = R"({"data":{"usage":1.25,"limit":null}})";

// A request's time limit far beyond what an answer over loopback takes, even under the
// sanitizers on a busy machine: only a region that never answers runs it out.
constexpr auto kFarLimit = 30s;
// The limit a test sets for a region that never answers, once the regions before it have
// answered: it is meant to run out.
constexpr auto kRunsOut = 400ms;

class KeyedRequests : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.ready());
    keyed_test_base_set(fake_.base());
    keyed_test_trust_set(fake_.trust_file());
    keyed_time_limit_set(kFarLimit);
  }
  void TearDown() override {
    keyed_test_base_set({});
    keyed_test_trust_set({});
    keyed_time_limit_set(0ms);
  }
  Outcome read(std::string_view id, const std::string& key = "k-123") {
    return keyed_read(*keyed_source_by_id(id), key, dir_.path());
  }
  json hosts() { return key_hosts_read(dir_.path()); }

  ProviderFake fake_;
  test::TempDir dir_;
};

TEST_F(KeyedRequests, RegionThatTookTheKeyIsRememberedAndAskedAlone) {
  fake_.script("kimi/intl", 401, "{}");
  fake_.script("kimi/cn", 200, kKimiAnswerOk);
  Outcome first = read("kimi");
  ASSERT_TRUE(first.value) << first.error;
  EXPECT_EQ(first.value->at("currency"), "CNY");
  EXPECT_EQ(hosts(), json::parse(R"({"kimi":"cn"})"));
  EXPECT_EQ(fake_.sources_seen(), (Strings{"kimi/intl", "kimi/cn"}));

  fake_.clear();
  ASSERT_TRUE(read("kimi").value);
  EXPECT_EQ(fake_.sources_seen(), Strings{"kimi/cn"});

  // A remembered region that now rejects the key fails there, and stays remembered.
  fake_.clear();
  fake_.script("kimi/cn", 401, "{}");
  EXPECT_EQ(read("kimi").error, "Kimi key not accepted");
  EXPECT_EQ(fake_.sources_seen(), Strings{"kimi/cn"});
  EXPECT_EQ(hosts(), json::parse(R"({"kimi":"cn"})"));
}

TEST_F(KeyedRequests, RegionNamingNoEndpointIsReplaced) {
  key_hosts_set(dir_.path(), "minimax", "eu");
  key_hosts_set(dir_.path(), "kimi", "intl");
  fake_.script("minimax/intl", 500, "{}");
  fake_.script("minimax/cn", 200, kMiniMaxOk);
  ASSERT_TRUE(read("minimax").value);
  EXPECT_EQ(fake_.sources_seen(), (Strings{"minimax/intl", "minimax/cn"}));
  EXPECT_EQ(hosts(), json::parse(R"({"kimi":"intl","minimax":"cn"})"));
}

TEST_F(KeyedRequests, FirstErrorThenLastRejectionDecideAFailedRead) {
  struct Case {
    ProviderFake::Reply intl, cn;
    const char* error;
  };
  const Case cases[] = {
      {{401, "{}", {}, {}}, {0, "", ProviderFake::Mode::never, {}}, "minimax: timed out"},
      {{401, "{}", {}, {}}, {403, "{}", {}, {}}, "MiniMax key not accepted"},
      // A status code in an answer of 200 that rejects the key, then an HTTP error.
      {{200, R"({"base_resp":{"status_code":2049}})", {}, {}},
       {502, R"({"error":{"type":"bad-gw"}})", {}, {}},
       "minimax: HTTP 502 badgw"},
      {{200, R"({"base_resp":{"status_code":1002}})", {}, {}},
       {401, "{}", {}, {}},
       "minimax: error 1002"},
  };
  for (const auto& c : cases) {
    // The first region answers under the far limit; when the second never answers, the
    // limit is made short as the first's request arrives, before the second is sent.
    keyed_time_limit_set(kFarLimit);
    fake_.arrived("minimax/intl",
                  c.cn.mode == ProviderFake::Mode::never
                      ? std::function<void()>([] { keyed_time_limit_set(kRunsOut); })
                      : nullptr);
    fake_.clear();
    fake_.script("minimax/intl", c.intl);
    fake_.script("minimax/cn", c.cn);
    EXPECT_EQ(read("minimax").error, c.error);
    EXPECT_EQ(fake_.sources_seen(), (Strings{"minimax/intl", "minimax/cn"})) << c.error;
    EXPECT_EQ(hosts(), json::object()) << "a failed read remembers nothing";
  }
}

TEST_F(KeyedRequests, AnswerOfUnknownShapeStopsTheTriesAndIsRemembered) {
  fake_.script("kimi/intl", 200, R"({"data":{"balance":1}})");
  fake_.script("kimi/cn", 200, kKimiAnswerOk);
  EXPECT_EQ(read("kimi").error, "kimi: unexpected answer, fields data / data: balance");
  EXPECT_EQ(fake_.sources_seen(), Strings{"kimi/intl"});
  EXPECT_EQ(hosts(), json::parse(R"({"kimi":"intl"})"));
}

TEST_F(KeyedRequests, SingleEndpointSourcesNeverWriteTheHostsFile) {
  fake_.script("openrouter/intl", 200, kOpenRouterOk);
  ASSERT_TRUE(read("openrouter").value);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "key-hosts.json"));
}

TEST_F(KeyedRequests, StatusErrorsCarryTheAnswersCode) {
  fake_.script("openrouter/intl", 500, R"({"error":{"code":"rate-limit!"}})");
  EXPECT_EQ(read("openrouter").error, "openrouter: HTTP 500 ratelimit");
  fake_.script("openrouter/intl", 500, "<html>busy</html>");
  EXPECT_EQ(read("openrouter").error, "openrouter: HTTP 500");
}

TEST_F(KeyedRequests, KeyGoesInTheSourcesHeaderWithTheQueryOfTheMonth) {
  ScopedClock at(std::make_shared<FakeClock>(1742036400000));  // 2025-03-15T11:00:00Z
  fake_.script("anthropic/intl", 200, R"({"data":[],"has_more":false})");
  fake_.script("openai/intl", 200, R"({"data":[]})");
  read("anthropic", "sk-ant-admin01-abc");
  read("openai", "sk-admin-xyz");
  auto seen = fake_.seen();
  ASSERT_EQ(seen.size(), 2u);
  const auto& anthropic = seen[0];
  EXPECT_EQ(anthropic.path, "/v1/organizations/cost_report");
  EXPECT_EQ(anthropic.query, "?starting_at=2025-03-01T00:00:00Z&bucket_width=1d&limit=31");
  EXPECT_EQ(anthropic.header("x-api-key"), "sk-ant-admin01-abc");
  EXPECT_EQ(anthropic.header("anthropic-version"), "2023-06-01");
  EXPECT_FALSE(anthropic.headers.count("Authorization"));
  const auto& openai = seen[1];
  EXPECT_EQ(openai.path, "/v1/organization/costs");
  EXPECT_EQ(openai.query, "?start_time=1740787200&bucket_width=1d&limit=31");
  EXPECT_EQ(openai.header("Authorization"), "Bearer sk-admin-xyz");
  EXPECT_EQ(openai.header("Accept"), "application/json");
  EXPECT_FALSE(openai.headers.count("x-api-key"));
}

TEST_F(KeyedRequests, KeyThatCannotGoInAHeaderSendsNothing) {
  fake_.script("deepseek/intl", 200, R"({"balance_infos":[]})");
  for (const std::string& key :
       Strings{"abc\r\nX-Evil: 1", "abc\n", "a b", "", std::string(513, 'k')}) {
    EXPECT_EQ(read("deepseek", key).error, "DeepSeek key looks wrong");
  }
  EXPECT_TRUE(fake_.seen().empty());
}

TEST_F(KeyedRequests, RedirectsAreNotFollowed) {
  fake_.script("openrouter/intl",
               {302, fake_.base() + "/deepseek/intl/steal", ProviderFake::Mode::redirect, {}});
  EXPECT_EQ(read("openrouter").error, "openrouter: HTTP 302");
  EXPECT_EQ(fake_.sources_seen(), Strings{"openrouter/intl"});
}

TEST_F(KeyedRequests, CutBodyKeepsItsStatus) {
  fake_.script("kimi/intl", {401, R"({"error":{"mess)", ProviderFake::Mode::cut, {}});
  fake_.script("kimi/cn", {200, R"({"code":0,"da)", ProviderFake::Mode::cut, {}});
  // The rejection still counts as one; the cut 200 is an answer of no known shape.
  EXPECT_EQ(read("kimi").error, "kimi: unexpected answer, fields none");
  EXPECT_EQ(fake_.sources_seen(), (Strings{"kimi/intl", "kimi/cn"}));
}

TEST(KeyedTransport, UnreachableAndUntrustedHostsAreFailures) {
  test::TempDir dir;
  const KeyedSource& deepseek = *keyed_source_by_id("deepseek");
  keyed_test_base_set("https://127.0.0.1:" + std::to_string(test::closed_port()));
  EXPECT_EQ(keyed_read(deepseek, "k", dir.path()).error, "deepseek: could not connect");
  {
    // The fake's certificate is trusted only when handed over as the trust anchor.
    ProviderFake fake;
    fake.script("deepseek/intl", 200, R"({"balance_infos":[]})");
    keyed_test_base_set(fake.base());
    EXPECT_EQ(keyed_read(deepseek, "k", dir.path()).error, "deepseek: request failed");
    EXPECT_TRUE(fake.seen().empty());
  }
  keyed_test_base_set({});
}

// A request the program's end refuses or cuts says so, as every read the end stops does.
TEST(KeyedTransport, ARequestTheEndStopsSaysTheProgramIsEnding) {
  test::TempDir dir;
  const KeyedSource& deepseek = *keyed_source_by_id("deepseek");
  ProviderFake fake;
  ASSERT_TRUE(fake.ready());
  fake.script("deepseek/intl", 200, R"({"is_available":true,"balance_infos":[]})");
  keyed_test_base_set(fake.base());
  keyed_test_trust_set(fake.trust_file());
  program_ending_begin();
  EXPECT_EQ(keyed_read(deepseek, "k", dir.path()).error, "deepseek: the program is ending");
  program_ending_reset();
  keyed_test_base_set({});
  keyed_test_trust_set({});
}

TEST(KeyedTransport, RequestsResumeTheHostsSessionAndAnotherServerThereIsStillChecked) {
  test::TempDir dir;
  const KeyedSource& deepseek = *keyed_source_by_id("deepseek");
  constexpr const char* kOk = R"({"is_available":true,"balance_infos":[]})";
  int port = 0;
  const auto trust = dir.path() / "trusted.pem";
  {
    ProviderFake good;
    ASSERT_TRUE(good.ready());
    good.script("deepseek/intl", 200, kOk);
    std::filesystem::copy_file(good.trust_file(), trust);
    keyed_test_base_set(good.base());
    keyed_test_trust_set(trust.string());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(keyed_read(deepseek, "k", dir.path()).error, "") << i;
    // Each request is a client and a connection of its own; the later ones resume.
    EXPECT_EQ(good.seen().size(), 3u);
    EXPECT_GE(good.sessions_resumed(), 2);
    port = good.port();
  }
  // Another server at the same address, whose certificate the client does not trust: the
  // session kept for that address does not stand in for the check.
  ProviderFake other(port);
  ASSERT_TRUE(other.ready());
  other.script("deepseek/intl", 200, kOk);
  EXPECT_EQ(keyed_read(deepseek, "k", dir.path()).error, "deepseek: request failed");
  EXPECT_TRUE(other.seen().empty());
  EXPECT_EQ(other.sessions_resumed(), 0);
  keyed_test_base_set({});
  keyed_test_trust_set({});
}

TEST(KeyedRequestList, OneRequestPerEndpointWithTheQuery) {
  keyed_test_base_set({});
  auto kimi = keyed_requests_build(*keyed_source_by_id("kimi"), 0);
  ASSERT_EQ(kimi.size(), 2u);
  EXPECT_EQ(kimi[0].region, "intl");
  EXPECT_EQ(kimi[1].region, "cn");
  EXPECT_TRUE(kimi[0].url.starts_with("https://"));
  EXPECT_TRUE(kimi[1].url.ends_with("/v1/users/me/balance"));
  EXPECT_NE(kimi[0].url, kimi[1].url);
  auto openai = keyed_requests_build(*keyed_source_by_id("openai"), 1742036400000);
  ASSERT_EQ(openai.size(), 1u);
  EXPECT_TRUE(openai[0].url.ends_with(
      "/v1/organization/costs?start_time=1740787200&bucket_width=1d&limit=31"));
}

}  // namespace
}  // namespace tally
