// The program's fixed configuration: identity, the pages' security policy and the updater's
// settings.
#pragma once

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

// Assembles the configuration; a version that is not a semantic version is a fatal error.
AppConfig context_build();

}  // namespace tally
