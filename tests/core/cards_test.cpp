/*
 * Tests the JSON writer for provider cards, the rule that drops limit windows whose reset has
 * passed, the visibility word parser, and the process-wide detection cache with its lock guard.
 * Card tests install sources so card_for can copy each row's id and name from source_table. The
 * expected texts fix both key order and how missing, NaN and optional values are written. The
 * cache tests check that a fresh process starts empty and that every guard holds one shared mutex
 * while it lives.
 */
#include "core/cards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>

#include "support/installed_sources.h"
#include "util/json.h"

namespace tally {
namespace {

// Cards carry the ids and names the sources' installs give their rows.
class ProviderCardsWrite : public testing::Test {
 protected:
  // Installing sources for each test fills the source_table rows that card_for reads by index.
  test::InstalledSources sources_;
};

SourceCard card_for(std::size_t row, SourceKind kind) {
  const auto& spec = source_table()[row];
  SourceCard card;
  card.id = spec.id;
  card.name = spec.name;
  card.kind = kind;
  return card;
}

std::string write(const std::vector<SourceCard>& cards) {
  std::string out;
  provider_cards_write(out, cards);
  return out;
}

TEST_F(ProviderCardsWrite, CardWithoutReading) {
  SourceCard card = card_for(kGrok, SourceKind::local_cli);
  card.state = SourceState::auth_needed;
  card.visibility = Visibility::hide;
  card.detected = true;
  card.error = "grok: not signed in";
  // A card without a reading still writes every key, with reading and ageS as null. An empty list
  // writes as an empty array.
  EXPECT_EQ(write({card}), R"([{"id":"g","name":"grok","kind":"local_cli","state":"auth_needed",)"
                           R"("visibility":"hide","detected":true,"reading":null,"ageS":null,)"
                           R"("error":"grok: not signed in"}])");
  EXPECT_EQ(write({}), "[]");
}

TEST_F(ProviderCardsWrite, FullReadingInDeclaredOrder) {
  SourceCard card = card_for(kOpenRouter, SourceKind::user_key);
  card.state = SourceState::ok;
  card.ageS = 42;
  SourceReading r;
  r.plan = "Pro \"x\"";
  window_push(
      r.windows, 1000,
      {"openrouter:key", WindowKind::mo, 37, 5000.0, std::nullopt, std::nullopt, "openrouter"});
  window_push(r.windows, 1000, {"c:5h", WindowKind::s, 100, std::nullopt, "Opus", 300.0, "c"});
  r.balances.push_back({"openrouter:key-left", 12.5, "money", "USD"});
  r.balances.push_back({"m:credits", 1200.0, "credits", std::nullopt});
  r.spend.push_back({"openrouter:usage", 3.25, "USD", WindowKind::mo});
  r.spend.push_back({"openrouter:total", 1e16, "USD", std::nullopt});
  r.renewsAt = 1.7e12;
  r.detail = {"credits_depleted"};
  card.reading = r;
  // Keys follow the declared order. In windows, absent values are written as null, while in
  // balances a missing currency leaves the key out. 1200.0 prints as 1200, 1.7e12 as
  // 1700000000000, and 1e16 keeps its exponent form.
  EXPECT_EQ(
      write({card}),
      R"([{"id":"openrouter","name":"openrouter","kind":"user_key","state":"ok",)"
      R"("visibility":"auto","detected":false,"reading":{"plan":"Pro \"x\"","windows":[)"
      R"({"id":"openrouter:key","kind":"mo","leftPct":37,"resetsAt":5000,"group":null,)"
      R"("mins":null,"groupId":"openrouter"},)"
      R"({"id":"c:5h","kind":"s","leftPct":100,"resetsAt":null,"group":"Opus","mins":300,)"
      R"("groupId":"c"}],)"
      R"("balances":[{"id":"openrouter:key-left","amount":12.5,"unit":"money","currency":"USD"},)"
      R"({"id":"m:credits","amount":1200,"unit":"credits"}],)"
      R"("spend":[{"id":"openrouter:usage","amount":3.25,"currency":"USD","period":"mo"},)"
      R"({"id":"openrouter:total","amount":1e16,"currency":"USD","period":null}],)"
      R"("renewsAt":1700000000000,"detail":["credits_depleted"]},"ageS":42,"error":null}])");
}

TEST_F(ProviderCardsWrite, UsedAmountsStandBetweenSpendAndRenewal) {
  SourceCard card = card_for(kCopilot, SourceKind::local_cli);
  SourceReading r;
  r.used.push_back({"copilot:ai-credits", std::nan(""), "ai_credits", WindowKind::mo});
  card.reading = r;
  const std::string text = write({card});
  // The NaN amount is written as null, and used sits between spend and renewsAt.
  EXPECT_NE(text.find(R"("spend":[],"used":[{"id":"copilot:ai-credits","amount":null,)"
                      R"("unit":"ai_credits","period":"mo"}],"renewsAt":null,"detail":[])"),
            std::string::npos)
      << text;
  // The output is valid JSON the page can parse.
  EXPECT_TRUE(json_parse(text));
}

TEST(WindowPush, DropsWindowsWhoseResetHasCome) {
  std::vector<LimitWindow> windows;
  // With now at 1000, resets at 999 and 1000 have come, so both windows are dropped. 1000.5 is
  // later and is kept, as is a window with no reset. A NaN reset is kept but cleared to none.
  window_push(windows, 1000, {"past", WindowKind::d, 1, 999.0, {}, {}, "g"});
  window_push(windows, 1000, {"now", WindowKind::d, 2, 1000.0, {}, {}, "g"});
  window_push(windows, 1000, {"future", WindowKind::d, 3, 1000.5, {}, {}, "g"});
  window_push(windows, 1000, {"none", WindowKind::w, 4, std::nullopt, {}, {}, "g"});
  window_push(windows, 1000, {"nan", WindowKind::w, 5, std::nan(""), {}, {}, "g"});
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].id, "future");
  EXPECT_EQ(windows[1].id, "none");
  EXPECT_EQ(windows[2].id, "nan");
  EXPECT_FALSE(windows[2].resetsAt);
}

TEST(VisibilityParse, ExactWordsOnly) {
  EXPECT_EQ(visibility_parse("auto"), Visibility::auto_);
  EXPECT_EQ(visibility_parse("show"), Visibility::show);
  EXPECT_EQ(visibility_parse("hide"), Visibility::hide);
  // Matching is exact and case-sensitive, with no trimming.
  for (const char* bad : {"Hide", "hidden", "", "auto ", "SHOW"}) {
    EXPECT_FALSE(visibility_parse(bad)) << bad;
  }
}

// A fresh process has no detection stored. The check runs in a child that starts this test
// anew, so flags stored by other tests of this program cannot hide a cache that starts full.
TEST(DetectionCache, EmptyInAFreshProcess) {
  // The child exits with 0 only if the guard finds no flags stored.
  EXPECT_EXIT(
      {
        auto guard = detection_cache_lock();
        std::exit(guard.flags ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// Every guard holds the one mutex for as long as it lives, and every guard sees what the
// one before stored.
TEST(DetectionCache, EveryGuardHoldsTheOneLockAndSeesTheStoredFlags) {
  // Calling try_lock on a std::mutex the calling thread already holds is undefined, so the check
  // runs on a new thread. It returns true when the mutex was free.
  auto try_from_another_thread = [](std::mutex* m) {
    return std::async(std::launch::async,
                      [m] {
                        if (!m->try_lock()) return false;
                        m->unlock();
                        return true;
                      })
        .get();
  };
  std::mutex* first_mutex = nullptr;
  {
    auto guard = detection_cache_lock();
    first_mutex = guard.lock.mutex();
    ASSERT_NE(first_mutex, nullptr);
    EXPECT_FALSE(try_from_another_thread(first_mutex)) << "the guard does not hold its lock";
    // Flags stored through the first guard must be seen through the second, which must lock the
    // same mutex. The reset at the end leaves the cache empty for other tests.
    guard.flags = DetectionFlags{};
    (*guard.flags)[kKiro] = true;
  }
  EXPECT_TRUE(try_from_another_thread(first_mutex)) << "the lock outlived its guard";
  {
    auto guard = detection_cache_lock();
    EXPECT_FALSE(try_from_another_thread(first_mutex)) << "a second guard takes another lock";
    ASSERT_TRUE(guard.flags);
    EXPECT_TRUE((*guard.flags)[kKiro]);
    EXPECT_FALSE((*guard.flags)[kGrok]);
    guard.flags.reset();
  }
}

}  // namespace
}  // namespace tally
