#include "reports/updates.h"

#include <mutex>
#include <string_view>
#include <utility>
#include <variant>

#include "config/app_config.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "reports/error_report.h"
#include "reports/updates_install.h"
#include "reports/updates_manifest.h"
#include "reports/updates_minisign.h"
#include "util/ending.h"
#include "util/files.h"
#include "util/http.h"
#include "util/json.h"
#include "util/json_access.h"

namespace tally {

namespace {

// A request that is still moving is never cut off; this only bounds one that trickles.
constexpr std::chrono::hours kWholeRequestLimit{2};

struct SettingsCell {
  std::mutex mutex;
  std::optional<UpdaterSettings> value;
};

SettingsCell& settings_cell() {
  static SettingsCell cell;
  return cell;
}

bool https_address(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// The usual reason phrase after a status code, as a status is commonly shown.
std::string status_text(long status) {
  static constexpr std::pair<long, std::string_view> kPhrases[] = {
      {400, "Bad Request"},         {401, "Unauthorized"},          {403, "Forbidden"},
      {404, "Not Found"},           {408, "Request Timeout"},       {410, "Gone"},
      {429, "Too Many Requests"},   {500, "Internal Server Error"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"},
  };
  std::string text = std::to_string(status);
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return text + " " + std::string(phrase);
  }
  return text;
}

HttpRequest request_for(const UpdaterSettings& s, std::string url, std::string_view accept,
                        std::size_t max_body) {
  HttpRequest r;
  r.url = std::move(url);
  r.headers = {{"Accept", std::string(accept)}};
  r.follow_redirects = true;
  r.https_only = true;
  r.timeout = kWholeRequestLimit;
  r.connect_timeout = s.connect_limit;
  r.low_speed_bytes = s.stall_bytes;
  r.low_speed_window = s.stall_window;
  r.max_body = max_body;
  r.trusted_ca_pem = s.trusted_ca_pem;
  return r;
}

// What the last install put in place, kept in the data folder across the restart.
constexpr const char* kInstallRecordFile = "update-installed.json";
constexpr std::size_t kInstallRecordMax = 64u << 10;

struct InstallRecord {
  std::string version;    // as announced and signed
  std::string signature;  // the manifest's signature text: which package it was
  std::string package;    // the package's hash (package_hash_text): whether it is in place
  std::string failed;     // why it did not update the program; empty until a start finds so
};

std::filesystem::path install_record_path(const std::filesystem::path& data_dir) {
  return data_dir.empty() ? data_dir : data_dir / kInstallRecordFile;
}

std::optional<InstallRecord> install_record_read(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  auto bytes = file_read(path, kInstallRecordMax);
  if (!bytes) return std::nullopt;
  auto parsed = json_parse(*bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const std::string* version = text(at(&*parsed, "version"));
  const std::string* signature = text(at(&*parsed, "signature"));
  const std::string* package = text(at(&*parsed, "package"));
  if (version == nullptr || signature == nullptr || package == nullptr || package->empty())
    return std::nullopt;
  InstallRecord record{*version, *signature, *package, {}};
  if (const std::string* failed = text(at(&*parsed, "failed"))) record.failed = *failed;
  return record;
}

// Written in place of whatever is at the record's name: a symbolic link there is replaced,
// never written through.
std::string install_record_write(const std::filesystem::path& path, const InstallRecord& record) {
  if (path.empty()) return "no data folder to keep the update's record in";
  json out = {
      {"version", record.version}, {"signature", record.signature}, {"package", record.package}};
  if (!record.failed.empty()) out["failed"] = record.failed;
  dir_create_all(path.parent_path());
  FileWriteTurn turn(path, FileLinks::replaced);
  return file_write_atomic(turn, json_dump(out));
}

// Why the announced package is not offered: it is the one an earlier install put in place
// and the restarted program found to be another version. "" for any other package.
std::string failed_before(const std::filesystem::path& data_dir, const UpdateRelease& release) {
  auto record = install_record_read(install_record_path(data_dir));
  if (!record || record->failed.empty() || record->version != release.version ||
      record->signature != release.signature)
    return {};
  return record->failed;
}

// One updater as a call sets it up from the settings.
struct Updater {
  UpdaterSettings settings;
  SemVer running;
  std::optional<MinisignKey> key;  // none: the build offers no updates
};

// The updater, or the failure text of setting one up.
std::variant<Updater, std::string> updater_make() {
  Updater u;
  u.settings = updater_settings();
  if (!semver_parse(u.settings.running_version, u.running))
    return std::string("the running version is not a semantic version");
  if (u.settings.endpoint.empty() || u.settings.public_key.empty()) return u;
  if (!https_address(u.settings.endpoint))
    return std::string("the update endpoint is not an https address");
  u.key = minisign_key_parse(u.settings.public_key);
  if (!u.key) return std::string("the update key is not a minisign public key");
  return u;
}

ManifestVerdict release_check(const Updater& u) {
  ManifestVerdict verdict;
  if (!u.key) {
    verdict.kind = ManifestVerdict::Kind::up_to_date;
    return verdict;
  }
  HttpResult result = http_send(
      request_for(u.settings, u.settings.endpoint, "application/json", u.settings.manifest_max));
  if (!result.ok()) {
    verdict.error = "update check failed: " + result.error;
    return verdict;
  }
  const long status = result.response->status;
  if (status == 204) {
    verdict.kind = ManifestVerdict::Kind::up_to_date;
    return verdict;
  }
  if (status < 200 || status > 299) {
    verdict.error =
        "update check failed: the update endpoint answered with status " + status_text(status);
    return verdict;
  }
  return update_manifest_evaluate(result.response->body, u.running,
                                  update_platform_keys(std::nullopt));
}

// `managed`: the program file is not the user's to replace, so the page offers no install.
// `failed`: why the announced package is not offered again.
std::string answer_text(const std::string& current, const ManifestVerdict& verdict, bool managed,
                        const std::string& failed) {
  // A json object writes its keys in ascending order.
  json answer;
  answer["current"] = current;
  if (!failed.empty()) answer["failed"] = failed;
  const bool newer = verdict.kind == ManifestVerdict::Kind::release && failed.empty();
  answer["latest"] = newer ? json(verdict.release.version) : json(nullptr);
  if (newer && managed) answer["managed"] = true;
  answer["newer"] = newer;
  if (verdict.kind == ManifestVerdict::Kind::no_build) answer["noBuild"] = true;
  return json_dump(answer);
}

std::filesystem::path program_of(const UpdaterSettings& s) {
  return s.program_file.empty() ? std::filesystem::path(platform::program_file()) : s.program_file;
}

UpdateAnswer rejected(std::string text) { return UpdateAnswer{false, std::move(text)}; }

UpdateAnswer install_failed(std::string text) {
  error_report_submit("update-install", text, "");
  return rejected(std::move(text));
}

}  // namespace

UpdaterSettings updater_settings_shipped() {
  AppConfig config = context_build();
  UpdaterSettings s;
  if (!config.update_endpoints.empty()) s.endpoint = config.update_endpoints.front();
  s.public_key = config.update_pubkey;
  s.running_version = config.version;
  return s;
}

void updater_settings_set(std::optional<UpdaterSettings> settings) {
  SettingsCell& cell = settings_cell();
  std::lock_guard lock(cell.mutex);
  cell.value = std::move(settings);
}

UpdaterSettings updater_settings() {
  {
    SettingsCell& cell = settings_cell();
    std::lock_guard lock(cell.mutex);
    if (cell.value) return *cell.value;
  }
  return updater_settings_shipped();
}

UpdateAnswer check_update(const std::filesystem::path& data_dir) {
  auto made = updater_make();
  if (auto* error = std::get_if<std::string>(&made)) return rejected(*error);
  const Updater& u = std::get<Updater>(made);
  ManifestVerdict verdict = release_check(u);
  if (verdict.kind == ManifestVerdict::Kind::failure) {
    // A check cut by the program's end is no failure of the updates.
    if (program_ending()) return rejected(verdict.error);
    error_report_submit("update-check", verdict.error, "");
    return rejected(verdict.error);
  }
  std::string failed;
  if (verdict.kind == ManifestVerdict::Kind::release)
    failed = failed_before(data_dir, verdict.release);
  const bool managed = verdict.kind == ManifestVerdict::Kind::release && failed.empty() &&
                       !program_file_replaceable(program_of(u.settings)).empty();
  return UpdateAnswer{true, answer_text(u.settings.running_version, verdict, managed, failed)};
}

UpdateAnswer install_update(const std::filesystem::path& data_dir) {
  auto made = updater_make();
  if (auto* error = std::get_if<std::string>(&made)) return rejected(*error);
  const Updater& u = std::get<Updater>(made);
  ManifestVerdict verdict = release_check(u);
  switch (verdict.kind) {
    case ManifestVerdict::Kind::failure:
      return rejected(verdict.error);
    case ManifestVerdict::Kind::no_build:
      return rejected("the update has no package for this computer");
    case ManifestVerdict::Kind::up_to_date:
      return rejected("no update");
    case ManifestVerdict::Kind::release:
      break;
  }
  // Already told of, at the check and at the start that found it: no report again.
  if (std::string why = failed_before(data_dir, verdict.release); !why.empty())
    return rejected(why);
  // A program file the user cannot replace is the package manager's to update: nothing is
  // downloaded, and it is no failure worth a report.
  const std::filesystem::path program = program_of(u.settings);
  if (std::string why = program_file_replaceable(program); !why.empty()) return rejected(why);

  const UpdateRelease& release = verdict.release;
  if (!https_address(release.url))
    return install_failed("the update package's address is not an https address");
  HttpResult download = http_send(
      request_for(u.settings, release.url, "application/octet-stream", u.settings.package_max));
  if (download.failure == HttpFailure::ended) return rejected(download.error);
  if (!download.ok()) return install_failed("update download failed: " + download.error);
  const long status = download.response->status;
  if (status < 200 || status > 299)
    return install_failed("Download request failed with status: " + status_text(status));
  // The bytes checked are the bytes installed: they never leave memory in between.
  const std::string& package = download.response->body;
  std::string trusted_comment;
  if (std::string why = minisign_verify(*u.key, release.signature, package, &trusted_comment);
      !why.empty())
    return install_failed(why);
  if (std::string why =
          signed_version_check(trusted_comment, release.version, u.settings.running_version);
      !why.empty())
    return install_failed(why);
  // The record goes first: a program that restarts as another version must find it. It names
  // the package by its hash, so a start after an install cut short before the package took
  // the program file's place finds that nothing was installed.
  const std::filesystem::path record = install_record_path(data_dir);
  if (std::string why = install_record_write(
          record, {release.version, release.signature, package_hash_text(package), {}});
      !why.empty())
    return install_failed("cannot keep the update's record: " + why);
  if (std::string why = program_file_replace(program, package); !why.empty()) {
    file_remove(record);
    return install_failed(why);
  }
  std::string why = platform::shell().restart(program.string());
  if (why.empty()) return UpdateAnswer{true, "null"};
  return install_failed("the update is installed, but the program could not restart: " + why);
}

void update_install_settle(const std::filesystem::path& data_dir) {
  const UpdaterSettings s = updater_settings();
  // An install killed before the package took the program file's place left its folder.
  update_folders_stale_remove(program_of(s).parent_path());
  const std::filesystem::path path = install_record_path(data_dir);
  auto record = install_record_read(path);
  if (!record) {
    // Nothing installed, or a record that cannot be read and so cannot be acted on.
    if (!path.empty()) file_remove(path);
    return;
  }
  if (record->version == s.running_version) {
    file_remove(path);
    return;
  }
  // A start after the one that found the failure keeps the first finding.
  if (!record->failed.empty()) return;
  // The install was cut short (a logout, a shutdown, a kill) before the package took the
  // program file's place: nothing was installed, and the update stays on offer.
  if (file_hash_text(program_of(s)) != record->package) {
    file_remove(path);
    return;
  }
  record->failed =
      "the installed package reports " + s.running_version + ", not " + record->version;
  install_record_write(path, *record);
}

}  // namespace tally
