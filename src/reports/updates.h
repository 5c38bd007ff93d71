// The program's self-update: `check_update` asks the update endpoint whether a newer version
// is announced, `install_update` downloads it, checks its signature with the build's update
// key, puts it in place of the program file and restarts the program as the new version.
//
// An install leaves a record in the data folder (update-installed.json), which the caller
// names (the reports stand below the core that knows where it is): the version and the
// signature of the package it puts in place, and the package's hash. The next start compares
// it with the version it runs; a package that turns out to be another version is not offered
// again until the manifest announces another package, so a release whose package does not
// carry its own version cannot install itself over and over. A record whose package is not
// the program file tells of an install cut short before the package took its place: it goes,
// and the update stays on offer.
//
// Every request speaks https only (redirects included), gives up when it cannot connect in
// time or when the transfer stalls, and reads at most a fixed size. Each call works from the
// settings and the record afresh and keeps nothing in memory afterwards.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tally {

struct UpdaterSettings {
  std::string endpoint;                // the manifest's https address; empty: no update is offered
  std::string public_key;              // base64 of a minisign public-key file; empty: none offered
  std::string running_version;         // the program's own version
  std::filesystem::path program_file;  // what an install replaces; empty: this program
  std::optional<std::string> trusted_ca_pem;  // in place of the system's certificates
  std::chrono::milliseconds connect_limit{30000};
  // A transfer that moves less than stall_bytes a second for stall_window fails.
  long stall_bytes = 1024;
  std::chrono::seconds stall_window{60};
  std::size_t manifest_max = 1u << 20;
  std::size_t package_max = 256u << 20;
};

// The build's settings: the endpoint and key the build was configured with and the version
// of the generated configuration.
UpdaterSettings updater_settings_shipped();

// Puts other settings in place (tests, and the test-hooks build); nothing: the shipped ones.
void updater_settings_set(std::optional<UpdaterSettings> settings);
UpdaterSettings updater_settings();

// A command's answer: the JSON text of a value, or the failure text of a rejection.
struct UpdateAnswer {
  bool ok = false;
  std::string text;
};

// {"current"[,"failed"],"latest"[,"managed"],"newer"[,"noBuild"]}, or the failure text. "failed"
// (why) comes instead of an offer when the announced package is the one an earlier install
// put in place and the restarted program found to be another version. A failed check
// (other than a missing package for this computer) is handed to the error reports as
// "update-check". "managed" (true) comes with an offered update that install_update would
// refuse because the program file is not the user's to replace (the system's package manager
// installed it).
UpdateAnswer check_update(const std::filesystem::path& data_dir);

// Checks again, then downloads, verifies, installs and restarts through the shell; on
// success the process is replaced and nothing returns. Rejects with "no update" when none is
// offered, and with the "failed" text of check_update for a package that failed so; failures of the
// download, the signature, the install or the restart are handed to the error reports as
// "update-install".
UpdateAnswer install_update(const std::filesystem::path& data_dir);

// Start-up's look at the install record against the running version: the same version, and
// the record goes (the update worked); a program file that is not the recorded package, and
// the record goes too (the install was cut short); else the record keeps why ("the installed
// package reports X, not Y") for check_update and install_update. The folders that killed
// installs left beside the program file go as well.
void update_install_settle(const std::filesystem::path& data_dir);

}  // namespace tally
