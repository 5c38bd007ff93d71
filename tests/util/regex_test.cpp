#include "util/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tally {
namespace {

TEST(Regex, UnicodeClassesAndCaseless) {
  auto digits = Regex::compile("\\d+");
  ASSERT_TRUE(digits);
  auto m = digits->find("abc \xD9\xA3\xD9\xA4 12");  // Arabic-Indic 3 and 4
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(), 4u);
  auto ci = Regex::compile("(?i)log ?in required");
  EXPECT_TRUE(ci->search("LOG IN REQUIRED"));
  EXPECT_TRUE(ci->search("Login Required"));
  EXPECT_TRUE(Regex::compile("^a\\s+b$")
                  ->full_match("a\xE2\x80\x83"
                               "b"));
  EXPECT_FALSE(Regex::compile("a")->full_match("ab"));
}

TEST(Regex, ReplaceAllWithGroupsAndEmptyMatches) {
  auto r = Regex::compile("(\\w+)@(\\w+)");
  EXPECT_EQ(r->replace_all("x a@b y c@d", "$2 at $1"), "x b at a y d at c");
  // Empty matches step over whole characters and keep the text intact.
  EXPECT_EQ(Regex::compile("x*")->replace_all("a\xC3\xA9"
                                              "b",
                                              "-"),
            "-a-\xC3\xA9-b-");
  EXPECT_EQ(Regex::compile("q")->replace_all("none here", "z"), "none here");
}

TEST(Regex, FailuresAreVisible) {
  EXPECT_EQ(regex_cached("(unclosed"), nullptr);
  EXPECT_EQ(regex_cached("(unclosed"), nullptr);
  const Regex* ok = regex_cached("ok");
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(regex_cached("ok"), ok);
  bool error = false;
  EXPECT_FALSE(ok->find("bad \xFF ok", 0, &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(ok->replace_all("bad \xFF ok", "x"));
}

// Matching checks the text as UTF-8 once and then skips PCRE2's own check; offsets on
// multi-byte text and the refusal of invalid text stay as they were.
TEST(Regex, AllMatchesOnMultiByteText) {
  // "ünï 日本 z" with byte offsets: ü 0-2, n 2, ï 3-5, space 5, 日 6-9, 本 9-12, space 12, z 13.
  const std::string text = "\xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC z";
  auto words = Regex::compile("\\w+");
  ASSERT_TRUE(words);
  auto all = words->find_all(text);
  ASSERT_TRUE(all);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& m : *all) spans.emplace_back(m.start(), m.end());
  EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 5}, {6, 12}, {13, 14}}));
  // Empty matches step over whole characters, never into one.
  auto empty = Regex::compile("x*")->find_all("a\xC3\xA9\xF0\x9F\x98\x80");
  ASSERT_TRUE(empty);
  std::vector<std::size_t> starts;
  for (const auto& m : *empty) starts.push_back(m.start());
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 3, 7}));
  // Groups and replacements over multi-byte text, with the output buffer reused.
  std::string out = "left over from before";
  ASSERT_TRUE(Regex::compile("(\\p{Han}+)")->replace_all_to(text, "[$1]", out));
  EXPECT_EQ(out, "\xC3\xBCn\xC3\xAF [\xE6\x97\xA5\xE6\x9C\xAC] z");
  // A later match still lands right after many earlier ones.
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "\xC3\xA9t\xC3\xA9 ";
  many += "fin";
  auto last = Regex::compile("fin")->find_all(many);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->size(), 1u);
  EXPECT_EQ(last->front().start(), many.size() - 3);
}

TEST(Regex, InvalidTextIsRefusedByEveryForm) {
  const Regex* re = regex_cached("ok");
  ASSERT_NE(re, nullptr);
  const std::string bad[] = {
      "ok \xFF ok",           // a byte that never starts a character
      "ok \xC3",              // cut short at the end
      "ok \xC0\xAF ok",       // overlong
      "ok \xED\xA0\x80 ok",   // a surrogate
      "ok \xF4\x90\x80\x80",  // past U+10FFFF
  };
  for (const auto& text : bad) {
    bool error = false;
    EXPECT_FALSE(re->find(text, 0, &error)) << text;
    EXPECT_TRUE(error) << text;
    EXPECT_FALSE(re->find_all(text)) << text;
    EXPECT_FALSE(re->replace_all(text, "x")) << text;
    std::string out;
    EXPECT_FALSE(re->replace_all_to(text, "x", out)) << text;
  }
  // A start inside a character is refused too, not matched from the middle of it.
  bool error = false;
  EXPECT_FALSE(Regex::compile(".")->find("\xC3\xA9", 1, &error));
  EXPECT_TRUE(error);
  auto from_start = Regex::compile(".")->find("\xC3\xA9", 0, &error);
  ASSERT_TRUE(from_start);
  EXPECT_FALSE(error);
  EXPECT_EQ(from_start->end(), 2u);
}

// Matches that backtrack over a long text keep working, however deep they go.
TEST(Regex, DeepMatchesOnLongTextsSucceed) {
  const std::string path = "C:" + std::string(20000, '/') + "Users/x";
  auto drive = Regex::compile("(?i)\\b[A-Z]:(?:\\\\|/)+Users/(\\w+)");
  ASSERT_TRUE(drive);
  bool error = false;
  auto m = drive->find(path, 0, &error);
  EXPECT_FALSE(error);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(path, 1), "x");
  EXPECT_TRUE(drive->full_match(path));
  EXPECT_EQ(drive->replace_all(path, "~"), "~");
}

TEST(Regex, EscapedTextMatchesItself) {
  const std::string text = "C:\\Users\\a.b (x)+[y]{z}^$|?*/#";
  auto r = Regex::compile("(?i)" + regex_escape(text));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->full_match(text));
  EXPECT_TRUE(r->full_match("c:\\users\\A.B (X)+[Y]{Z}^$|?*/#"));
  EXPECT_FALSE(r->search("C:\\Users\\aXb (x)+[y]{z}^$|?*/#"));
}

}  // namespace
}  // namespace tally
