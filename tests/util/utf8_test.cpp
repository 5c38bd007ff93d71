#include "util/utf8.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "support/locale.h"

namespace tally {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8DecodeLossy, ReplacesEachInvalidSubpart) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      // A truncated three-byte sequence is one replacement, not two.
      {"\xE2\x82", kFffd},
      {"\xE2\x82x", kFffd + "x"},
      // Overlong forms and surrogates are invalid byte by byte.
      {"\xC0\x80", kFffd + kFffd},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_decode_lossy(c.in), c.out);
    EXPECT_TRUE(utf8_valid(utf8_decode_lossy(c.in)));
    EXPECT_EQ(utf8_valid(c.in), c.in == c.out);
  }
}

TEST(Utf8Cuts, CountAndCutByScalarValues) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(utf8_count(text), 5u);
  EXPECT_EQ(utf16_length(text), 6u);
  EXPECT_EQ(utf8_first(text, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(utf8_first(text, 9), text);
  EXPECT_EQ(utf8_last(text, 2), "\xF0\x9F\x98\x80z");
  EXPECT_EQ(utf8_last(text, 0), "");
  EXPECT_EQ(utf8_last(text, 5), text);
}

TEST(WhiteSpace, FollowsTheUnicodeProperty) {
  for (char32_t c : {U'\t', U'\v', U' ', U'\u0085', U'\u00A0', U'\u2003', U'\u3000', U'\u2029'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'\uFEFF', U'\u200B', U'a', U'\u0000', U'\u180E'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<uint32_t>(c);
  }
  EXPECT_EQ(trim_white_space("\xC2\x85 a b\xE3\x80\x80\n"), "a b");
  EXPECT_TRUE(is_blank(" \t\xC2\xA0"));
  EXPECT_FALSE(is_blank("\xEF\xBB\xBF "));
}

// Lower-casing runs under each text locale: the results must not follow the process locale
// (under a Turkish one, locale-aware lowering turns "I" into a dotless i).
class LowerFull : public test::UnderLocale {};
INSTANTIATE_TEXT_LOCALES(LowerFull);

TEST_P(LowerFull, MapsBeyondAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"NOT INSTALLED", "not installed"},
      {"LOG IN REQUIRED", "log in required"},
      {"\xE2\x84\xAA", "k"},                       // KELVIN SIGN
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // ÉTÉ
      {"\xC4\xB0", "i\xCC\x87"},                   // İ becomes two scalars
      {"\xE1\xBA\x9E", "\xC3\x9F"},                // capital sharp s
      {"\xC7\x85", "\xC7\x86"},                    // title-case DŽ
      {"\xCE\xA3\xCE\x91 \xCE\x9F\xCE\xA3",
       "\xCF\x83\xCE\xB1 \xCE\xBF\xCF\x82"},  // ΣΑ ΟΣ: final sigma
      {"A\xFF", "a" + kFffd},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(lower_full(in), out) << in;
  }
}

// Every scalar value lowers as GLib's full lower-casing does under the neutral locale.
TEST_P(LowerFull, AgreesWithTheNeutralLocaleForEveryScalarValue) {
  std::vector<std::string> expected;
  {
    test::ScopedLocale neutral("C.UTF-8");
    ASSERT_TRUE(neutral.ok());
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string in;
      utf8_append(in, c);
      gchar* lowered = g_utf8_strdown(in.c_str(), -1);
      expected.emplace_back(lowered);
      g_free(lowered);
    }
  }
  std::size_t i = 0;
  int mismatches = 0;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string in;
    utf8_append(in, c);
    if (lower_full(in) != expected[i] && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c);
    }
    ++i;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tally
