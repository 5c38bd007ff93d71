#include "util/regex.h"

#include <gtest/gtest.h>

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
  EXPECT_TRUE(Regex::compile("^a\\s+b$")->full_match("a\xE2\x80\x83" "b"));
  EXPECT_FALSE(Regex::compile("a")->full_match("ab"));
}

TEST(Regex, ReplaceAllWithGroupsAndEmptyMatches) {
  auto r = Regex::compile("(\\w+)@(\\w+)");
  EXPECT_EQ(r->replace_all("x a@b y c@d", "$2 at $1"), "x b at a y d at c");
  // Empty matches step over whole characters and keep the text intact.
  EXPECT_EQ(Regex::compile("x*")->replace_all("a\xC3\xA9" "b", "-"), "-a-\xC3\xA9-b-");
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
