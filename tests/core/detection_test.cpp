// Detection of installed sources over a home folder, PATH, configuration folder and
// credential cache of the test's own, with every source's entry as the program installs it:
// each row is found by its own check alone, and keys count only once the credential cache
// has loaded them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/cards.h"
#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/source_table.h"
#include "readers/codex/codex_locator.h"
#include "run/keystore.h"
#include "support/installed_sources.h"
#include "support/memory_secret_store.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// The slots of the rows found by a stored key.
constexpr std::pair<std::size_t, std::size_t> kKeyRows[] = {
    {kManus, kSlotManus},         {kOpenRouter, kSlotOpenRouter}, {kDeepSeek, kSlotDeepSeek},
    {kKimi, kSlotKimi},           {kMiniMax, kSlotMiniMax},       {kOpenAi, kSlotOpenAi},
    {kAnthropic, kSlotAnthropic},
};

class Detection : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin());
    env_->set("HOME", home().string());
    env_->set("XDG_CONFIG_HOME", (tmp_.path() / "config").string());
    env_->set("PATH", bin().string());
    codex_path_cache_clear();
    detection_cache_lock().flags.reset();
    sources_.install();
  }
  void TearDown() override {
    codex_path_cache_clear();
    detection_cache_lock().flags.reset();
  }

 public:  // the row cases set up their sources through these
  fs::path home() const { return tmp_.path() / "home"; }
  fs::path bin() const { return tmp_.path() / "bin"; }
  // An executable script at a path under the test's folder.
  static void tool_put(const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(file_write_atomic(path, "#!/bin/sh\nexit 0\n", 0755), "");
  }
  // A key in the store, loaded into the credential cache as a read of it would.
  void key_put(std::size_t slot) {
    store_.put(credential_target(slot), "key-" + std::to_string(slot));
    ASSERT_TRUE(keystore_get(credential_target(slot)));
  }
  static std::string flags_text(const DetectionFlags& flags) {
    std::string out;
    for (bool f : flags) out += f ? '1' : '0';
    return out;
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
  test::SavedSources sources_;
  test::MemorySecretStore store_;
};

struct RowCase {
  const char* name;
  std::size_t row;
  std::function<void(Detection&)> setup;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class DetectionRow : public Detection, public testing::WithParamInterface<RowCase> {
 public:
  static void keyed(Detection& d, std::size_t slot) { d.key_put(slot); }
};

TEST_P(DetectionRow, FoundByItsOwnCheckAlone) {
  const RowCase& c = GetParam();
  if (!source_entry(c.row).detect) {
    GTEST_SKIP() << c.name << ": its source's own check is not in this build yet";
  }
  DetectionFlags none{};
  EXPECT_EQ(flags_text(sources_detect()), flags_text(none)) << "nothing set up";
  c.setup(*this);
  DetectionFlags want{};
  want[c.row] = true;
  const DetectionFlags got = sources_detect();
  EXPECT_EQ(flags_text(got), flags_text(want));
  // The flags are what the passes find in the cache.
  auto guard = detection_cache_lock();
  ASSERT_TRUE(guard.flags);
  EXPECT_EQ(flags_text(*guard.flags), flags_text(want));
}

const RowCase kRows[] = {
    {"Manus", kManus, [](Detection& d) { DetectionRow::keyed(d, kSlotManus); }},
    {"Antigravity", kAntigravity,
     [](Detection& d) { fs::create_directories(d.home() / ".antigravity"); }},
    {"Codex", kCodex, [](Detection& d) { Detection::tool_put(d.home() / ".local/bin/codex"); }},
    {"Claude", kClaude, [](Detection& d) { Detection::tool_put(d.home() / ".local/bin/claude"); }},
    {"Grok", kGrok, [](Detection& d) { Detection::tool_put(d.home() / ".grok/bin/grok"); }},
    {"OpenRouter", kOpenRouter, [](Detection& d) { DetectionRow::keyed(d, kSlotOpenRouter); }},
    {"DeepSeek", kDeepSeek, [](Detection& d) { DetectionRow::keyed(d, kSlotDeepSeek); }},
    {"Kimi", kKimi, [](Detection& d) { DetectionRow::keyed(d, kSlotKimi); }},
    {"MiniMax", kMiniMax, [](Detection& d) { DetectionRow::keyed(d, kSlotMiniMax); }},
    {"OpenAi", kOpenAi, [](Detection& d) { DetectionRow::keyed(d, kSlotOpenAi); }},
    {"Anthropic", kAnthropic, [](Detection& d) { DetectionRow::keyed(d, kSlotAnthropic); }},
    {"Copilot", kCopilot, [](Detection& d) { Detection::tool_put(d.bin() / "gh"); }},
    {"Kiro", kKiro, [](Detection& d) { Detection::tool_put(d.bin() / "kiro-cli"); }},
    {"JetBrains", kJetBrains,
     [](Detection& d) {
       const fs::path options = d.tmp_.path() / "config/JetBrains/PyCharm2025.1/options";
       fs::create_directories(options);
       ASSERT_EQ(file_write_atomic(options / "AIAssistantQuotaManager2.xml", "<application/>"), "");
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, DetectionRow, testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Detection never asks the store: a key the cache has not loaded yet does not count, one it
// has loaded counts, and a removed one stops counting.
TEST_F(Detection, KeysCountOnceTheCacheHasLoadedThem) {
  for (auto [row, slot] : kKeyRows) store_.put(credential_target(slot), "stored-key");
  keystore_cache_reset();
  DetectionFlags flags = sources_detect();
  for (auto [row, slot] : kKeyRows) EXPECT_FALSE(flags[row]) << row;

  for (auto [row, slot] : kKeyRows) ASSERT_TRUE(keystore_get(credential_target(slot)));
  flags = sources_detect();
  for (auto [row, slot] : kKeyRows) EXPECT_TRUE(flags[row]) << row;

  ASSERT_FALSE(keystore_delete(credential_target(kSlotManus)));
  EXPECT_FALSE(sources_detect()[kManus]);
}

// Copilot's row is its entry's answer: the entry itself is checked where the Copilot
// source is installed; here a test entry stands in when the build has none yet.
TEST_F(Detection, CopilotsRowIsItsEntrysAnswer) {
  SourceEntry copilot = source_entry(kCopilot);
  const bool own_check = static_cast<bool>(copilot.detect);
  if (own_check) {
    // Tokens alone do not count without the GitHub tool and a client id in the build.
    key_put(kSlotGitHub);
    EXPECT_FALSE(sources_detect()[kCopilot]);
    tool_put(bin() / "gh");
    EXPECT_TRUE(sources_detect()[kCopilot]);
  } else {
    copilot.detect = [] { return true; };
    ScopedSourceEntry scoped(kCopilot, std::move(copilot));
    const DetectionFlags flags = sources_detect();
    EXPECT_TRUE(flags[kCopilot]);
    EXPECT_FALSE(flags[kKiro]);
  }
}

// A tool removed between detections is gone from the next one.
TEST_F(Detection, ARemovedToolIsMissingFromTheNextDetection) {
  tool_put(bin() / "kiro-cli");
  ASSERT_TRUE(sources_detect()[kKiro]);
  fs::remove(bin() / "kiro-cli");
  EXPECT_FALSE(sources_detect()[kKiro]);
  auto guard = detection_cache_lock();
  EXPECT_FALSE((*guard.flags)[kKiro]);
}

}  // namespace
}  // namespace tally
