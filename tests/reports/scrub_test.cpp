#include "reports/scrub.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "reports/error_context.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

ScrubContext context_of(std::string home, std::string user, std::vector<std::string> mask = {},
                        bool message_mode = false) {
  ScrubContext c;
  c.home = std::move(home);
  c.user_name = std::move(user);
  c.mask_values = std::move(mask);
  c.message_mode = message_mode;
  return c;
}

struct ScrubCase {
  const char* what;
  ScrubContext context;
  std::string input;
  std::string expected;
};

TEST(ErrorTextScrub, RulesTable) {
  const ScrubContext linux_home = context_of("/home/alice", "alice");
  const ScrubContext nobody = context_of("", "");
  const ScrubContext message = context_of("", "", {}, true);
  const std::vector<ScrubCase> cases = {
      // Tokens and keys.
      {"bearer header gives two placeholders", nobody, "Authorization: Bearer abcDEF1234567890ghij",
       "Authorization: <redacted> <redacted>"},
      {"api key field", nobody, "api_key=sk-abc failed", "api_key=<redacted> failed"},
      {"csrf token header", nobody, "x-codeium-csrf-token: 1f2e3d",
       "x-codeium-csrf-token: <redacted>"},
      {"short bearer stays", nobody, "Bearer abc", "Bearer abc"},
      {"jwt", nobody,
       "sent eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9P",
       "sent <jwt>"},
      {"bot token", nobody, "bot123456:ABCdefGHIjklMNOpqrSTUvwx sent", "bot<token> sent"},
      {"numeric token", nobody, "1234567:ABCdefGHIjklMNOpqrSTUvwx", "<token>"},
      {"uuid", nobody, "id 123e4567-e89b-12d3-a456-426614174000 x", "id <id> x"},
      // Long runs.
      {"30 letters, not all hex, stay", nobody, "run abcdefghijklmnopqrstuvwxyzabcd end",
       "run abcdefghijklmnopqrstuvwxyzabcd end"},
      {"30 letters and digits", nobody, "run abc123def456ghi789jkl012mno345 end",
       "run <redacted> end"},
      {"32 hex digits", nobody, "run deadbeef0123456789abcdef01234567 end", "run <hex> end"},
      {"23 letters and digits stay", nobody, "run abc123def456ghi789jkl01 end",
       "run abc123def456ghi789jkl01 end"},
      // Numbers: only in message mode.
      {"message mode numbers", message, "HTTP 503 after 30 seconds, 45.5% used",
       "HTTP 503 after <n> seconds, <n>% used"},
      {"message mode keeps status, os error and code", message,
       "status 404, os error 2, code 7, took 1,250 ms at 12:30",
       "status 404, os error 2, code 7, took <n> ms at <n>"},
      {"numbers stay outside message mode", nobody, "HTTP 503 after 30 seconds, 45.5% used",
       "HTTP 503 after 30 seconds, 45.5% used"},
      // Home folders.
      {"own linux home", linux_home, "cannot read /home/alice/.config/x.json",
       "cannot read ~/.config/x.json"},
      {"own home in another case", context_of("/root", ""), "open /ROOT/.claude/creds failed",
       "open ~/.claude/creds failed"},
      {"profile folder ending in a backslash", context_of("C:\\Users\\Alice\\", "Alice"),
       "open c:\\users\\alice\\notes.txt failed", "open ~\\notes.txt failed"},
      {"profile folder with forward slashes", context_of("C:\\Users\\Alice\\", "Alice"),
       "C:/USERS/ALICE/x.json", "~/x.json"},
      {"profile folder inside JSON text", context_of("C:\\Users\\Alice\\", "Alice"),
       "{\"path\":\"C:\\\\Users\\\\Alice\\\\a.txt\"}", "{\"path\":\"~\\\\a.txt\"}"},
      {"another user's profile", nobody, "C:\\Users\\bob\\AppData\\x", "~\\AppData\\x"},
      {"another user's doubled profile", nobody, "D:\\\\Users\\\\dave\\\\f", "~\\\\f"},
      {"another user's home", nobody, "/home/bob/projects/a.txt and /Users/carol/x",
       "~/projects/a.txt and ~/x"},
      {"a home of one character is skipped", context_of("/", ""), "/etc/passwd", "/etc/passwd"},
      // User name.
      {"user name alone and by punctuation", context_of("", "Alice"),
       "user alice logged (ALICE) alice.smith alice_x", "user ~ logged (~) ~.smith ~_x"},
      {"user name inside a word stays", context_of("", "Alice"), "malice alice2 xalice",
       "malice alice2 xalice"},
      {"two-character user name is skipped", context_of("", "al"), "al al al", "al al al"},
      {"non-ASCII letters compare exactly", context_of("", "\xC3\x89mile"), "\xC3\xA9mile said",
       "\xC3\xA9mile said"},
      // E-mail.
      {"email", nobody, "mail bob.smith@example.com now", "mail <email> now"},
      // Links.
      {"remote link keeps scheme, host and /<path>", nobody,
       "see https://api.example.com/v1/users?id=5#top now",
       "see https://api.example.com/<path> now"},
      {"remote link without a path", nobody, "see https://example.org now",
       "see https://example.org now"},
      {"user information before a numeric host goes", nobody, "http://user:pw@10.0.0.5/x",
       "http://10.0.0.5/<path>"},
      {"local link keeps port and path, loses query", nobody,
       "http://localhost:8080/api/v1?token=abc#frag", "http://localhost:8080/api/v1"},
      {"shell hosts are local", nobody, "https://IPC.localhost/cmd?id=7 http://app.localhost/x#y",
       "https://IPC.localhost/cmd http://app.localhost/x"},
      {"a lookalike host is remote", nobody, "http://localhost.evil.com/a?b=1",
       "http://localhost.evil.com/<path>"},
      {"query of another scheme goes", nobody, "tallymere://app.localhost/index.html?lang=en",
       "tallymere://app.localhost/index.html"},
      {"key-like parameter goes", nobody, "GET /path?token=abc&x=1&code=99", "GET /path&x=1"},
      // Known values.
      {"topic of four or more characters", context_of("", "", {" alerts-7x "}),
       "publish to alerts-7x failed", "publish to <secret> failed"},
      {"topic of three characters stays", context_of("", "", {"abc"}), "abc abc", "abc abc"},
      {"empty topic stays", context_of("", "", {""}), "nothing here", "nothing here"},
      // Bad input is decoded, not rejected.
      {"invalid UTF-8", nobody, std::string("bad \xFF byte"), "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text_scrub(c.input, c.context), c.expected) << c.what;
  }
}

// The environment and the context that text_scrub reads, for one test.
class TextScrubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<ScopedEnv>(std::make_shared<MapEnv>(
        std::map<std::string, std::string>{{"HOME", "/home/jane"}, {"USER", "jane"}}));
  }
  void TearDown() override {
    error_context_lock()->data_dir.reset();
    report_settings_reader_set(nullptr);
  }
  std::unique_ptr<ScopedEnv> env_;
};

TEST_F(TextScrubTest, OneLineNeverEmptyAtMost600Characters) {
  std::string e_acute = "\xC3\xA9";
  std::string s600, s601;
  for (int i = 0; i < 600; ++i) s600 += e_acute;
  s601 = "x" + s600;
  std::string tail599;
  for (int i = 0; i < 599; ++i) tail599 += e_acute;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "(nothing)"},
      {std::string("\x01\x02 \t\x7f\r\n \x1b", 10), "(nothing)"},
      {"\x1b[31mError\x1b[0m: failed\r\n\r\n  second line \r\n", "Error: failed | second line"},
      {"a\rb\nc", "a | b | c"},
      {"tab\tinside \xC2\x85"
       "end",
       "tabinside end"},
      {s600, s600},
      {s601, "\xE2\x80\xA6" + tail599},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(text_scrub(input), expected) << input.substr(0, 40);
  }
}

TEST_F(TextScrubTest, NoSecretOrPersonalDataSurvives) {
  const std::string input =
      "request failed: api_key=sk-live-9f8e7d6c5b4a39281706\n"
      "Authorization: Bearer tok_ABCDEF123456\n"
      "user jane.doe@example.org wrote /home/jane/.config/app/x.json as jane";
  std::string out = text_scrub(input);
  for (const char* secret : {"sk-live", "9f8e7d6c5b4a39281706", "tok_ABCDEF123456", "jane.doe",
                             "example.org", "/home/jane", "jane"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in " << out;
  }
  EXPECT_NE(out.find("request failed"), std::string::npos) << out;
}

TEST_F(TextScrubTest, MasksTheTopicOfTheDataFolderSettings) {
  test::TempDir dir;
  ASSERT_TRUE(file_write_atomic(dir / "settings.json", "\xEF\xBB\xBF{\"ntfyTopic\":\"my-alerts\"}")
                  .empty());
  EXPECT_EQ(text_scrub("sent to my-alerts"), "sent to my-alerts");  // no data folder yet
  error_context_lock()->data_dir = dir.path();
  report_settings_reader_set(report_settings_read);
  EXPECT_EQ(text_scrub("sent to my-alerts"), "sent to <secret>");
}

TEST(ScrubInputs, UserName) {
  {
    ScopedEnv env(std::make_shared<MapEnv>(
        std::map<std::string, std::string>{{"USER", "\xFF"}, {"USERNAME", ""}, {"LOGNAME", "lg"}}));
    EXPECT_EQ(user_name_get(), "");  // USER is not text; USERNAME is, though empty
  }
  {
    ScopedEnv env(std::make_shared<MapEnv>(std::map<std::string, std::string>{{"LOGNAME", "lg"}}));
    EXPECT_EQ(user_name_get(), "lg");
  }
}

}  // namespace
}  // namespace tally
