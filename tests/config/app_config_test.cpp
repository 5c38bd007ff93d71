#include "config/app_config.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(ContextBuild, CarriesTheProgramsIdentityAndPolicy) {
  AppConfig c = context_build();
  EXPECT_EQ(c.product_name, "Tallymere");
  EXPECT_EQ(c.version, "1.0.37");
  EXPECT_EQ(c.semver.major, 1u);
  EXPECT_EQ(c.semver.patch, 37u);
  EXPECT_EQ(c.identifier, "com.kestrelwick.ombrisca");
  // Exactly this policy: a nonce or hash in style-src would switch the inline styles off.
  // The pages use no frames: none may load.
  EXPECT_EQ(c.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-src "
            "'none'");
}

// A configuration that cannot be built ends start-up with exit code 101 and says why on
// standard error; it is no crash (an abort would end with the status of SIGABRT).
TEST(ContextBuild, AFailureAtStartEndsTheProcessWithCode101) {
  EXPECT_EXIT(context_build_at_start([] { return context_build_for("1.0"); }),
              testing::ExitedWithCode(101),
              "could not build its configuration: the program's version \"1.0\" is not a "
              "semantic version");
  EXPECT_EQ(context_build_at_start([] { return context_build_for("2.1.0"); }).version, "2.1.0");
}

TEST(SemverParse, AcceptsOnlySemanticVersions) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"1.0.37", true},       {"0.0.0", true},   {"1.2.3-beta.1", true}, {"1.2.3+build.5", true},
      {"1.2.3-rc.1+b", true}, {"1.2", false},    {"01.2.3", false},      {"1.2.3.4", false},
      {"v1.2.3", false},      {"1.2.3-", false}, {"1.2.3-a..b", false},  {"", false},
  };
  for (const auto& c : cases) {
    SemVer v;
    EXPECT_EQ(semver_parse(c.text, v), c.ok) << c.text;
  }
}

}  // namespace
}  // namespace tally
