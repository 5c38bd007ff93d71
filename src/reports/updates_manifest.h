// The update manifest that the update endpoint serves, and the rules that pick a release
// from it: semantic-version precedence against the running version, then the package for
// this computer under its platform keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"

namespace tally {

// Semantic-version precedence: major, minor, patch; then the pre-release (a version without
// one ranks above the same version with one); then the build metadata (none ranks below
// some). Identifiers of both compare one by one, numbers by value and below words, words in
// ASCII order, a shorter list below a longer one that it begins. Answers <0, 0 or >0.
int semver_compare(const SemVer& a, const SemVer& b);

// The platform keys looked up in `platforms`, in order: "<os>-<arch>-<kind>" when the running
// program knows the kind of package it came from, then "<os>-<arch>".
std::vector<std::string> update_platform_keys(std::optional<std::string_view> kind);

struct UpdateRelease {
  std::string version;    // as announced
  std::string url;        // where the package is
  std::string signature;  // base64 of its minisign signature file
};

struct ManifestVerdict {
  enum class Kind {
    release,     // a higher version with a package for this computer
    up_to_date,  // the announced version is not higher
    no_build,    // a higher version, but no package under any of the keys
    failure,     // the manifest is unreadable; see error
  };
  Kind kind = Kind::failure;
  UpdateRelease release;  // for `release`
  std::string error;      // for `failure`
};

// Reads the manifest text and decides against the running version.
ManifestVerdict update_manifest_evaluate(std::string_view text, const SemVer& running,
                                         const std::vector<std::string>& platform_keys);

// The manifest is not signed, so only the package's signed trusted comment can say which
// version the package is: each package is signed with a comment that names its version as
// one word (such as "tallymere 1.0.38"). Answers "" when the comment names exactly one
// version, that version is the announced one word for word, and it is newer than the running
// one; else why the package must not be installed. This keeps an older package, signed
// with the same key, from being installed under a manifest that announces a newer version.
std::string signed_version_check(std::string_view trusted_comment, std::string_view announced,
                                 std::string_view running);

}  // namespace tally
