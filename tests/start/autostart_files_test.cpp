/*
 * Checks how autostart settings are read into a config and how the autostart state and slot-claim
 * files are written and read back. The config reads parse clock texts, intervals, wake targets and
 * flags, falling back to defaults field by field or as a whole. The file reads check that the
 * state survives a save and load unchanged, and that any state file breaking a format rule loads
 * as the empty state. A slot claim is remembered both in the process and in the data folder's slot
 * file, so each file case first clears the process's claims and clears them again at its end.
 */
#include "start/autostart_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "start/autostart_config.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// The same text is fed both as the daily time and as the interval, so each row shows both
// readings; a rejected time becomes 07:00 and a rejected interval becomes 301.
TEST(AutostartConfig, ClockTextsAndIntervals) {
  struct Case {
    const char* text;
    const char* time;  // read as the daily time
    // Minutes, from hours times 60 plus minutes: "07:05" gives 7*60+5 = 425. Only 60 to 1440 is
    // kept, so "0:59" (59) falls back to 301 while "24:00" (1440) stays even though it is no valid
    // time.
    int64_t interval;  // read as the interval
  };
  // Surrounding spaces, tabs and the non-breaking space are trimmed, but minutes need two digits
  // ("7:5" fails), a seconds part fails, and minutes of 60 fail.
  const Case cases[] = {
      {"07:05", "07:05", 425},     {"7:05", "07:05", 425},
      {" 21:30", "21:30", 1290},   {"\t7:05 \u00a0", "07:05", 425},
      {"7:5", "07:00", 301},       {"07:60", "07:00", 301},
      {"24:00", "07:00", 1440},    {"7:00:00", "07:00", 301},
      {"0:59", "00:59", 301},      {"1:00", "01:00", 60},
      {"24:01", "07:00", 301},     {"5:60", "07:00", 301},
      {"100:00", "07:00", 301},    {"-1:00", "07:00", 301},
      {"ab:cd", "07:00", 301},     {"", "07:00", 301},
      {"\u0661:00", "07:00", 301},  // no digits but ASCII ones
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const json settings = {{"autoStart", {{"time", c.text}, {"interval", c.text}}}};
    const AutoStartConfig config = autostart_config_read(settings);
    EXPECT_EQ(config.time, c.time);
    EXPECT_EQ(config.interval, c.interval);
  }
  // Numbers instead of texts are not read at all: both fields keep their defaults.
  const AutoStartConfig numbers =
      autostart_config_read(json{{"autoStart", {{"time", 700}, {"interval", 60}}}});
  EXPECT_EQ(numbers.time, "07:00");
  EXPECT_EQ(numbers.interval, 301);
}

TEST(AutostartConfig, TargetsFlagsAndAntigravityMode) {
  // Duplicates and the non-text 7 are dropped; "name@account" entries go to the account targets,
  // where "claudeCode@codex-2" does not appear.
  const json targets = {"antigravityClaude",
                        "codex",
                        "claudeCode",
                        "codex",
                        "claudeCode@claude-2",
                        "claudeCode@claude-2",
                        7,
                        "codex@codex-3",
                        "claudeCode@codex-2"};
  struct Case {
    const char* name;
    json auto_start;
    std::vector<WakeTarget> run;
    std::vector<WakeTarget> remind;
  };
  // The run order is fixed, not the input's: Claude Code, Codex, then Antigravity, which came
  // first in the list.
  const std::vector<WakeTarget> plain = {WakeTarget::claudeCode, WakeTarget::codex};
  // Antigravity runs only with agyMode exactly "auto" and agyConsent the boolean true; otherwise
  // it moves to the remind targets instead.
  const Case cases[] = {
      {"auto with consent",
       {{"targets", targets}, {"agyMode", "auto"}, {"agyConsent", true}},
       {WakeTarget::claudeCode, WakeTarget::codex, WakeTarget::antigravityClaude},
       {}},
      {"no consent",
       {{"targets", targets}, {"agyMode", "auto"}},
       plain,
       {WakeTarget::antigravityClaude}},
      {"Auto",
       {{"targets", targets}, {"agyMode", "Auto"}, {"agyConsent", true}},
       plain,
       {WakeTarget::antigravityClaude}},
      {"consent as text",
       {{"targets", targets}, {"agyMode", "auto"}, {"agyConsent", "true"}},
       plain,
       {WakeTarget::antigravityClaude}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AutoStartConfig config = autostart_config_read(json{{"autoStart", c.auto_start}});
    EXPECT_EQ(config.run_targets, c.run);
    EXPECT_EQ(config.remind_targets, c.remind);
    EXPECT_EQ(config.account_targets, (std::vector<WakeKey>{{"claude-2", WakeTarget::claudeCode},
                                                            {"codex-3", WakeTarget::codex}}));
  }
  // A missing or non-object autoStart, or on and repeat given as a number or text, yields the
  // whole default config rather than a partial one.
  for (const json& settings : {json(nullptr), json::object(), json{{"autoStart", "on"}},
                               json{{"autoStart", {{"on", 1}, {"repeat", "true"}}}}}) {
    EXPECT_EQ(autostart_config_read(settings), AutoStartConfig{}) << settings;
  }
  const AutoStartConfig on = autostart_config_read(
      json{{"autoStart", {{"on", true}, {"repeat", true}, {"time", "bad"}, {"interval", "2:00"}}}});
  EXPECT_TRUE(on.on);
  EXPECT_TRUE(on.repeat);
  EXPECT_EQ(on.time, "07:00");  // a bad time leaves the rest as read
  EXPECT_EQ(on.interval, 120);
}

class AutostartFiles : public testing::Test {
 protected:
  // Claims are kept in process memory across calls, so each case starts and ends with none
  // remembered.
  void SetUp() override { autostart_claims_forget(); }
  void TearDown() override { autostart_claims_forget(); }
  fs::path dir() const { return tmp_.path() / "data"; }
  std::string file(const char* name) const { return file_read(dir() / name).value_or("<none>"); }
  test::TempDir tmp_;
};

TEST_F(AutostartFiles, StateIsWrittenCompactInItsOrderAndReadBack) {
  AutoStartState s;
  s.last_run_date = "2026-03-01";
  s.last_start_ms = 1772348430000;
  // A zero base is left out of the text, and a slot whose date is empty writes no "date" key, as
  // the repeat slot shows.
  s.daily = SlotAttempts{"2026-03-02", 0, 1, 1772436600000, {WakeTarget::codex}, {"codex-2"}};
  s.repeat = SlotAttempts{"", 1772366490000, 3, 1772370000000, {}, {}};
  // Results leave out code, reason, model and account when absent; the codex result carries exit
  // code 1, reason limit and its account.
  s.last = LastRun{
      1772436600000,
      {{WakeTarget::claudeCode, WakeOutcome::ok},
       {WakeTarget::codex, WakeOutcome::exit, 1, WakeReason::limit, std::nullopt, "codex-2"}},
      false,
      true};
  s.last_remind_date = "2026-03-02";
  const std::string text =
      R"({"lastRunDate":"2026-03-01","lastStartMs":1772348430000,)"
      R"("daily":{"date":"2026-03-02","count":1,"lastMs":1772436600000,"retry":["codex"],)"
      R"("retryAccounts":["codex-2"]},)"
      R"("repeat":{"base":1772366490000,"count":3,"lastMs":1772370000000,"retry":[],)"
      R"("retryAccounts":[]},)"
      R"("last":{"at":1772436600000,"results":[{"target":"claudeCode","outcome":"ok"},)"
      R"({"target":"codex","outcome":"exit","code":1,"reason":"limit","account":"codex-2"}],)"
      R"("counted":false,"retry":true},"lastRemindDate":"2026-03-02"})";
  EXPECT_EQ(autostart_state_text(s), text);
  EXPECT_EQ(autostart_state_parse(text), s);

  // The data folder does not exist yet: the first save makes it, private.
  ASSERT_EQ(autostart_state_save(dir(), s), "");
  EXPECT_EQ(file("autostart-state.json"), text);
  struct stat st {};
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir() / "autostart-state.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(autostart_state_load(dir()), s);
  // Absent slots and last run are written as null, and the key order stays the same.
  EXPECT_EQ(autostart_state_text(AutoStartState{}),
            R"({"lastRunDate":"","lastStartMs":0,"daily":null,"repeat":null,"last":null,)"
            R"("lastRemindDate":""})");
}

// One broken field discards the whole file: each such case loads the default state, not the fields
// that did parse.
TEST_F(AutostartFiles, AStateFileBreakingAnyRuleReadsAsAFirstRun) {
  AutoStartState only_date;
  only_date.last_run_date = "2026-03-01";
  AutoStartState null_parts = only_date;
  null_parts.last = LastRun{5, {{WakeTarget::codex, WakeOutcome::timeout}}, false, false};
  struct Case {
    const char* text;
    AutoStartState state;
  };
  // Unknown keys and null values are accepted; duplicate keys, an out-of-set target or outcome, a
  // code beyond 32-bit signed, a count outside 32-bit unsigned, a fractional or text number,
  // trailing or truncated text, a top-level array and invalid UTF-8 are not.
  const Case cases[] = {
      {R"({"lastRunDate":"2026-03-01"})", only_date},
      {R"({"lastRunDate":"2026-03-01","unknown":[1,2],"daily":null})", only_date},
      {R"({"lastRunDate":"2026-03-01","last":{"at":5,"results":[{"target":"codex",)"
       R"("outcome":"timeout","code":null,"reason":null,"model":null,"account":null}]}})",
       null_parts},
      {R"({"lastRunDate":"2026-03-01","lastRunDate":"2026-03-02"})", {}},
      {R"({"last":{"at":1,"results":[{"target":"codex"}]}})", {}},
      {R"({"last":{"at":1,"results":[{"target":"codex","outcome":"busy"}]}})", {}},
      {R"({"last":{"at":1,"results":[{"target":"codex","outcome":"exit","code":2147483648}]}})",
       {}},
      {R"({"last":{"at":1,"results":[{"target":"codex","outcome":"exit","reason":"slow"}]}})", {}},
      {R"({"daily":{"date":"2026-03-01","count":-1}})", {}},
      {R"({"daily":{"date":"2026-03-01","count":4294967296}})", {}},
      {R"({"daily":{"retry":["claudecode"]}})", {}},
      {R"({"repeat":{"base":1.5}})", {}},
      {R"({"lastStartMs":"5"})", {}},
      {R"({"lastRunDate":"2026-03-01"} x)", {}},
      {R"({"lastRunDate":"2026-03-01")", {}},
      {"[]", {}},
      {"{\"lastRunDate\":\"\xff\"}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::create_directories(dir());
    ASSERT_EQ(file_write_atomic(dir() / "autostart-state.json", c.text), "");
    EXPECT_EQ(autostart_state_load(dir()), c.state);
  }
  // With no data folder at all, load also returns the default state.
  fs::remove_all(dir());
  EXPECT_EQ(autostart_state_load(dir()), AutoStartState{});
}

// A claim succeeds once per key: the first call writes the slot file and returns true, a repeat of
// that key returns false.
TEST_F(AutostartFiles, ASlotIsClaimedOnce) {
  const int64_t now = 1772348400000;
  EXPECT_TRUE(autostart_slot_claim(dir(), "daily:2026-03-01:0", now));
  EXPECT_EQ(file("autostart-slot.json"), R"({"at":1772348400000,"slot":"daily:2026-03-01:0"})");
  EXPECT_FALSE(autostart_slot_claim(dir(), "daily:2026-03-01:0", now + 1));
  EXPECT_TRUE(autostart_slot_claim(dir(), "daily:2026-03-01:1", now + 2));
  // The file keeps only the last claim: after a restart an older key is free again, but not
  // within the run that claimed it.
  EXPECT_FALSE(autostart_slot_claim(dir(), "daily:2026-03-01:0", now + 3));
  // After forgetting, only the file is consulted; it now holds key 1, so key 0 is free and is
  // claimed again, rewriting the file.
  autostart_claims_forget();
  EXPECT_TRUE(autostart_slot_claim(dir(), "daily:2026-03-01:0", now + 3));
  autostart_claims_forget();
  // Forgetting once more leaves key 0 in the file, so the claim fails.
  EXPECT_FALSE(autostart_slot_claim(dir(), "daily:2026-03-01:0", now + 4));  // the file holds it
}

// With a file where the folder should be, the claim still succeeds through the in-process memory
// and still refuses a second try, while saving the state returns an error text.
TEST_F(AutostartFiles, AClaimHoldsWhenTheFolderCannotBeWritten) {
  // The data folder's place is taken by a file: nothing can be written there.
  fs::create_directories(dir().parent_path());
  ASSERT_EQ(file_write_atomic(dir(), "not a folder"), "");
  EXPECT_TRUE(autostart_slot_claim(dir(), "repeat:5:0", 10));
  EXPECT_FALSE(autostart_slot_claim(dir(), "repeat:5:0", 20));
  EXPECT_NE(autostart_state_save(dir(), AutoStartState{}), "");
}

}  // namespace
}  // namespace tally
