/*
 * Tests the JetBrains quota reader at three levels. jetbrains_duration_minutes turns duration
 * texts into minutes. jetbrains_quota_answer turns a quota file's text and modification time into
 * an eight-key JSON value or an error. The file lookup and read pick the newest
 * AIAssistantQuotaManager2.xml under the JetBrains configuration folder. The file tests run in a
 * fixture that points HOME and XDG_CONFIG_HOME at a temporary folder and stamps exact modification
 * times, and a locale-parameterized test checks that numeric texts read the same under each
 * locale.
 */
#include "readers/jetbrains/jetbrains_quota.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/locale.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// A quota file's text holding the two options, each value written as the IDE writes it:
// JSON with its quotes as entities.
std::string quota_xml(const std::string& quota_info, const std::string& next_refill = "") {
  // Escapes only double quotes, as &quot;, since they are the one character that would end the
  // value attribute early; everything else passes through.
  auto attr = [](std::string value) {
    std::string out;
    for (char c : value) out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
  };
  std::string xml =
      "<application>\n  <component name=\"AIAssistantQuotaManager2\">\n"
      "    <option name=\"quotaInfo\" value=\"" +
      attr(quota_info) + "\" />\n";
  // An empty next_refill leaves out the nextRefill option altogether, which is how the no-refill
  // cases are built.
  if (!next_refill.empty()) {
    xml += "    <option name=\"nextRefill\" value=\"" + attr(next_refill) + "\" />\n";
  }
  return xml + "  </component>\n</application>\n";
}

// The modification time in milliseconds passed to the answer builder; it comes back unchanged as
// file_at.
constexpr int64_t kFileAt = 1748865300000;

TEST(JetBrainsDuration, DaysHoursMinutesAndSeconds) {
  struct Case {
    const char* text;
    std::optional<double> mins;
  };
  // Days come before T, and hours, minutes and seconds after it, with a leading plus and decimal
  // parts allowed. Weeks, zero, a bare P, a missing P, a wrong order, a comma decimal and a
  // negative all give nullopt. For example, P1DT12H30M is 1440 + 720 + 30 = 2190 minutes, and
  // PT90S is 1.5.
  const Case cases[] = {
      {"P30D", 43200},        {"PT720H", 43200},
      {"PT1H30M", 90},        {"P1DT12H30M", 2190},
      {"PT90S", 1.5},         {"P+1D", 1440},
      {"P1.5D", 2160},        {"P1W", std::nullopt},
      {"PT0S", std::nullopt}, {"P", std::nullopt},
      {"30D", std::nullopt},  {"PT30M1H", std::nullopt},  // the hours are looked for first
      {"PTH", std::nullopt},  {"P1,5D", std::nullopt},
      {"P-1D", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(jetbrains_duration_minutes(c.text), c.mins) << c.text;
}

TEST(JetBrainsQuotaAnswer, QuotaRefillAndTopUp) {
  struct Case {
    const char* name;
    std::string xml;
    json expected;  // the members to check, or the error text as a JSON string
  };
  // Amounts are divided by 100000: current 150000 of maximum 1000000 gives used 1.5, limit 10 and
  // left 8.5. When available is given it sets left, even beside current, and results keep six
  // decimals (12345678.5 gives 123.456785). A Known refill with a readable next supplies resets_at
  // and its duration supplies mins; otherwise until is used. The type label is cut to 40 UTF-16
  // units, which drops the final emoji whole.
  const Case cases[] = {
      {"under tariffQuota, left from maximum and current",
       quota_xml(R"({"type":"Available","tariffQuota":{"current":150000,"maximum":1000000}})"),
       {{"used", 1.5}, {"limit", 10.0}, {"left", 8.5}, {"type", "Available"}}},
      {"at the top level",
       quota_xml(R"({"current":"150000","maximum":1000000})"),
       {{"used", 1.5}, {"limit", 10.0}, {"left", 8.5}}},
      {"available as a numeric text",
       quota_xml(R"({"current":1,"maximum":1000000,"available":" 250000 "})"),
       {{"left", 2.5}}},
      {"six decimals",
       quota_xml(R"({"maximum":12345678.5,"available":1})"),
       {{"limit", 123.456785}, {"left", 0.00001}, {"used", nullptr}}},
      {"neither available nor current",
       quota_xml(R"({"maximum":100000})"),
       {{"left", nullptr}, {"used", nullptr}}},
      {"top-up",
       quota_xml(R"({"maximum":100000,"topUpQuota":{"available":"1234560"}})"),
       {{"topup_left", 12.3456}}},
      {"refill known",
       quota_xml(R"({"maximum":1,"until":"2025-07-01"})",
                 R"({"type":"Known","next":"2025-06-15T00:00:00Z","tariff":{"duration":"P30D"}})"),
       {{"resets_at", 1749945600000.0}, {"mins", 43200.0}}},
      {"refill known but unreadable: until",
       quota_xml(R"({"maximum":1,"until":"2025-07-01"})",
                 R"({"type":"Known","next":"soon","duration":"PT1H30M"})"),
       {{"resets_at", 1751328000000.0}, {"mins", 90.0}}},
      {"refill of another type: until",
       quota_xml(R"({"maximum":1,"until":"2025-07-01"})",
                 R"({"type":"Unknown","next":"2025-06-15T00:00:00Z"})"),
       {{"resets_at", 1751328000000.0}, {"mins", nullptr}}},
      {"no refill option",
       quota_xml(R"({"maximum":1})"),
       {{"resets_at", nullptr},
        {"mins", nullptr},
        {"topup_left", nullptr},
        {"type", nullptr},
        {"file_at", kFileAt}}},
      {"label cut at 40 UTF-16 units",
       quota_xml(R"({"maximum":1,"type":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm😀"})"),
       {{"type", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm"}}},
      {"maximum 0", quota_xml(R"({"type":"x","tariffQuota":{"current":1,"maximum":0}})"),
       "jetbrains: unexpected answer, fields tariffQuota,type / tariffQuota: current,maximum"},
      {"maximum missing", quota_xml(R"([1])"), "jetbrains: unexpected answer, fields none"},
      {"quotaInfo not JSON", quota_xml("{maximum:1}"), "jetbrains: unexpected answer, fields none"},
      {"no quotaInfo", "<component name=\"AIAssistantQuotaManager2\"></component>",
       "jetbrains: unexpected answer, fields none"},
  };
  // An error lists the fields found, top-level first and then those under tariffQuota, or says
  // none when quotaInfo is missing, not an object or not JSON.
  for (const auto& c : cases) {
    const Outcome got = jetbrains_quota_answer(c.xml, kFileAt);
    if (c.expected.is_string()) {
      EXPECT_FALSE(got.value) << c.name;
      EXPECT_EQ(got.error, c.expected.get<std::string>()) << c.name;
      continue;
    }
    ASSERT_TRUE(got.value) << c.name << ": " << got.error;
    EXPECT_EQ(got.value->size(), 8u) << c.name;  // every key, always
    for (const auto& [key, value] : c.expected.items()) {
      EXPECT_EQ(got.value->at(key), value) << c.name << ": " << key;
    }
  }
}

// Quota files under a configuration folder of the test's own, with set modification times.
class JetBrainsQuotaFile : public testing::Test {
 protected:
  // Both variables point into the temporary folder through the map held by scoped_, so the lookup
  // only ever sees files this test wrote.
  void SetUp() override {
    env_->set("HOME", (tmp_.path() / "home").string());
    env_->set("XDG_CONFIG_HOME", (tmp_.path() / "config").string());
  }
  // Writes the named IDE's quota file under config/JetBrains/<ide>/options and sets both its
  // access and modification times to mtime_s seconds plus mtime_ns nanoseconds, so ordering by
  // time is exact.
  fs::path write(const std::string& ide, const std::string& text, int64_t mtime_s,
                 long mtime_ns = 0) {
    const fs::path dir = tmp_.path() / "config" / "JetBrains" / ide / "options";
    fs::create_directories(dir);
    const fs::path file = dir / "AIAssistantQuotaManager2.xml";
    std::ofstream(file, std::ios::binary) << text;
    const timespec times[2] = {{mtime_s, mtime_ns}, {mtime_s, mtime_ns}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    return file;
  }
  // A quota file of exactly `size` bytes: the padding sits in an option inside the component.
  static std::string sized_xml(std::size_t size) {
    // The padding goes inside the pad option's value, so the file stays well-formed at any size;
    // size must be at least the head and tail together.
    const std::string head =
        "<application>\n<component name=\"AIAssistantQuotaManager2\">\n"
        "<option name=\"quotaInfo\" value=\"{&quot;maximum&quot;:100000}\" />\n"
        "<option name=\"pad\" value=\"";
    const std::string tail = "\" />\n</component>\n</application>\n";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  }

  // Declaration order matters: env_ must exist before scoped_ is built from it, and tmp_ comes
  // first so it is destroyed last.
  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
};

TEST_F(JetBrainsQuotaFile, NewestFileWinsAndEqualTimesGoToTheFirstName) {
  // With no file yet, the lookup finds nothing and the read reports the tool as not installed.
  EXPECT_FALSE(jetbrains_quota_files_find());
  EXPECT_EQ(jetbrains_quota_read().error, "JetBrains AI is not installed");

  // Written in reverse name order, so creation order cannot decide.
  write("PyCharm2024.3", quota_xml(R"({"maximum":300000})"), 1748865300, 500000000);
  // With equal stamps, IntelliJIdea2024.3 wins as the first name. modified_ms is 1748865300 * 1000
  // plus the 500000000 ns cut to 500 ms.
  const fs::path idea =
      write("IntelliJIdea2024.3", quota_xml(R"({"maximum":100000})"), 1748865300, 500000000);
  auto found = jetbrains_quota_files_find();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, idea);
  EXPECT_EQ(found->modified_ms, 1748865300500);

  // One nanosecond later is later.
  const fs::path later =
      write("WebStorm2024.3", quota_xml(R"({"maximum":200000})"), 1748865300, 500000001);
  // WebStorm is one nanosecond newer, so its maximum of 200000 gives limit 2.0, while file_at
  // stays 1748865300500 because the extra nanosecond is below a millisecond.
  const Outcome got = jetbrains_quota_read();
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(got.value->at("limit"), 2.0);
  EXPECT_EQ(got.value->at("file_at"), 1748865300500);

  // A folder in the file's place is not a quota file.
  fs::create_directories(tmp_.path() / "config" / "JetBrains" / "Zed" / "options" /
                         "AIAssistantQuotaManager2.xml");
  // A directory bearing the quota file's name is skipped, which leaves WebStorm as the newest
  // file.
  EXPECT_EQ(jetbrains_quota_files_find()->path, later);
}

TEST_F(JetBrainsQuotaFile, ConfigurationFolderDefaultsToTheHomesOwn) {
  // Without XDG_CONFIG_HOME, the lookup falls back to .config under HOME.
  env_->unset("XDG_CONFIG_HOME");
  const fs::path dir = tmp_.path() / "home" / ".config" / "JetBrains" / "GoLand2025.1" / "options";
  fs::create_directories(dir);
  std::ofstream(dir / "AIAssistantQuotaManager2.xml") << quota_xml(R"({"maximum":1})");
  auto found = jetbrains_quota_files_find();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, dir / "AIAssistantQuotaManager2.xml");
  // A file stamped before 1970 counts as stamped at 0.
  const timespec times[2] = {{-10, 0}, {-10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, found->path.c_str(), times, 0), 0);
  EXPECT_EQ(jetbrains_quota_read().value->at("file_at"), 0);
}

TEST_F(JetBrainsQuotaFile, SizeLimitAndText) {
  struct Case {
    std::string text;
    std::string error;  // empty: read
  };
  // Exactly kJetBrainsFileLimit bytes is read, one byte more is refused, and a trailing byte that
  // is not UTF-8 makes the read fail.
  const Case cases[] = {
      {sized_xml(kJetBrainsFileLimit), ""},
      {sized_xml(kJetBrainsFileLimit + 1), "jetbrains: unexpected answer, file too large"},
      // About 500 KB inside the component, the longest legal file nearly: read, no crash.
      {sized_xml(500000), ""},
      {quota_xml(R"({"maximum":1})") + "\xff", "jetbrains: could not read the quota file"},
  };
  for (const auto& c : cases) {
    // Every case rewrites the same IntelliJIdea file, so each read sees only the current case's
    // text.
    write("IntelliJIdea2024.3", c.text, 1748865300);
    const Outcome got = jetbrains_quota_read();
    EXPECT_EQ(got.error, c.error) << c.text.size();
    // Each accepted file holds maximum 100000, so its limit is 1.0.
    if (c.error.empty() && got.value) {
      EXPECT_EQ(got.value->at("limit"), 1.0);
    }
  }
}

// Amounts read the same whatever the process locale says about decimal points.
class JetBrainsQuotaLocale : public test::UnderLocale {};

// "150000.5" / 100000 gives 1.500005, "+100000" gives left 1.0, and P1.5D gives 1.5 * 1440 = 2160
// minutes; a locale with a comma decimal must change none of these.
TEST_P(JetBrainsQuotaLocale, NumericTextsAndDurations) {
  const Outcome got = jetbrains_quota_answer(
      quota_xml(R"({"maximum":"150000.5","available":"+100000"})", R"({"duration":"P1.5D"})"),
      kFileAt);
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(got.value->at("limit"), 1.500005);
  EXPECT_EQ(got.value->at("left"), 1.0);
  EXPECT_EQ(got.value->at("mins"), 2160.0);
}

// Runs the test once for each locale the support helper supplies.
INSTANTIATE_TEXT_LOCALES(JetBrainsQuotaLocale);

}  // namespace
}  // namespace tally
