// Version precedence and the manifest's verdict against the running version.
#include "reports/updates_manifest.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

SemVer v(const std::string& text) {
  SemVer out;
  EXPECT_TRUE(semver_parse(text, out)) << text;
  return out;
}

TEST(UpdateVersions, PrecedenceOrdersReleasesPreReleasesAndBuilds) {
  // Each list is in ascending order.
  const std::vector<std::string> ascending = {
      "1.0.0-alpha",    "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",     "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",     "1.0.0",         "1.0.0+build.2",
      "1.0.0+build.10", "1.0.0+build.a", "1.0.9",
      "1.0.10",         "1.2.0",         "2.0.0",
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(semver_compare(v(ascending[i]), v(ascending[i + 1])), 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(semver_compare(v(ascending[i + 1]), v(ascending[i])), 0);
  }
  EXPECT_EQ(semver_compare(v("1.0.37"), v("1.0.37")), 0);
  EXPECT_EQ(semver_compare(v("1.0.0-rc.01"), v("1.0.0-rc.1")), 0);
}

TEST(UpdateManifest, VerdictAgainstTheRunningVersion) {
  const SemVer running = v("1.0.37");
  const auto keys = update_platform_keys(std::nullopt);
  ASSERT_EQ(keys, std::vector<std::string>{"linux-x86_64"});
  using K = ManifestVerdict::Kind;
  const std::string pkg = R"({"url":"https://h/p","signature":"c2ln"})";
  struct Case {
    std::string manifest;
    K kind;
    std::string url;  // for a release
  };
  const Case cases[] = {
      {R"({"version":"1.0.37","platforms":{"linux-x86_64":)" + pkg + "}}", K::up_to_date, ""},
      {R"({"version":"1.0.36","platforms":{"linux-x86_64":)" + pkg + "}}", K::up_to_date, ""},
      {R"({"version":"1.0.37-rc.1","platforms":{"linux-x86_64":)" + pkg + "}}", K::up_to_date, ""},
      // A lower version is no update even without a package for this computer.
      {R"({"version":"1.0.30","platforms":{"windows-x86_64":)" + pkg + "}}", K::up_to_date, ""},
      {R"({"version":"1.0.38","platforms":{"linux-x86_64":)" + pkg + "}}", K::release,
       "https://h/p"},
      {R"({"version":"1.0.37+next","platforms":{"linux-x86_64":)" + pkg + "}}", K::release,
       "https://h/p"},
      {R"({"version":"1.0.38","notes":"n","pub_date":"2026-01-01T00:00:00Z","url":"https://t/p","signature":"s"})",
       K::release, "https://t/p"},
      {R"({"version":"1.0.38","platforms":{"windows-x86_64":)" + pkg + R"(,"linux-x86_64-deb":)" +
           pkg + "}}",
       K::no_build, ""},
      {R"({"version":"1.0.38","platforms":{}})", K::no_build, ""},
      // Without `platforms`, both top-level values are required.
      {R"({"version":"1.0.38","url":"https://t/p"})", K::failure, ""},
      {R"({"version":"1.0.38","platforms":{"linux-x86_64":{"url":"https://h/p"}}})", K::failure,
       ""},
      {R"({"version":"1.0.38","platforms":[]})", K::failure, ""},
      {R"({"version":"v1.0.38","url":"https://t/p","signature":"s"})", K::failure, ""},
      {R"({"platforms":{}})", K::failure, ""},
      {"<html>", K::failure, ""},
      {R"({"version":"1.0.38")", K::failure, ""},
  };
  for (const auto& c : cases) {
    ManifestVerdict verdict = update_manifest_evaluate(c.manifest, running, keys);
    EXPECT_EQ(verdict.kind, c.kind) << c.manifest << " " << verdict.error;
    if (c.kind == K::release) {
      EXPECT_EQ(verdict.release.url, c.url) << c.manifest;
      EXPECT_FALSE(verdict.release.signature.empty());
    }
    if (c.kind == K::failure) {
      EXPECT_FALSE(verdict.error.empty()) << c.manifest;
    }
  }
}

TEST(UpdateManifest, TheKindKeyWinsOverThePlainKey) {
  const auto keys = update_platform_keys("appimage");
  ASSERT_EQ(keys, (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  const std::string manifest =
      R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://h/plain","signature":"s"},)"
      R"("linux-x86_64-appimage":{"url":"https://h/kind","signature":"s"}}})";
  EXPECT_EQ(update_manifest_evaluate(manifest, v("1.0.37"), keys).release.url, "https://h/kind");
  EXPECT_EQ(update_manifest_evaluate(manifest, v("1.0.37"), update_platform_keys(std::nullopt))
                .release.url,
            "https://h/plain");
}

// The signed comment decides which version the package is; the manifest only announces one.
TEST(UpdateManifest, ThePackageMustBeSignedAsTheAnnouncedNewerVersion) {
  struct Case {
    std::string comment, announced, running;
    std::string refusal;  // a fragment of why not; empty: it may be installed
  };
  const Case cases[] = {
      {"tallymere 1.0.38", "1.0.38", "1.0.37", ""},
      {"timestamp:1767225600\tfile:tallymere 1.0.38\thashed", "1.0.38", "1.0.37", ""},
      {"1.0.38-rc.1+b7", "1.0.38-rc.1+b7", "1.0.37", ""},
      {"tallymere 1.0.30", "1.0.38", "1.0.37",
       "is for version 1.0.30, not for the announced 1.0.38"},
      {"tallymere 1.0.38+b7", "1.0.38", "1.0.37", "is for version 1.0.38+b7"},
      {"timestamp:1767225600\tfile:tallymere-1.0.38\thashed", "1.0.38", "1.0.37",
       "names no version"},
      {"", "1.0.38", "1.0.37", "names no version"},
      {"tallymere 1.0.38 after 1.0.37", "1.0.38", "1.0.37", "more than one version"},
      {"tallymere 1.0.37", "1.0.37", "1.0.37", "not newer than the running 1.0.37"},
      {"tallymere 1.0.36", "1.0.36", "1.0.37", "not newer than the running 1.0.37"},
  };
  for (const auto& c : cases) {
    const std::string why = signed_version_check(c.comment, c.announced, c.running);
    if (c.refusal.empty())
      EXPECT_EQ(why, "") << c.comment;
    else
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.comment << ": " << why;
  }
}

}  // namespace
}  // namespace tally
