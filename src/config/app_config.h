// The program's fixed configuration: identity, the pages' security policy and the updater's
// settings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]" strictly; false when the text is not one.
bool semver_parse(std::string_view text, SemVer& out);

struct AppConfig {
  std::string product_name;
  std::string version;
  SemVer semver;
  std::string identifier;
  std::string package_name;
  std::string content_security_policy;
  std::vector<std::string> update_endpoints;  // empty when the build has none
  std::string update_pubkey;                  // empty when the build has none
};

// The program's version: the text the program file carries after the word
// "tallymere-version:", read where it lies in the file. scripts/sign-release reads the same
// text, so it is the one version the program tells anyone (the pages, the updater, the tools
// it speaks to).
std::string_view app_version();

// Assembles the configuration for a version text; throws std::runtime_error when it cannot
// be built (the version is not a semantic version).
AppConfig context_build_for(std::string_view version);

// The configuration of this build.
AppConfig context_build();

// Start-up's build of the configuration: runs `build` on a thread of its own with an 8 MiB
// stack and waits for it. When it fails (it throws, or the thread cannot start), the process
// ends with exit code 101 after a line on standard error.
AppConfig context_build_at_start(const std::function<AppConfig()>& build = context_build);

}  // namespace tally
