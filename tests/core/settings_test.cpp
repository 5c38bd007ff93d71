#include "core/settings.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

using test::TempDir;

class SettingsFile : public testing::Test {
protected:
  void SetUp() override {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    scoped_ = std::make_unique<ScopedEnv>(e);
  }
  std::optional<std::string> log_text() const {
    return file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log");
  }
  TempDir dir_, home_;
  std::unique_ptr<ScopedEnv> scoped_;
};

TEST_F(SettingsFile, ReadsValidTextAndBlanksQuietly) {
  struct Case {
    std::string content;
    std::string answer;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"{\"onTop\":false}", "{\"onTop\":false}"},
      {" \n\t\xC2\xA0", "{}"},           // only white space: empty
      {"", "{}"},
      {bom + "{\"a\":1}", bom + "{\"a\":1}"},  // the mark stays in the answer
      {bom + bom + "[1]", bom + bom + "[1]"},
      {"[1,2]", "[1,2]"},                // any JSON value is valid
      {"7", "7"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", c.content), "");
    EXPECT_EQ(settings_file_read(dir_.path()), c.answer) << c.content;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json.bad"));
  EXPECT_FALSE(log_text());
  std::filesystem::remove(dir_ / "settings.json");
  EXPECT_EQ(settings_file_read(dir_.path()), "{}");
}

TEST_F(SettingsFile, UnparsableFileIsKeptAsideAndLogged) {
  const std::string bom_blank = "\xEF\xBB\xBF  ";
  for (const std::string& bad : {std::string("{\"a\":"), bom_blank, std::string("{\"a\":\xFF}")}) {
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", bad), "");
    EXPECT_EQ(settings_file_read(dir_.path()), "{}");
    EXPECT_EQ(file_read(dir_ / "settings.json.bad"), bad);
  }
  auto log = log_text();
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(" settings.json was not readable; kept as settings.json.bad\n"),
            std::string::npos);
  EXPECT_EQ(settings_load(dir_.path()), json::object());
}

TEST(ProviderVisibilityGet, ProvidersMapThenLegacyGrokFlag) {
  struct Case {
    const char* settings;
    const char* name;
    Visibility expected;
  };
  const Case cases[] = {
      {R"({"providers":{"grok":"hide"}})", "grok", Visibility::hide},
      {R"({"providers":{"kiro":"show"}})", "kiro", Visibility::show},
      {R"({"providers":{"grok":"HIDE"}})", "grok", Visibility::auto_},
      {R"({"providers":{"grok":"HIDE"},"grok":false})", "grok", Visibility::hide},
      {R"({"grok":false})", "grok", Visibility::hide},
      {R"({"grok":true})", "grok", Visibility::auto_},
      {R"({"grok":"false"})", "grok", Visibility::auto_},
      {R"({"providers":{"grok":"show"},"grok":false})", "grok", Visibility::show},
      {R"({"kiro":false})", "kiro", Visibility::auto_},
      {R"({"providers":[]})", "grok", Visibility::auto_},
      {R"([1,2])", "grok", Visibility::auto_},
      {R"(3)", "claude", Visibility::auto_},
      {R"(null)", "claude", Visibility::auto_},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(provider_visibility_get(json::parse(c.settings), c.name), c.expected)
        << c.settings << " " << c.name;
  }
}

TEST(AppPaths, FollowTheXdgFolders) {
  auto e = std::make_shared<MapEnv>();
  ScopedEnv scoped(e);
  e->set("HOME", "/home/u");
  EXPECT_EQ(data_dir_get(), "/home/u/.local/share/com.kestrelwick.ombrisca");
  EXPECT_EQ(log_dir_get(), "/home/u/.local/state/Tallymere/Logs");
  e->set("XDG_DATA_HOME", "/d");
  e->set("XDG_STATE_HOME", "relative/ignored");
  EXPECT_EQ(data_dir_get(), "/d/com.kestrelwick.ombrisca");
  EXPECT_EQ(log_dir_get(), "/home/u/.local/state/Tallymere/Logs");
  e->set("HOME", "");
  e->set("USERPROFILE", "/p");
  EXPECT_EQ(log_dir_get(), "/p/.local/state/Tallymere/Logs");
  e->unset("USERPROFILE");
  EXPECT_EQ(log_dir_get(), "");
}

}  // namespace
}  // namespace tally
