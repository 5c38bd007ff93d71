#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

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
      {" \n\t\xC2\xA0", "{}"},  // only white space: empty
      {"", "{}"},
      {bom + "{\"a\":1}", bom + "{\"a\":1}"},  // the mark stays in the answer
      {bom + bom + "[1]", bom + bom + "[1]"},
      {"[1,2]", "[1,2]"},  // any JSON value is valid
      {"7", "7"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", c.content), "");
    EXPECT_EQ(Settings::read(dir_.path()).text(), c.answer) << c.content;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json.bad"));
  EXPECT_FALSE(log_text());
  std::filesystem::remove(dir_ / "settings.json");
  EXPECT_EQ(Settings::read(dir_.path()).text(), "{}");
}

TEST_F(SettingsFile, UnparsableFileIsKeptAsideAndLogged) {
  const std::string bom_blank = "\xEF\xBB\xBF  ";
  for (const std::string& bad : {std::string("{\"a\":"), bom_blank, std::string("{\"a\":\xFF}")}) {
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", bad), "");
    EXPECT_EQ(Settings::read(dir_.path()).text(), "{}");
    EXPECT_EQ(file_read(dir_ / "settings.json.bad"), bad);
  }
  auto log = log_text();
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(" settings.json was not readable; kept as settings.json.bad\n"),
            std::string::npos);
  EXPECT_EQ(Settings::read(dir_.path()).value(), json::object());
}

// Every part of the program reads the file afresh, the Auto-Starter every 20 seconds: a
// broken file is kept and logged once, not at every read.
TEST_F(SettingsFile, ABrokenFileIsKeptAndLoggedOncePerFile) {
  const std::string line = " settings.json was not readable; kept as settings.json.bad\n";
  auto lines = [&] {
    const auto log = log_text().value_or("");
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  const auto bad = dir_ / "settings.json.bad";
  struct Step {
    const char* content;
    int lines;  // after reading it three times
    bool copied;
  };
  const Step steps[] = {
      {"{\"a\":", 1, true},    {"{\"a\":", 1, false},  // the same file again
      {"{\"b\":", 2, true},                            // another broken file
      {"{\"a\":", 3, true},                            // the first one, again after another
      {"{\"a\":1}", 3, false},                         // a good file
      {"{\"a\":", 4, true},                            // broken again after it
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.content);
    std::filesystem::remove(bad);
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", step.content), "");
    for (int read = 0; read < 3; ++read) {
      std::filesystem::remove(bad);
      Settings::read(dir_.path());
      // Only the first read of a new broken file copies it.
      EXPECT_EQ(file_read(bad),
                read == 0 && step.copied ? std::optional<std::string>(step.content) : std::nullopt);
    }
    EXPECT_EQ(lines(), step.lines);
  }
}

// The panel tells the user once where a broken file went while the defaults take over: the
// take answers a copy a read really made, once, and nothing when none was made.
TEST_F(SettingsFile, TheCopySetAsideIsTakenOnceAndOnlyWhenOneWasMade) {
  const auto file = dir_ / "settings.json";
  const auto bad = dir_ / "settings.json.bad";
  settings_set_aside_take();  // whatever an earlier test left
  struct Step {
    const char* what;
    std::function<void()> act;
    bool copied;
  };
  const Step steps[] = {
      {"a good file is read",
       [&] {
         ASSERT_EQ(file_write_atomic(file, R"({"a":1})"), "");
         Settings::read(dir_.path());
       },
       false},
      {"a broken file is read",
       [&] {
         ASSERT_EQ(file_write_atomic(file, R"({"a":)"), "");
         Settings::read(dir_.path());
       },
       true},
      {"the same file is read again", [&] { Settings::read(dir_.path()); }, false},
      {"another broken file, with the copy's place taken by a folder",
       [&] {
         std::filesystem::remove(bad);
         std::filesystem::create_directory(bad);
         ASSERT_EQ(file_write_atomic(file, R"({"b":)"), "");
         Settings::read(dir_.path());
       },
       false},
      {"a good file, then a broken one again",
       [&] {
         std::filesystem::remove(bad);
         ASSERT_EQ(file_write_atomic(file, "{}"), "");
         Settings::read(dir_.path());
         ASSERT_EQ(file_write_atomic(file, R"({"a":)"), "");
         Settings::read(dir_.path());
       },
       true},
      {"a write over a file that is not an object, which the write keeps aside itself",
       [&] {
         std::filesystem::remove(bad);
         ASSERT_EQ(file_write_atomic(file, "[1]"), "");
         ASSERT_EQ(settings_file_replace(dir_.path(), "{}"), "");
         ASSERT_EQ(file_read(bad), "[1]");
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(settings_set_aside_take(), step.copied ? bad : std::filesystem::path());
    EXPECT_EQ(settings_set_aside_take(), std::filesystem::path());  // once
  }
}

TEST_F(SettingsFile, NestingPastTheLimitIsKeptAsideLikeAnyUnparsableFile) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  const std::string text = "{\"onTop\":false,\"x\":" + deep + "}";
  ASSERT_EQ(file_write_atomic(dir_ / "settings.json", text), "");
  const Settings settings = Settings::read(dir_.path());
  EXPECT_EQ(settings.text(), "{}");
  EXPECT_TRUE(settings.on_top());
  EXPECT_FALSE(settings.unreadable());
  EXPECT_EQ(file_read(dir_ / "settings.json.bad"), text);
}

TEST_F(SettingsFile, AFileThatCannotBeReadRunsOnDefaultsAndIsLoggedOnce) {
  const auto path = dir_ / "settings.json";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  for (int read = 0; read < 2; ++read) {
    const Settings settings = Settings::read(dir_.path());
    EXPECT_TRUE(settings.unreadable());
    EXPECT_EQ(settings.read_error(), "not a regular file");
    EXPECT_EQ(settings.text(), "{}");
    EXPECT_EQ(settings.visibility("grok"), Visibility::auto_);
  }
  const std::string line =
      " settings.json could not be read (not a regular file); running on defaults and keeping it\n";
  auto count_lines = [&] {
    auto log = log_text().value_or("");
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count_lines(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json.bad"));
  EXPECT_TRUE(std::filesystem::is_fifo(path));

  // A read that gets through ends the episode; the next one is logged again.
  std::filesystem::remove(path);
  ASSERT_EQ(file_write_atomic(path, R"({"dock":false})"), "");
  EXPECT_FALSE(Settings::read(dir_.path()).unreadable());
  EXPECT_FALSE(Settings::read(dir_.path()).dock());
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_TRUE(Settings::read(dir_.path()).unreadable());
  EXPECT_EQ(count_lines(), 2);
}

TEST_F(SettingsFile, FlagsAreFalseOnlyForTheBooleanFalse) {
  struct Case {
    const char* settings;  // nullptr: no file
    bool on_top;
  };
  const Case cases[] = {
      {nullptr, true},
      {R"({"onTop":false,"dock":true})", false},
      {R"({"onTop":"false"})", true},
      {R"({"onTop":0})", true},
      {R"({"onTop":null})", true},
      {"\xEF\xBB\xBF{\"onTop\":false}", false},
      {R"({"onTop":)", true},
      {R"([false])", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "settings.json");
    if (c.settings != nullptr) {
      ASSERT_EQ(file_write_atomic(dir_ / "settings.json", c.settings), "");
    }
    const Settings settings = Settings::read(dir_.path());
    EXPECT_EQ(settings.on_top(), c.on_top) << (c.settings ? c.settings : "(none)");
    // Every flag reads the same way.
    EXPECT_TRUE(settings.dock()) << (c.settings ? c.settings : "(none)");
  }
  // Each flag reads its own key.
  ASSERT_EQ(file_write_atomic(dir_ / "settings.json", R"({"dock":false,"errorReports":false})"),
            "");
  const Settings settings = Settings::read(dir_.path());
  EXPECT_TRUE(settings.on_top());
  EXPECT_FALSE(settings.dock());
  EXPECT_FALSE(settings.error_reports());
  EXPECT_TRUE(Settings().dock());
}

TEST(ScrubValues, AreTheTopicWhenItIsAText) {
  test::TempDir dir;
  const std::vector<std::pair<std::string, std::vector<std::string>>> settings = {
      {R"({"ntfyTopic":"abc"})", {"abc"}},
      {R"({"ntfyTopic":""})", {""}},
      {R"({"ntfyTopic":5})", {}},
      {R"(["ntfyTopic"])", {}},
      {"not json", {}},
  };
  for (const auto& [text, expected] : settings) {
    ASSERT_TRUE(file_write_atomic(dir / "settings.json", text).empty());
    EXPECT_EQ(scrub_values_read(dir.path()), expected) << text;
  }
  file_remove(dir / "settings.json");
  EXPECT_TRUE(scrub_values_read(dir.path()).empty());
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
    const std::string_view legacy = std::string_view(c.name) == "grok" ? "grok" : "";
    EXPECT_EQ(provider_visibility_get(json::parse(c.settings), c.name, legacy), c.expected)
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
