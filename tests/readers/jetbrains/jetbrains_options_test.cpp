/*
 * Tests jetbrains_options_parse, which takes an IDE options XML text and an option name. It
 * returns the decoded value attribute of the first matching option inside the
 * AIAssistantQuotaManager2 component, or nullopt. The first test varies attribute order,
 * duplicates, quoted '>' characters, name case, the option's placement and the component name. The
 * second test checks which character references are decoded, which are dropped and which are kept
 * as text.
 */
#include "readers/jetbrains/jetbrains_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tally {
namespace {

// Wraps the option markup in an application element and a component with the given name, so each
// case changes only the options or the name.
std::string component(const std::string& options,
                      const std::string& name = "AIAssistantQuotaManager2") {
  return "<application>\n  <component name=\"" + name + "\">\n" + options +
         "\n  </component>\n</application>\n";
}

TEST(JetBrainsOptionsParse, FindsTheNamedOptionOfTheComponent) {
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> value;
  };
  // An option that lies outside the component, sits under another component name, or has no value
  // attribute gives nullopt, not an empty string.
  const Case cases[] = {
      {"value after name", component(R"(<option name="quotaInfo" value="{}" />)"), "{}"},
      {"value before name", component(R"(<option value="1" name="quotaInfo"/>)"), "1"},
      {"first of two",
       component(R"(<option name="quotaInfo" value="1"/><option name="quotaInfo" value="2"/>)"),
       "1"},
      {"other names skipped",
       component(R"(<option name="nextRefill" value="a"/><option name="quotaInfo" value="b"/>)"),
       "b"},
      {"a quoted '>' inside the tag",
       component(R"(<option name="quotaInfo" title="a>b" value="c"/>)"), "c"},
      {"names are case-sensitive", component(R"(<option name="QuotaInfo" value="1"/>)"),
       std::nullopt},
      {"an option without value", component(R"(<option name="quotaInfo"/>)"), std::nullopt},
      {"another component", component(R"(<option name="quotaInfo" value="1"/>)", "Other"),
       std::nullopt},
      {"component spread over lines",
       "<component\n  name = \"AIAssistantQuotaManager2\">\n<option name=\"quotaInfo\" "
       "value=\"x\"/>\n</component>",
       "x"},
      {"option outside the component", R"(<option name="quotaInfo" value="1"/>)" + component(""),
       std::nullopt},
      {"no component", "<application/>", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jetbrains_options_parse(c.xml, "quotaInfo"), c.value) << c.name;
  }
}

TEST(JetBrainsOptionsParse, ReplacesCharacterEntities) {
  struct Case {
    const char* value;
    std::string decoded;
  };
  // Numeric references to a surrogate, to a code point past U+10FFFF or to a number past 32 bits
  // are removed entirely, while unknown names and malformed references stay as written. Decoding
  // runs once, so &amp;amp; becomes &amp; rather than &.
  const Case cases[] = {
      {"{&quot;type&quot;:&quot;Known&quot;}", R"({"type":"Known"})"},
      {"&lt;a&gt; &amp;amp; &apos;", "<a> &amp; '"},
      {"&#65;&#x42;&#X43;", "AB&#X43;"},  // only a lower-case x makes a hex reference
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"a&#xD800;b&#55296;c", "abc"},             // surrogates are removed
      {"a&#x110000;b", "ab"},                     // past U+10FFFF
      {"a&#99999999999;b&#x100000000;c", "abc"},  // past 32 bits
      {"&nbsp;&#;&#xZ;", "&nbsp;&#;&#xZ;"},       // not entities of the file: kept
  };
  for (const auto& c : cases) {
    const std::string xml =
        component(std::string("<option name=\"quotaInfo\" value=\"") + c.value + "\"/>");
    EXPECT_EQ(jetbrains_options_parse(xml, "quotaInfo"), c.decoded) << c.value;
  }
}

}  // namespace
}  // namespace tally
