// GitHub sign-in with a device code: the device-code answer's rules, and whole flows against
// a loopback GitHub with a fake clock, an in-memory secret store and a polling wait that
// returns at once (after moving the clock) or holds until the test lets it go.
#include "keyed/github/device_signin.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/refresh.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "keyed/github/github_test_support.h"
#include "keyed/github/github_tokens.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"

namespace tally {

// Defined in tally, outside the anonymous namespace, so gtest finds it by argument-dependent
// lookup and prints a failing FlowState as its JSON.
void PrintTo(const FlowState& state, std::ostream* out) {
  *out << json_dump(github_flow_json(state));
}

namespace {

using namespace std::chrono_literals;
using Reply = test::GithubFake::Reply;

// Start of the fake clock; the expiresAt values below are this plus the code's lifetime in
// milliseconds.
constexpr int64_t kSigninNow = 1'750'000'000'000;
// Device-code and token requests go to the web base of the loopback GitHub, not to its api base.
constexpr const char* kDevicePath = "/web/login/device/code";
constexpr const char* kTokenPath = "/web/login/oauth/access_token";

// user_code is upper-cased. expires_in is held between 60 and 1800 s and interval between 5 and 60
// s: 30 becomes 60, 1 becomes 5, 5000 becomes 1800 and 120 becomes 60. A negative expires_in, an
// interval of 7.0 or missing fields fall back to 900 and 5.
TEST(GithubDeviceCode, AnswerJudged) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: accepted
    std::string user_code = "";
    uint64_t expires_in = 0;
    uint64_t interval = 0;
  };
  const std::string ok = R"("device_code":"dc_1","user_code":"abcd-1234")";
  // Codes are refused when three characters long, when holding a space, or when a device code runs
  // to 101 characters. An error field wins over a usable code, and an error named Bad Code!
  // becomes unknown.
  const Case cases[] = {
      {200, "{" + ok + R"(,"expires_in":30,"interval":1})", "", "ABCD-1234", 60, 5},
      {200, "{" + ok + R"(,"expires_in":5000,"interval":120})", "", "ABCD-1234", 1800, 60},
      {200, "{" + ok + R"(,"expires_in":-5,"interval":7.0})", "", "ABCD-1234", 900, 5},
      {200, "{" + ok + "}", "", "ABCD-1234", 900, 5},
      {200, R"({"device_code":"a&b=c+d","user_code":"WDJB-MJHT"})", "", "WDJB-MJHT", 900, 5},
      {200, R"({"device_code":"dc_1","user_code":"abc"})",
       "github: unexpected answer, fields device_code,user_code"},
      {200, R"({"device_code":"dc_1","user_code":"ab cd"})",
       "github: unexpected answer, fields device_code,user_code"},
      {200, R"({"device_code":"d c","user_code":"abcd"})",
       "github: unexpected answer, fields device_code,user_code"},
      {200, R"({"device_code":")" + std::string(101, 'x') + R"(","user_code":"abcd"})",
       "github: unexpected answer, fields device_code,user_code"},
      {200, "[]", "github: unexpected answer, fields none"},
      {401, R"({"error":"incorrect_client_credentials"})", "github: client id not accepted"},
      {200, R"({"error":"incorrect_client_credentials"})", "github: client id not accepted"},
      {400, R"({"error":"device_flow_disabled"})", "github: device flow is off for this app"},
      {200, R"({"error":"Bad Code!",)" + ok + "}", "github: unknown"},
      {400, R"({"error":"slow_down"})", "github: slow_down"},
      {500, R"({"error":7})", "github: HTTP 500"},
  };
  for (const auto& c : cases) {
    DeviceCodeJudged got = github_device_code_judge({c.status, json::parse(c.body)});
    EXPECT_EQ(got.error, c.error) << c.body;
    if (c.error.empty() && got.code) {
      EXPECT_EQ(got.code->user_code, c.user_code) << c.body;
      EXPECT_EQ(got.code->expires_in, c.expires_in) << c.body;
      EXPECT_EQ(got.code->interval, c.interval) << c.body;
    }
    // A code is present exactly when there is no error.
    EXPECT_EQ(got.code.has_value(), c.error.empty()) << c.body;
  }
  // An empty error, or one of 41 characters, reads as unknown; an error that is not a string gives
  // no code at all.
  EXPECT_EQ(oauth_error_code(json::parse(R"({"error":""})")), "unknown");
  EXPECT_EQ(oauth_error_code(json::parse(R"({"error":")" + std::string(41, 'a') + "\"}")),
            "unknown");
  EXPECT_EQ(oauth_error_code(json::parse(R"({"error":{"code":"x"}})")), std::nullopt);
}

// The polling task's wait: records each wait, moves the clock on by it, runs a test's step
// and, while `hold` is set, blocks until the test lets it go. Shared so that a task still on
// its way out after a test cannot reach a fixture that is gone.
struct Waits {
  std::shared_ptr<FakeClock> clock;
  std::mutex mutex;
  std::condition_variable released;
  std::vector<int64_t> seen;  // seconds
  // While set, each wait blocks after running its step, until release().
  bool hold = false;
  std::function<void()> during;

  // Seconds are recorded by integer division, so a wait under a second records 0.
  void wait(std::chrono::milliseconds d) {
    std::function<void()> step;
    {
      std::unique_lock lock(mutex);
      seen.push_back(d.count() / 1000);
      clock->advance(d);
      // The step is copied under the lock and run outside it, so it may call back into the flow,
      // for example to cancel it, without holding the mutex.
      step = during;
    }
    if (step) step();
    std::unique_lock lock(mutex);
    // The predicate covers both a release that came before the wait and spurious wakeups.
    released.wait(lock, [this] { return !hold; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    // Notified after unlocking, so woken waiters do not block straight away on the mutex.
    released.notify_all();
  }
  std::vector<int64_t> list() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

class DeviceSignin : public testing::Test {
 protected:
  // No gh is on PATH, and refresh state and the flow start clean. The flow's sleep goes through
  // Waits, captured by shared pointer.
  void SetUp() override {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    e->set("PATH", (home_ / "bin").string());
    env_ = std::make_unique<ScopedEnv>(e);
    shared_state_reset();
    refresh_flags().pass_counter = 0;
    github_flow_reset();
    waits_->clock = clock_;
    github_flow_sleep_set([waits = waits_](std::chrono::milliseconds d) { waits->wait(d); });
  }
  // The flow is reset before a held wait is released, so a polling task can run to its end. Then
  // no refresh pass may still be running before shared state is reset.
  void TearDown() override {
    github_flow_reset();
    waits_->release();
    github_flow_sleep_set({});
    EXPECT_TRUE(test::eventually([] { return !refresh_flags().running; }));
    shared_state_reset();
  }

  void device_answer(const std::string& body) { fake_.script(kDevicePath, {{200, body}}); }
  // fake_ keeps its log across cases, so per-case counts are taken as differences.
  std::size_t requests_to(const std::string& target) {
    std::size_t n = 0;
    for (const auto& t : fake_.targets()) n += t == target ? 1 : 0;
    return n;
  }
  // Settled means the flow reached an outcome: it is neither idle nor still waiting.
  static bool settled() {
    const FlowState s = github_flow_get();
    return !std::holds_alternative<FlowWaiting>(s) && !std::holds_alternative<FlowIdle>(s);
  }
  // Starts a flow and waits for its outcome.
  FlowState run_flow() {
    DeviceStart started = github_device_start();
    EXPECT_TRUE(started.flow) << started.error;
    EXPECT_TRUE(test::eventually(settled));
    return github_flow_get();
  }
  // Grows when the Copilot slot is reset, which is how the tests see a sign-in or sign-out start
  // that source afresh.
  static uint64_t copilot_epoch() { return source_slot_lock(kCopilot).slot.epoch; }

  test::InstalledSources sources_;
  test::TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(kSigninNow);
  ScopedClock scoped_clock_{clock_};
  // Shared with the sleep hook installed in SetUp.
  std::shared_ptr<Waits> waits_ = std::make_shared<Waits>();
  test::ScopedSecrets secrets_;
  test::GithubFake fake_;
  // Declared after fake_, whose addresses it takes.
  test::ScopedGithubSeams seams_{{std::string("Iv1.test"), fake_.web(), fake_.api()}};
};

TEST_F(DeviceSignin, PollsAtGithubsPaceUntilTokensThenStoresThemAndStartsAPass) {
  device_answer(R"({"device_code":"dc&x=1+2","user_code":"abcd-1234","expires_in":900})");
  fake_.script(kTokenPath, {{200, R"({"error":"authorization_pending"})"},
                            {200, R"({"error":"slow_down","interval":7})"},
                            {400, R"({"error":"slow_down","interval":30})"},
                            {200, R"({"access_token":"gho_new","token_type":"bearer"})"}});
  const uint64_t epoch = copilot_epoch();

  DeviceStart started = github_device_start();
  ASSERT_TRUE(started.flow) << started.error;
  // expiresAt is now plus expires_in: kSigninNow + 900 000 ms.
  EXPECT_EQ(json_dump(*started.flow), R"({"state":"waiting","userCode":"ABCD-1234","expiresAt":)" +
                                          std::to_string(kSigninNow + 900'000) + "}");
  ASSERT_TRUE(test::eventually(settled));
  EXPECT_EQ(github_flow_json(github_flow_get()), ordered_json::parse(R"({"state":"done"})"));
  // 5 s, then +5 over an asked 7, then the asked 30 over +5.
  EXPECT_EQ(waits_->list(), (std::vector<int64_t>{5, 5, 10, 30}));
  EXPECT_EQ(github_tokens_parse(secrets_.github_item().value_or(""))->access, "gho_new");

  const auto log = fake_.log();
  // One device-code request and four token polls.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].body, "client_id=Iv1.test");
  EXPECT_EQ(log[1].target, kTokenPath);
  // The device code is form-encoded, so & becomes %26, = becomes %3D and + becomes %2B, in the
  // same way as the grant type's colons.
  EXPECT_EQ(log[1].body,
            "client_id=Iv1.test&device_code=dc%26x%3D1%2B2&grant_type=urn%3Aietf%3Aparams%3Aoauth"
            "%3Agrant-type%3Adevice_code");
  EXPECT_EQ(log[1].accept, "application/json");

  // The Copilot source starts afresh: its slot was reset and a pass ran.
  EXPECT_GT(copilot_epoch(), epoch);
  // The pass may come later, so the counter is polled.
  EXPECT_TRUE(test::eventually([] { return refresh_flags().pass_counter > 0; }));
  EXPECT_EQ(json_dump(github_device_state()),
            R"({"available":true,"signedIn":true,"flow":{"state":"done"}})");
}

TEST_F(DeviceSignin, OutcomesOfThePoll) {
  const Reply pending{200, R"({"error":"authorization_pending"})"};
  // The third field drops the connection, which the flow sees as a transport failure.
  const Reply drop{200, "{}", true};
  struct Case {
    const char* what;
    std::vector<Reply> replies;
    FlowState want;
    std::size_t token_requests;
  };
  // The fake repeats a script's last reply, so a single pending keeps answering. With expires_in
  // 60 and 5 s waits on the fake clock, twelve polls fit.
  const Case cases[] = {
      {"denied", {pending, {400, R"({"error":"access_denied"})"}}, FlowDenied{}, 2},
      {"code expired", {{400, R"({"error":"expired_token"})"}}, FlowExpired{}, 1},
      {"lifetime over: 60 s at 5 s leaves twelve requests", {pending}, FlowExpired{}, 12},
      {"three transport failures in a row",
       {drop},
       FlowFailed{"copilot: could not reach GitHub"},
       3},
      {"an answer between failures starts the count again",
       {drop, drop, pending, drop, drop, {200, R"({"error":"access_denied"})"}},
       FlowDenied{},
       6},
      {"a code that is not one",
       {{400, R"({"error":"Bad Code!"})"}},
       FlowFailed{"github: unknown"},
       1},
      {"another code",
       {{400, R"({"error":"unsupported_grant_type"})"}},
       FlowFailed{"github: unsupported_grant_type"},
       1},
      {"no tokens, no code",
       {{200, R"({"token_type":"bearer"})"}},
       FlowFailed{"github: unexpected answer, fields token_type"},
       1},
      {"no tokens, no code, not 200", {{502, "bad gateway"}}, FlowFailed{"github: HTTP 502"}, 1},
  };
  // Shared by all cases; its expires_in of 60 s sets the lifetime that the twelve-poll case runs
  // out.
  device_answer(R"({"device_code":"dc_1","user_code":"WDJB-MJHT","expires_in":60})");
  for (const auto& c : cases) {
    // Each case starts from idle, so run_flow starts a new flow.
    github_flow_reset();
    fake_.script(kTokenPath, c.replies);
    const std::size_t before = requests_to(kTokenPath);
    EXPECT_EQ(run_flow(), c.want) << c.what;
    EXPECT_EQ(requests_to(kTokenPath) - before, c.token_requests) << c.what;
  }
  // No case stores tokens.
  EXPECT_FALSE(secrets_.github_item());
}

TEST_F(DeviceSignin, TokensThatCannotBeStoredFailTheFlow) {
  device_answer(R"({"device_code":"dc_1","user_code":"WDJB-MJHT"})");
  fake_.script(kTokenPath, {{200, R"({"access_token":"gho_new"})"}});
  // The store refuses writes, so received tokens end the flow as failed.
  secrets_.store.refuse = true;
  EXPECT_EQ(run_flow(), FlowState(FlowFailed{"key store"}));
}

TEST_F(DeviceSignin, CancelDuringTheWaitSendsNothingMore) {
  device_answer(R"({"device_code":"dc_1","user_code":"WDJB-MJHT"})");
  fake_.script(kTokenPath, {{200, R"({"access_token":"gho_new"})"}});
  // Cancels from within the first wait, before any token request.
  waits_->during = [] { github_device_cancel(); };
  ASSERT_TRUE(github_device_start().flow);
  ASSERT_TRUE(test::eventually([this] { return !waits_->list().empty(); }));
  EXPECT_EQ(github_flow_get(), FlowState(FlowIdle{}));
  EXPECT_EQ(requests_to(kTokenPath), 0u);
  EXPECT_FALSE(secrets_.github_item());
}

TEST_F(DeviceSignin, AStartWhileAFlowHasTimeLeftAnswersThatFlow) {
  device_answer(R"({"device_code":"dc_1","user_code":"WDJB-MJHT","expires_in":900})");
  fake_.script(kTokenPath, {{200, R"({"error":"authorization_pending"})"}});
  // The first wait blocks, keeping the flow waiting while further starts are tried.
  waits_->hold = true;
  const DeviceStart first = github_device_start();
  ASSERT_TRUE(first.flow) << first.error;
  const uint64_t generation = github_flow_generation();
  ASSERT_TRUE(test::eventually([this] { return waits_->list().size() == 1; }));

  // 60 s in, 840 s remain, so the start answers the same flow without a new device request or a
  // new generation.
  clock_->set_wall_ms(kSigninNow + 60'000);
  const DeviceStart again = github_device_start();
  ASSERT_TRUE(again.flow);
  EXPECT_EQ(*again.flow, *first.flow);
  EXPECT_EQ(requests_to(kDevicePath), 1u);
  EXPECT_EQ(github_flow_generation(), generation);

  // With 30 seconds or less left, a start replaces the flow.
  clock_->set_wall_ms(kSigninNow + 870'000);
  const DeviceStart fresh = github_device_start();
  ASSERT_TRUE(fresh.flow);
  // The new flow's lifetime counts from the new now: 870 s plus 900 s past kSigninNow.
  EXPECT_EQ(fresh.flow->at("expiresAt"), kSigninNow + 870'000 + 900'000);
  EXPECT_EQ(requests_to(kDevicePath), 2u);
  EXPECT_EQ(github_flow_generation(), generation + 1);
}

TEST_F(DeviceSignin, StartFailuresLeaveTheFlowIdle) {
  struct Case {
    const char* what;
    std::optional<std::string> client_id;
    Reply device;
    std::string error;
  };
  // std::string() is an empty client id, refused before any request; the third Reply field drops
  // the connection.
  const Case cases[] = {
      {"no client id", std::string(), {200, "{}"}, "GitHub sign-in is not available"},
      {"client id refused",
       "Iv1.test",
       {401, R"({"error":"incorrect_client_credentials"})"},
       "github: client id not accepted"},
      {"connection lost", "Iv1.test", {200, "{}", true}, "copilot: could not reach GitHub"},
  };
  for (const auto& c : cases) {
    test::ScopedGithubSeams seams({c.client_id, fake_.web(), fake_.api()});
    fake_.script(kDevicePath, {c.device});
    const DeviceStart got = github_device_start();
    EXPECT_FALSE(got.flow) << c.what;
    EXPECT_EQ(got.error, c.error) << c.what;
    EXPECT_EQ(github_flow_get(), FlowState(FlowIdle{})) << c.what;
  }
  // A failed start never polls for tokens.
  EXPECT_EQ(requests_to(kTokenPath), 0u);
}

TEST_F(DeviceSignin, SignOutRemovesTheTokensAndEndsTheFlow) {
  secrets_.put(R"({"access":"gho_old"})");
  EXPECT_EQ(json_dump(github_device_state()),
            R"({"available":true,"signedIn":true,"flow":{"state":"idle"}})");
  const uint64_t epoch = copilot_epoch();
  const uint64_t generation = github_flow_generation();
  // nullopt means success. The sign-out bumps the flow generation and resets the Copilot slot.
  EXPECT_EQ(github_sign_out(), std::nullopt);
  EXPECT_FALSE(secrets_.github_item());
  EXPECT_EQ(github_flow_generation(), generation + 1);
  EXPECT_GT(copilot_epoch(), epoch);
  EXPECT_EQ(json_dump(github_device_state()),
            R"({"available":true,"signedIn":false,"flow":{"state":"idle"}})");

  // A store that refuses the removal fails the sign-out.
  secrets_.put(R"({"access":"gho_old"})");
  // Cache cleared so that the sign-out reaches the refusing store.
  keystore_cache_reset();
  secrets_.store.refuse = true;
  EXPECT_EQ(github_sign_out(), "GitHub key store unavailable");
  EXPECT_TRUE(secrets_.github_item());
}

TEST_F(DeviceSignin, WithoutAClientIdOnlyTheFlowIsReset) {
  test::ScopedGithubSeams seams({std::string(), fake_.web(), fake_.api()});
  secrets_.put(R"({"access":"gho_old"})");
  EXPECT_EQ(json_dump(github_device_state()),
            R"({"available":false,"signedIn":false,"flow":{"state":"idle"}})");
  EXPECT_EQ(secrets_.store.lookups, 0);
  // The sign-out leaves the store alone; the pass it asks for may look its keys up.
  EXPECT_EQ(github_sign_out(), std::nullopt);
  EXPECT_TRUE(secrets_.github_item());
  EXPECT_EQ(secrets_.store.clears, 0);
  EXPECT_EQ(secrets_.store.stores, 0);
}

// A wall clock that runs a test's step the first time it is read after being armed.
class HookClock final : public Clock {
 public:
  explicit HookClock(std::shared_ptr<FakeClock> base) : base_(std::move(base)) {}
  int64_t wall_ms() const override {
    // std::exchange clears the hook before running it, so the step runs once per arming even if it
    // reads the clock itself.
    if (auto step = std::exchange(hook, nullptr)) step();
    return base_->wall_ms();
  }
  std::chrono::steady_clock::time_point mono() const override { return base_->mono(); }
  // Mutable so the const wall_ms can clear it.
  mutable std::function<void()> hook;

 private:
  std::shared_ptr<FakeClock> base_;
};

TEST_F(DeviceSignin, TokensThatArriveAfterTheFlowEndedAreNotKept) {
  fake_.script(kTokenPath, {{200, R"({"access_token":"gho_late"})"}});
  auto hook_clock = std::make_shared<HookClock>(clock_);
  ScopedClock scoped(hook_clock);
  struct Case {
    const char* what;
    bool at_answer;  // the step runs as the answer is read, else inside the store's write
    std::function<void()> step;
  };
  const Case cases[] = {
      {"sign-out between the answer and the save", true, [] { github_sign_out_task(); }},
      {"cancel while the save is on its way", false, [] { github_device_cancel(); }},
  };
  for (const auto& c : cases) {
    // Each case starts signed in with old tokens and a fresh cache.
    secrets_.put(R"({"access":"gho_old"})");
    keystore_cache_reset();
    const uint64_t epoch = copilot_epoch();
    // Only one of the two hooks is armed per case.
    hook_clock->hook = c.at_answer ? c.step : nullptr;
    secrets_.store.on_store = c.at_answer ? nullptr : c.step;
    // The polling task of the current flow, run to its end on this thread.
    DevicePoll poll{*github_client_build().client, "dc_1", "Iv1.test", 5, 900,
                    github_flow_generation()};
    // The fake's one token reply hands over tokens on the first poll.
    github_device_poll(poll);
    secrets_.store.on_store = nullptr;
    // After the step, neither the late tokens nor the old ones remain, and the slot reads state 0.
    // The flow is idle, and the Copilot slot was not reset.
    EXPECT_FALSE(secrets_.github_item()) << c.what;
    EXPECT_EQ(keystore_state(kSlotGitHub), 0) << c.what;
    EXPECT_EQ(github_flow_get(), FlowState(FlowIdle{})) << c.what;
    EXPECT_EQ(copilot_epoch(), epoch) << c.what;
    EXPECT_EQ(json_dump(github_device_state()),
              R"({"available":true,"signedIn":false,"flow":{"state":"idle"}})")
        << c.what;
  }
}

}  // namespace
}  // namespace tally
