// check_update and install_update against a loopback https server that serves the manifest,
// the package and its signature, with a key pair made here: the answers to the page, the
// reports handed on, what reaches the program file, and the restart through the shell.
#include "reports/updates.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "reports/report_fixture.h"
#include "reports/updates_manifest.h"
#include "reports/updates_signing.h"
#include "reports/updates_tls_server.h"
#include "support/fake_shell.h"
#include "util/json.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

const std::string kOldProgram = "#!/bin/sh\necho old\n";
const std::string kUpdatePackage = std::string(
                                       "\x7f"
                                       "ELF",
                                       4) +
                                   std::string(300000, '\x01') + "new";

class RestartRecordingShell : public test::FakeShell {
 public:
  std::string restart(const std::string& program) override {
    // A process that is killed as it restarts (a logout at that moment).
    if (killed_at_restart) ::raise(SIGKILL);
    std::lock_guard lock(mutex_);
    restarted_.push_back(program);
    return {};
  }
  std::vector<std::string> restarted() {
    std::lock_guard lock(mutex_);
    return restarted_;
  }
  bool killed_at_restart = false;

 private:
  std::mutex mutex_;
  std::vector<std::string> restarted_;
};

class UpdateTest : public test::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    shell_ = std::make_shared<RestartRecordingShell>();
    platform::shell_set(shell_);
    auto& s = tls_.server();
    s.Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
      ++manifest_hits_;
      std::lock_guard lock(mutex_);
      res.status = manifest_status_;
      if (manifest_status_ != 204) res.set_content(manifest_, "application/json");
    });
    s.Get("/tallymere", [this](const httplib::Request& req, httplib::Response& res) {
      ++package_hits_;
      accept_ = req.get_header_value("Accept");
      res.set_content(kUpdatePackage, "application/octet-stream");
    });
    s.Get("/released", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(released_package_, "application/octet-stream");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(tls_.port()) + "/tallymere");
    });
    // Sends the first bytes, then nothing until the test ends.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/json",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write("{\"version\":", 11);
                                 std::unique_lock lock(mutex_);
                                 released_cv_.wait(lock, [this] { return released_; });
                                 return false;
                               });
    });
    tls_.start();

    ASSERT_TRUE(dir_create_all(dir_ / "bin", 0700));
    program_ = dir_ / "bin" / "tallymere";
    ASSERT_EQ(file_write_atomic(program_, kOldProgram, 0755), "");

    UpdaterSettings settings;
    settings.endpoint = tls_.url("/update.json");
    settings.public_key = signer_.public_key_setting();
    settings.running_version = "1.0.37";
    settings.program_file = program_;
    settings.trusted_ca_pem = tls_.ca_pem();
    // The shipped connect limit: under the sanitizers on a busy machine a loopback TLS
    // handshake can take seconds, and a shorter limit made that a failure of the wrong kind.
    // A stall window far beyond a pause of a loopback transfer on a busy machine; the test of
    // a stalled answer makes it short.
    settings.stall_window = 30s;
    base_settings_ = settings;
    reset();
  }
  // The settings above, and a manifest announcing 1.0.38 with a good package.
  void reset() {
    updater_settings_set(base_settings_);
    manifest_announces("1.0.38", "/tallymere");
  }
  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
    updater_settings_set(std::nullopt);
    platform::shell_set(nullptr);
    ReportTest::TearDown();
  }

  void manifest_announces(const std::string& version, const std::string& package_path,
                          const std::string& signature = "") {
    test::MinisignSigner::Options named;
    named.trusted_comment = "timestamp:1767225600\tfile:tallymere " + version;
    json entry = {
        {"url", tls_.url(package_path)},
        {"signature", signature.empty() ? signer_.sign(kUpdatePackage, named) : signature}};
    manifest_set(json_dump(
        json{{"version", version}, {"platforms", {{"linux-x86_64", entry}}}, {"notes", "n"}}));
  }
  void manifest_set(std::string text, int status = 200) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(text);
    manifest_status_ = status;
  }
  // What /released serves.
  void released_set(std::string bytes) {
    std::lock_guard lock(mutex_);
    released_package_ = std::move(bytes);
  }
  void settings_change(const std::function<void(UpdaterSettings&)>& change) {
    UpdaterSettings s = updater_settings();
    change(s);
    updater_settings_set(s);
  }

  // Reports accepted today: the record counts them before anything is sent, once the reports
  // handed on so far are recorded.
  uint64_t reports() {
    EXPECT_TRUE(error_reports_settled());
    auto counter = json_file_read(dir_ / "error-reports.json");
    return counter && counter->contains("count") ? (*counter)["count"].get<uint64_t>() : 0;
  }
  // The kinds and messages that reached the ingest server once n reports did.
  std::vector<std::pair<std::string, std::string>> sent(std::size_t n) {
    EXPECT_TRUE(server_.wait_for(n));
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : server_.requests()) {
      auto record = json_parse(r.body);
      if (record) out.emplace_back((*record)["kind"], (*record)["message"]);
    }
    return out;
  }
  std::string program_bytes() { return file_read(program_).value_or(""); }
  // The names beside the program file that begin as an install's folder does.
  std::vector<std::string> update_folders() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(program_.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".tallymere-update-")) out.push_back(name);
    }
    return out;
  }

  test::MinisignSigner signer_;
  test::TlsLoopbackServer tls_;
  UpdaterSettings base_settings_;
  std::shared_ptr<RestartRecordingShell> shell_;
  std::filesystem::path program_;
  std::atomic<int> manifest_hits_{0};
  std::atomic<int> package_hits_{0};
  std::string accept_;
  std::mutex mutex_;
  std::string manifest_;
  std::string released_package_;
  int manifest_status_ = 200;
  bool released_ = false;
  std::condition_variable released_cv_;
};

TEST_F(UpdateTest, CheckAnswersWhatTheManifestAnnounces) {
  struct Case {
    std::string version;  // empty: the endpoint answers 204
    std::string answer;
  };
  const Case cases[] = {
      {"1.0.38", R"({"current":"1.0.37","latest":"1.0.38","newer":true})"},
      {"1.0.37", R"({"current":"1.0.37","latest":null,"newer":false})"},
      {"1.0.36", R"({"current":"1.0.37","latest":null,"newer":false})"},
      {"1.0.37-rc.2", R"({"current":"1.0.37","latest":null,"newer":false})"},
      {"", R"({"current":"1.0.37","latest":null,"newer":false})"},
  };
  for (const auto& c : cases) {
    if (c.version.empty())
      manifest_set("", 204);
    else
      manifest_announces(c.version, "/tallymere");
    UpdateAnswer answer = check_update(dir_.path());
    EXPECT_TRUE(answer.ok) << c.version << ": " << answer.text;
    EXPECT_EQ(answer.text, c.answer) << c.version;
  }
  EXPECT_EQ(reports(), 0u);
  EXPECT_EQ(package_hits_, 0) << "a check downloads nothing";
}

TEST_F(UpdateTest, AHigherVersionWithoutAPackageHereIsNoBuildAndNoReport) {
  manifest_set(
      R"({"version":"1.1.0","platforms":{"windows-x86_64":{"url":"https://x/p","signature":"s"}}})");
  UpdateAnswer answer = check_update(dir_.path());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, R"({"current":"1.0.37","latest":null,"newer":false,"noBuild":true})");
  EXPECT_EQ(reports(), 0u);
  // Installing checks again; the same gap is a rejection, still without a report.
  UpdateAnswer install = install_update(dir_.path());
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(reports(), 0u);
  EXPECT_EQ(program_bytes(), kOldProgram);
}

// The client's connection errors carry how long the attempt took ("after 0 ms"), which
// differs between two attempts.
std::string without_timing(std::string text) {
  const auto at = text.find(" after ");
  const auto ms = at == std::string::npos ? at : text.find(" ms", at);
  if (ms != std::string::npos) text.erase(at, ms + 3 - at);
  return text;
}

// A check that fails is rejected alike by both commands; only the check reports it, and only
// when the failure is not the network's (those are expected errors).
TEST_F(UpdateTest, FailedChecksAreReportedFromTheCheckOnly) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool reported;
  };
  const Case cases[] = {
      {"offline", [&] { settings_change([](auto& s) { s.endpoint = "https://127.0.0.1:1/u"; }); },
       false},
      {"a 500", [&] { manifest_set("oops", 500); }, true},
      {"not JSON", [&] { manifest_set("<html>"); }, true},
      {"an untrusted certificate",
       [&] { settings_change([](auto& s) { s.trusted_ca_pem.reset(); }); }, false},
  };
  uint64_t expected = 0;
  for (const auto& c : cases) {
    reset();
    c.arrange();
    seen_fingerprints_clear();
    UpdateAnswer check = check_update(dir_.path());
    EXPECT_FALSE(check.ok) << c.name;
    EXPECT_FALSE(check.text.empty()) << c.name;
    if (c.reported) ++expected;
    EXPECT_EQ(reports(), expected) << c.name << ": " << check.text;
    seen_fingerprints_clear();
    UpdateAnswer install = install_update(dir_.path());
    EXPECT_FALSE(install.ok) << c.name;
    EXPECT_EQ(without_timing(install.text), without_timing(check.text)) << c.name;
    EXPECT_EQ(reports(), expected) << c.name << " is not reported by the install";
  }
  for (const auto& [kind, message] : sent(expected)) EXPECT_EQ(kind, "update-check") << message;
  EXPECT_EQ(program_bytes(), kOldProgram);
}

TEST_F(UpdateTest, InstallWithoutANewerVersionIsNoUpdate) {
  for (const char* version : {"1.0.37", "1.0.2"}) {
    manifest_announces(version, "/tallymere");
    UpdateAnswer answer = install_update(dir_.path());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "no update");
  }
  EXPECT_EQ(reports(), 0u);
  EXPECT_EQ(package_hits_, 0);
  EXPECT_TRUE(shell_->restarted().empty());
}

TEST_F(UpdateTest, AGoodPackageReplacesTheProgramFileByteForByteAndRestartsIt) {
  ASSERT_EQ(::chmod(program_.c_str(), 0751), 0);
  UpdateAnswer answer = install_update(dir_.path());
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(program_bytes(), kUpdatePackage);
  EXPECT_EQ(accept_, "application/octet-stream");
  struct stat st {};
  ASSERT_EQ(::stat(program_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751u) << "the program keeps its permissions";
  EXPECT_EQ(shell_->restarted(), std::vector<std::string>{program_.string()});
  // Nothing is left beside the program.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "bin"))
    ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(reports(), 0u);
}

// The restarted program runs a version other than the one installed (a package that does not
// carry its announced version): it says why, and neither offers nor downloads that package
// again, over later starts too, until the manifest announces another package.
TEST_F(UpdateTest, APackageThatRestartsAsAnotherVersionIsNotOfferedAgain) {
  ASSERT_TRUE(install_update(dir_.path()).ok);
  ASSERT_EQ(shell_->restarted().size(), 1u);
  const std::string why = "the installed package reports 1.0.37, not 1.0.38";
  for (int start = 0; start < 2; ++start) {
    update_install_settle(dir_.path());  // the restarted program still takes itself for 1.0.37
    UpdateAnswer check = check_update(dir_.path());
    EXPECT_TRUE(check.ok) << check.text;
    EXPECT_EQ(check.text,
              R"({"current":"1.0.37","failed":")" + why + R"(","latest":null,"newer":false})")
        << "start " << start;
    UpdateAnswer install = install_update(dir_.path());
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.text, why) << "start " << start;
  }
  EXPECT_EQ(package_hits_, 1);
  EXPECT_EQ(shell_->restarted().size(), 1u);
  EXPECT_EQ(reports(), 0u);

  // Another package: the same version signed anew (a rebuilt package), or another version.
  test::MinisignSigner::Options resigned;
  resigned.trusted_comment = "tallymere 1.0.38";
  manifest_announces("1.0.38", "/tallymere", signer_.sign(kUpdatePackage, resigned));
  EXPECT_EQ(check_update(dir_.path()).text,
            R"({"current":"1.0.37","latest":"1.0.38","newer":true})");
  manifest_announces("1.0.39", "/tallymere");
  EXPECT_EQ(check_update(dir_.path()).text,
            R"({"current":"1.0.37","latest":"1.0.39","newer":true})");
}

// An install that restarts as the version it installed leaves nothing behind: the same
// package, announced again to a program that went back to an older version, is offered.
TEST_F(UpdateTest, AnUpdateThatRestartsAsItsVersionLeavesNoRecord) {
  ASSERT_TRUE(install_update(dir_.path()).ok);
  settings_change([](auto& s) { s.running_version = "1.0.38"; });
  update_install_settle(dir_.path());
  EXPECT_EQ(check_update(dir_.path()).text, R"({"current":"1.0.38","latest":null,"newer":false})");
  settings_change([](auto& s) { s.running_version = "1.0.37"; });
  update_install_settle(dir_.path());
  EXPECT_EQ(check_update(dir_.path()).text,
            R"({"current":"1.0.37","latest":"1.0.38","newer":true})");
  EXPECT_TRUE(install_update(dir_.path()).ok);
  EXPECT_EQ(package_hits_, 2);
}

// An install cut short by a kill (a logout, a shutdown) in a real process of its own: before
// the package took the program file's place (the process ends as it writes the package out:
// a file-size limit stands in for the kill there), or once it had, as the program restarts.
// The next start finds what is really in place: an install that did not happen leaves the
// update on offer; one that did is judged by the version the program restarts as.
// The install of a killed install's case runs in a copy of this test program started afresh
// (UpdateTest.InstallCopy): a child forked from this process, whose servers' threads may hold
// a lock of the allocator at the fork, could wait on that lock for ever.
constexpr const char* kInstallCopyVar = "TALLYMERE_TEST_INSTALL_COPY";

// Runs install_update in a copy of this program as the parent's settings say, killed at the
// restart or while the package is written; answers the copy's wait status.
int install_in_a_copy(const std::filesystem::path& dir, bool at_restart) {
  const UpdaterSettings s = updater_settings();
  const json told = {{"dir", dir.string()},
                     {"at_restart", at_restart},
                     {"endpoint", s.endpoint},
                     {"public_key", s.public_key},
                     {"running_version", s.running_version},
                     {"program_file", s.program_file.string()},
                     {"trusted_ca_pem", s.trusted_ca_pem.value_or("")},
                     {"stall_window_s", s.stall_window.count()}};
  const std::string var = std::string(kInstallCopyVar) + "=" + json_dump(told);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(const_cast<char*>(var.c_str()));
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=UpdateTest.InstallCopy";
  char* argv[] = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return status;
}

// The copy's body: does the install as its parent says, and is killed on the way.
TEST_F(UpdateTest, InstallCopy) {
  const char* told_text = std::getenv(kInstallCopyVar);
  if (told_text == nullptr) GTEST_SKIP() << "runs only as a copy started by another test";
  const auto told = json_parse(told_text);
  ASSERT_TRUE(told.has_value());
  UpdaterSettings s = updater_settings();
  s.endpoint = (*told)["endpoint"];
  s.public_key = (*told)["public_key"];
  s.running_version = (*told)["running_version"];
  s.program_file = (*told)["program_file"].get<std::string>();
  s.trusted_ca_pem = (*told)["trusted_ca_pem"].get<std::string>();
  s.stall_window = std::chrono::seconds((*told)["stall_window_s"].get<long>());
  updater_settings_set(s);
  const bool at_restart = (*told)["at_restart"];
  shell_->killed_at_restart = at_restart;
  if (!at_restart) {
    // Far above the record, far below the package.
    const struct rlimit limit { 64u << 10, 64u << 10 };
    ::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  install_update((*told)["dir"].get<std::string>());
  ::_exit(0);
}

TEST_F(UpdateTest, AnInstallKilledBetweenItsStepsIsJudgedByWhatIsInPlace) {
  struct Case {
    const char* name;
    bool at_restart;       // else while the package is written out
    std::string restarts;  // the version the next start runs as
    std::string answer;    // the next start's check
  };
  const std::string why = "the installed package reports 1.0.37, not 1.0.38";
  const Case cases[] = {
      {"killed before the package is in place", false, "1.0.37",
       R"({"current":"1.0.37","latest":"1.0.38","newer":true})"},
      {"killed at the restart, the package another version", true, "1.0.37",
       R"({"current":"1.0.37","failed":")" + why + R"(","latest":null,"newer":false})"},
      {"killed at the restart, the package its version", true, "1.0.38",
       R"({"current":"1.0.38","latest":null,"newer":false})"},
  };
  for (const auto& c : cases) {
    reset();
    ASSERT_EQ(file_write_atomic(program_, kOldProgram, 0755), "") << c.name;
    std::filesystem::remove(dir_ / "update-installed.json");
    const int status = install_in_a_copy(dir_.path(), c.at_restart);
    ASSERT_NE(status, -1) << c.name << ": the copy could not be started";
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": the install ended without being killed";
    EXPECT_EQ(WTERMSIG(status), c.at_restart ? SIGKILL : SIGXFSZ) << c.name;
    EXPECT_EQ(program_bytes(), c.at_restart ? kUpdatePackage : kOldProgram) << c.name;
    // Killed while it wrote the package out, the install left its folder beside the program.
    EXPECT_EQ(update_folders().size(), c.at_restart ? 0u : 1u) << c.name;

    settings_change([&](auto& s) { s.running_version = c.restarts; });
    update_install_settle(dir_.path());
    EXPECT_EQ(update_folders(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(check_update(dir_.path()).text, c.answer) << c.name;
    // The next start again, as a program that stays at the version it restarted as.
    update_install_settle(dir_.path());
    EXPECT_EQ(check_update(dir_.path()).text, c.answer) << c.name;
  }
  // The update left on offer installs. An install removes what a killed one left too, but
  // not the folder of an install that is still running (it holds its folder locked) nor
  // anything that is not named as an install's folder is.
  reset();
  ASSERT_EQ(file_write_atomic(program_, kOldProgram, 0755), "");
  std::filesystem::remove(dir_ / "update-installed.json");
  const auto beside = program_.parent_path();
  struct Left {
    std::string name;
    bool folder;   // else a file
    bool running;  // held by an install that runs
    bool removed;
  };
  const Left left[] = {
      {".tallymere-update-a1B2c3", true, false, true},
      {".tallymere-update-Zz9Yy8", true, true, false},
      {".tallymere-update-a1B2c", true, false, false},
      {".tallymere-update-a1B2c3d", true, false, false},
      {".tallymere-update-a1.2c3", true, false, false},
      {".tallymere-update-q1w2e3", false, false, false},
      {"tallymere-update-a1B2c3", true, false, false},
  };
  std::vector<int> held;
  std::vector<std::string> stays;
  for (const auto& l : left) {
    if (l.folder) {
      ASSERT_TRUE(dir_create_all(beside / l.name / "inside", 0700)) << l.name;
      ASSERT_EQ(file_write_atomic(beside / l.name / "inside" / "tallymere", "part"), "");
    } else {
      ASSERT_EQ(file_write_atomic(beside / l.name, "a file"), "") << l.name;
    }
    if (l.running) {
      held.push_back(::open((beside / l.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_EQ(::flock(held.back(), LOCK_EX), 0) << l.name;
    }
    if (!l.removed) stays.push_back(l.name);
  }
  // A link named as a folder is never followed into what it names.
  std::filesystem::create_directory_symlink(beside / "tallymere-update-a1B2c3",
                                            beside / ".tallymere-update-L1nk00");
  stays.push_back(".tallymere-update-L1nk00");
  std::sort(stays.begin(), stays.end());
  EXPECT_TRUE(install_update(dir_.path()).ok);
  EXPECT_EQ(program_bytes(), kUpdatePackage);
  std::vector<std::string> now;
  for (const auto& entry : std::filesystem::directory_iterator(beside)) {
    if (entry.path() != program_) now.push_back(entry.path().filename().string());
  }
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, stays);
  EXPECT_EQ(file_read(beside / "tallymere-update-a1B2c3" / "inside" / "tallymere"), "part");
  for (int fd : held) ::close(fd);
  EXPECT_EQ(reports(), 0u);
}

// The record is written in place of a link at its name, never where the link leads; the
// guard it keeps still holds.
TEST_F(UpdateTest, TheInstallRecordTakesTheLinksPlaceAndNeverWritesWhereItLeads) {
  const auto notes = dir_ / "notes.txt";
  ASSERT_EQ(file_write_atomic(notes, "the user's notes"), "");
  const auto record = dir_ / "update-installed.json";
  std::filesystem::create_symlink(notes, record);
  ASSERT_TRUE(install_update(dir_.path()).ok);
  EXPECT_EQ(file_read(notes), "the user's notes");
  EXPECT_FALSE(std::filesystem::is_symlink(record));
  auto kept = json_file_read(record);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ((*kept)["version"], "1.0.38");
  // The restart as another version rewrites the record, here read through a link: the new
  // record takes the link's place too.
  std::filesystem::rename(record, dir_ / "kept.json");
  std::filesystem::create_symlink(dir_ / "kept.json", record);
  update_install_settle(dir_.path());
  EXPECT_EQ(json_file_read(dir_ / "kept.json"), kept) << "the file the link led to is unchanged";
  EXPECT_FALSE(std::filesystem::is_symlink(record));
  EXPECT_EQ(check_update(dir_.path()).text,
            R"({"current":"1.0.37","failed":"the installed package reports 1.0.37, not 1.0.38",)"
            R"("latest":null,"newer":false})");
  EXPECT_EQ(file_read(notes), "the user's notes");
}

TEST_F(UpdateTest, PackagesThatFailToArriveOrToVerifyInstallNothingAndReportOnce) {
  test::MinisignSigner stranger;
  test::MinisignSigner::Options other_id;
  other_id.other_key_id = true;
  struct Case {
    const char* name;
    std::string path;
    std::string signature;  // empty: a good one
    std::string want;       // the rejection's text, or a fragment of it
    bool exact;
  };
  const Case cases[] = {
      {"a 404", "/missing", "", "Download request failed with status: 404 Not Found", true},
      {"another key's signature", "/tallymere", stranger.sign(kUpdatePackage), "signed with key",
       false},
      {"another key id", "/tallymere", signer_.sign(kUpdatePackage, other_id), "signed with key",
       false},
      {"a signature of other bytes", "/tallymere", signer_.sign(kUpdatePackage + "x"),
       "does not match the package", false},
      {"a redirect to http", "/to-http", "", "update download failed", false},
  };
  uint64_t expected = 0;
  for (const auto& c : cases) {
    reset();
    manifest_announces("1.0.38", c.path, c.signature);
    seen_fingerprints_clear();
    UpdateAnswer answer = install_update(dir_.path());
    EXPECT_FALSE(answer.ok) << c.name;
    if (c.exact)
      EXPECT_EQ(answer.text, c.want) << c.name;
    else
      EXPECT_NE(answer.text.find(c.want), std::string::npos) << c.name << ": " << answer.text;
    EXPECT_EQ(reports(), ++expected) << c.name;
    EXPECT_EQ(program_bytes(), kOldProgram) << c.name;
  }
  EXPECT_TRUE(shell_->restarted().empty());
  EXPECT_EQ(package_hits_, 3) << "the redirect to http is not followed";
  for (const auto& [kind, message] : sent(expected)) EXPECT_EQ(kind, "update-install") << message;
}

// The manifest is not signed: a package signed with the real key for an older version,
// served under a manifest that announces a newer one, must not be installed.
TEST_F(UpdateTest, OnlyAPackageSignedAsTheAnnouncedVersionIsInstalled) {
  ASSERT_TRUE(dir_create_all(dir_ / "keys", 0700));
  test::MinisignTool tool(dir_ / "keys");
  settings_change([&](auto& s) { s.public_key = tool.public_key_setting(); });
  struct Case {
    const char* name;
    std::optional<std::string> comment;  // none: the tool's own
    std::string refusal;                 // a fragment of why not; empty: installed
  };
  const Case cases[] = {
      {"an older version", "tallymere 1.0.30", "signature is for version 1.0.30"},
      {"a comment without a version", std::nullopt, "names no version"},
      {"the announced version", "tallymere 1.0.38", ""},
  };
  uint64_t expected = 0;
  for (const auto& c : cases) {
    manifest_announces("1.0.38", "/tallymere", tool.sign(kUpdatePackage, c.comment));
    seen_fingerprints_clear();
    UpdateAnswer answer = install_update(dir_.path());
    if (!c.refusal.empty()) {
      EXPECT_FALSE(answer.ok) << c.name;
      EXPECT_NE(answer.text.find(c.refusal), std::string::npos) << c.name << ": " << answer.text;
      EXPECT_EQ(program_bytes(), kOldProgram) << c.name;
      EXPECT_EQ(reports(), ++expected) << c.name;
      EXPECT_TRUE(shell_->restarted().empty()) << c.name;
    } else {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.text;
      EXPECT_EQ(program_bytes(), kUpdatePackage);
      EXPECT_EQ(shell_->restarted(), std::vector<std::string>{program_.string()});
    }
  }
  for (const auto& [kind, message] : sent(expected)) EXPECT_EQ(kind, "update-install") << message;
}

// A release made as the README says: scripts/sign-release signs the package with the real
// minisign and prints the manifest that announces it; served as printed, the package installs.
// The version signed is the one the package carries (--version may name it too), under the key
// of the machine its ELF header names; the secret key is in minisign's own place unless the
// script is given its file.
TEST_F(UpdateTest, APackageSignedByTheReleaseScriptInstalls) {
  const auto home = dir_ / "home";
  ASSERT_TRUE(dir_create_all(home / ".minisign", 0700));
  test::MinisignTool tool(home / ".minisign");
  const auto package = home / "tallymere";
  const std::string url = tls_.url("/released");
  const std::string key = update_platform_keys(std::nullopt).back();
  struct Case {
    const char* name;
    std::string carried;  // the version the package carries, and the manifest must announce
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"the package's version", "1.0.38", {"--url", url, "tallymere"}},
      {"a version given that the package carries",
       "1.1.0-rc.1",
       {"--version", "1.1.0-rc.1", "--secret-key", tool.secret_key().string(), "--url", url,
        package.string()}},
  };
  std::size_t installs = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(file_write_atomic(program_, kOldProgram, 0755), "");
    const std::string bytes =
        test::elf_package(test::elf_program(test::elf_machine_here()), {c.carried});
    ASSERT_EQ(file_write_atomic(package, bytes), "");
    test::ReleaseScriptRun run = test::release_script_run(home, c.args);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    auto manifest = json_parse(run.out);
    ASSERT_TRUE(manifest && manifest->is_object()) << c.name << ": " << run.out;
    EXPECT_EQ((*manifest)["version"], c.carried) << c.name;
    // The manifest carries the whole signature file; its trusted comment is the README's form.
    const std::string signature = file_read(home / "tallymere.minisig").value_or("");
    EXPECT_EQ(base64_decode(std::string((*manifest)["platforms"][key]["signature"])), signature)
        << c.name;
    EXPECT_NE(signature.find("\ntrusted comment: tallymere " + c.carried + "\n"), std::string::npos)
        << c.name << ": " << signature;
    settings_change([&](auto& s) { s.public_key = tool.public_key_setting(); });
    released_set(bytes);
    manifest_set(run.out);
    UpdateAnswer answer = install_update(dir_.path());
    EXPECT_TRUE(answer.ok) << c.name << ": " << answer.text;
    EXPECT_TRUE(program_bytes() == bytes) << c.name << ": the package is not in place";
    EXPECT_EQ(shell_->restarted().size(), ++installs) << c.name;
  }
  EXPECT_EQ(reports(), 0u);

  // This test program is a program of the build and carries the build's version, but it is
  // not the shipped program: signed as a release, it would take the place of every user's.
  const auto self = home / "program";
  std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), self);
  test::ReleaseScriptRun built = test::release_script_run(home, {"--url", url, "program"});
  EXPECT_NE(built.status, 0) << built.out;
  EXPECT_EQ(built.err, "sign-release: program is not the shipped Tallymere program (no \"" +
                           test::program_kind_word() +
                           "shipped\" in it, as in a test runner or a benchmark): only the "
                           "shipped program is signed\n");
  EXPECT_EQ(built.out, "");
  EXPECT_FALSE(std::filesystem::exists(home / "program.minisig"));
}

// The release script signs only the version the package carries, and only a program that a
// computer of the key it is announced under runs: an executable of that key's machine, word
// size and byte order, announced under the key that the program on that machine asks for,
// whatever machine signs it. What it refuses, it refuses with one line, before anything is
// signed.
TEST_F(UpdateTest, TheReleaseScriptSignsOnlyAProgramOfTheKeysMachineAndItsOwnVersion) {
  const auto home = dir_ / "home";
  ASSERT_TRUE(dir_create_all(home / ".minisign", 0700));
  test::MinisignTool tool(home / ".minisign");
  constexpr uint16_t kX86_64 = 62, kAarch64 = 183, kI386 = 3, kRiscV = 243;
  constexpr uint16_t kExec = 2, kRel = 1, kCore = 4;
  const auto program = [](uint16_t machine, const std::vector<std::string>& versions) {
    return test::elf_package(test::elf_program(machine), versions);
  };
  const auto shaped = [](test::ElfShape shape) { return test::elf_package(shape, {"1.0.38"}); };
  // A program of the build marked as some kind, or not at all, as a test runner is.
  const auto built = [](const std::string& kind) {
    return test::elf_package(test::elf_program(kX86_64), {"1.0.38"}, kind);
  };
  const std::string word = test::program_kind_word();
  // A program built with the sanitizer build's sanitizers and marked as the build marks it,
  // carrying a version as a build writes it.
  const auto sanitized = file_read(TALLYMERE_SANITIZER_PROGRAM);
  ASSERT_TRUE(sanitized) << TALLYMERE_SANITIZER_PROGRAM;
  const std::string version_word = "tallymere-version:";
  const std::string sanitizer_build = *sanitized + '\0' + version_word + "1.0.38" + '\0';
  // The same program marked shipped, as a build marks one whose sanitizers it did not see (given
  // in the compiler command), and one built without sanitizers, marked so too.
  std::string sanitized_shipped = sanitizer_build;
  const std::string sanitizer_mark = word + "sanitizer";
  const std::size_t mark_at = sanitized_shipped.find(sanitizer_mark);
  ASSERT_NE(mark_at, std::string::npos);
  std::string shipped_mark = word + "shipped";
  shipped_mark.resize(sanitizer_mark.size(), '\0');
  sanitized_shipped.replace(mark_at, sanitizer_mark.size(), shipped_mark);
  const auto plain = file_read(TALLYMERE_PLAIN_PROGRAM);
  ASSERT_TRUE(plain) << TALLYMERE_PLAIN_PROGRAM;
  ASSERT_EQ((*plain)[4], 2) << "a 64-bit program";
  // Its marks go where a build's lie, in what it loads before its last loaded segment (the gap
  // that aligns that segment), so that a copy cut short after the dynamic section, inside that
  // segment, as an interrupted copy ends, still carries them.
  const auto number = [&](std::size_t at, std::size_t size) {
    uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;)
      value = value << 8 | static_cast<unsigned char>((*plain)[at + i]);
    return value;
  };
  std::vector<std::pair<uint64_t, uint64_t>> loads;  // each loaded segment's start and end
  uint64_t dynamic_end = 0;
  for (uint64_t i = 0; i < number(56, 2); ++i) {
    const uint64_t at = number(32, 8) + i * number(54, 2);
    const uint64_t start = number(at + 8, 8), end = start + number(at + 32, 8);
    if (number(at, 4) == 1) loads.emplace_back(start, end);
    if (number(at, 4) == 2) dynamic_end = end;
  }
  ASSERT_GE(loads.size(), 2u);
  const std::string marks = version_word + "1.0.38" + '\0' + shipped_mark + '\0';
  const auto [last_load, last_end] = loads.back();
  ASSERT_LE(loads[loads.size() - 2].second + marks.size(), last_load);
  ASSERT_TRUE(last_load < dynamic_end && dynamic_end < last_end);
  std::string plain_shipped = *plain;
  plain_shipped.replace(last_load - marks.size(), marks.size(), marks);
  const std::string plain_cut = plain_shipped.substr(0, dynamic_end);
  // Programs of a dynamic section made here: the runtimes they need, 32-bit ones included, and
  // entries of another kind after them, up to DT_NULL or, when `ended` is false, the section's end.
  const auto needing = [](test::ElfShape shape, std::vector<std::string> needed,
                          std::size_t other_entries = 0, bool ended = true) {
    shape.needed = std::move(needed);
    shape.other_entries = other_entries;
    shape.ended = ended;
    return test::elf_package(shape, {"1.0.38"});
  };
  // A sanitizer runtime's name in the file that no needed entry points at.
  const std::string named_only =
      needing(test::elf_program(kI386), {"libc.so.6", "libm.so.6"}) + "libasan.so.8" + '\0';
  // Its dynamic section said to lie past the end of the file.
  std::string cut_dynamic = needing(test::elf_program(kX86_64), {"libc.so.6"});
  cut_dynamic[64 + 3 * 56 + 8 + 5] = '\x7f';
  const std::string here = update_platform_keys(std::nullopt).back();
  const std::string script_text = "#!/bin/sh\n" + program(kX86_64, {"1.0.38"}).substr(64);
  // The program headers said to lie past the end of the file; those of an executable, which
  // needs no interpreter, begun inside it; and ones too short to hold a segment's place.
  std::string cut_headers = program(kX86_64, {"1.0.38"});
  cut_headers[32] = '\x7f';
  cut_headers[33] = '\x7f';
  cut_headers[34] = '\x7f';
  const std::string fixed = shaped({kX86_64, true, false, kExec, false});
  std::string headers_past_end = fixed;
  for (std::size_t i = 0, at = fixed.size() - 56; i < 8; ++i, at >>= 8)
    headers_past_end[32 + i] = static_cast<char>(at & 0xFF);
  std::string short_headers = fixed;
  short_headers[54] = 16;
  std::string no_headers = fixed;
  no_headers[56] = 0;
  no_headers[57] = 0;
  // `count` needed libraries, each of a name of its own.
  const auto libraries = [](std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
      names.push_back("libneeded" + std::to_string(i) + ".so");
    return names;
  };
  // A 32-bit program's loaded segment said to go on past the end of the file.
  std::string cut_segment = needing(test::elf_program(kI386), {"libc.so.6"});
  cut_segment[52 + 2 * 32 + 16 + 3] = '\x01';
  const std::string cut_short = ", so it cannot start: only a whole program is signed";
  const std::string cut_loaded = ", so it cannot be loaded: only a whole program is signed";
  struct Case {
    const char* name;
    std::string package;
    std::vector<std::string> args;  // before --url
    std::string key;                // the manifest's one platform key; empty: refused
    std::string refusal;            // why not, whole
  };
  const std::string only = ", not a program: only a program is signed";
  const Case cases[] = {
      {"another version given",
       program(kX86_64, {"1.0.37"}),
       {"--version", "1.0.38"},
       "",
       "tallymere carries version 1.0.37, not 1.0.38: the program would report 1.0.37 after the "
       "install and be offered the package again"},
      {"build metadata given",
       program(kX86_64, {"1.0.37"}),
       {"--version", "1.0.37+build.5"},
       "",
       "tallymere carries version 1.0.37, without the build metadata of 1.0.37+build.5: the "
       "program would report 1.0.37 after the install and be offered the package again"},
      {"a version that is not one",
       program(kX86_64, {"1.0.38"}),
       {"--version", "v1.0.38"},
       "",
       "\"v1.0.38\" is not a semantic version (such as 1.0.38), so no program would install it"},
      {"a package without a version",
       program(kX86_64, {}),
       {},
       "",
       "tallymere carries no Tallymere version (no \"tallymere-version:\" in it): is it a "
       "Tallymere program?"},
      {"a package with two versions",
       program(kX86_64, {"1.0.38", "1.0.37", "1.0.38"}),
       {},
       "",
       "tallymere carries more than one version: 1.0.37 1.0.38"},
      {"an x86_64 program", program(kX86_64, {"1.0.38"}), {}, "linux-x86_64", ""},
      {"a test runner or a benchmark",
       built(""),
       {},
       "",
       "tallymere is not the shipped Tallymere program (no \"" + word +
           "shipped\" in it, as in a test runner or a benchmark): only the shipped program is "
           "signed"},
      {"the test-hooks build",
       built("testing"),
       {},
       "",
       "tallymere is the test-hooks build of Tallymere (\"" + word +
           "testing\" in it), not the shipped program: only the shipped program is signed"},
      {"the sanitizer build",
       sanitizer_build,
       {},
       "",
       "tallymere is the sanitizer build of Tallymere (\"" + word +
           "sanitizer\" in it), which needs the sanitizer runtimes to start, not the shipped "
           "program: only the shipped program is signed"},
      {"the sanitizer build marked shipped",
       sanitized_shipped,
       {},
       "",
       "tallymere needs the sanitizer runtimes libasan, libubsan to start (among its needed "
       "libraries), which a user's computer lacks: only the shipped program, built without "
       "sanitizers, is signed"},
      {"a program built without sanitizers, marked shipped", plain_shipped, {}, here, ""},
      {"the same program cut short inside its last loaded segment",
       plain_cut,
       {},
       "",
       "tallymere has a loaded segment that does not lie within the file (it is cut short, as by "
       "an interrupted copy)" +
           cut_short},
      {"an i686 program whose loaded segment goes on past the end of the file",
       cut_segment,
       {},
       "",
       "tallymere has a loaded segment that does not lie within the file (it is cut short, as by "
       "an interrupted copy)" +
           cut_short},
      {"sanitizer runtimes named by their paths, one longer than most",
       needing(test::elf_program(kX86_64),
               {"libc.so.6", "/opt/" + std::string(300, 'x') + "/libubsan.so.1",
                "/usr/lib/x86_64-linux-gnu/libasan.so.8"}),
       {},
       "",
       "tallymere needs the sanitizer runtimes libasan, libubsan to start (among its needed "
       "libraries), which a user's computer lacks: only the shipped program, built without "
       "sanitizers, is signed"},
      {"clang's sanitizer runtimes",
       needing(test::elf_program(kX86_64), {"libclang_rt.ubsan_standalone-x86_64.so", "libm.so.6",
                                            "libclang_rt.asan-x86_64.so"}),
       {},
       "",
       "tallymere needs the sanitizer runtimes libclang_rt.asan, libclang_rt.ubsan_standalone to "
       "start (among its needed libraries), which a user's computer lacks: only the shipped "
       "program, built without sanitizers, is signed"},
      {"clang's runtime named by its path, without the machine, and GCC's hwasan",
       needing(test::elf_program(kAarch64),
               {"/usr/lib/llvm-19/lib/clang/19/lib/aarch64-unknown-linux-gnu/libclang_rt.msan.so",
                "libhwasan.so.0"}),
       {},
       "",
       "tallymere needs the sanitizer runtimes libclang_rt.msan, libhwasan to start (among its "
       "needed "
       "libraries), which a user's computer lacks: only the shipped program, built without "
       "sanitizers, is signed"},
      {"libraries in a folder named as a runtime, or named like one",
       needing(test::elf_program(kX86_64), {"/opt/libasan/libc.so.6", "libtsanity.so.1"}),
       {},
       "linux-x86_64",
       ""},
      {"an i686 program that needs the thread sanitizer's runtime",
       needing(test::elf_program(kI386), {"libc.so.6", "libtsan.so.2"}),
       {},
       "",
       "tallymere needs the sanitizer runtime libtsan to start (among its needed libraries), "
       "which a user's computer lacks: only the shipped program, built without sanitizers, is "
       "signed"},
      {"an aarch64 program that needs the leak sanitizer's runtime",
       needing(test::elf_program(kAarch64), {"liblsan.so.0", "libstdc++.so.6"}),
       {},
       "",
       "tallymere needs the sanitizer runtime liblsan to start (among its needed libraries), "
       "which a user's computer lacks: only the shipped program, built without sanitizers, is "
       "signed"},
      {"a runtime's name that is no needed library", named_only, {}, "linux-i686", ""},
      {"clang's memory profiler, data flow and real-time sanitizers' runtimes",
       needing(test::elf_program(kX86_64), {"libclang_rt.memprof-x86_64.so", "libc.so.6",
                                            "libclang_rt.dfsan.so", "libclang_rt.rtsan-x86_64.so"}),
       {},
       "",
       "tallymere needs the sanitizer runtimes libclang_rt.dfsan, libclang_rt.memprof, "
       "libclang_rt.rtsan to start (among its needed libraries), which a user's computer lacks: "
       "only the shipped program, built without sanitizers, is signed"},
      {"clang's hardened allocator and numerical sanitizer by their paths",
       needing(test::elf_program(kAarch64),
               {"/usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.scudo_standalone-aarch64.so",
                "/opt/llvm/lib/libclang_rt.nsan.so"}),
       {},
       "",
       "tallymere needs the sanitizer runtimes libclang_rt.nsan, libclang_rt.scudo_standalone to "
       "start (among its needed libraries), which a user's computer lacks: only the shipped "
       "program, built without sanitizers, is signed"},
      {"a needed name that holds a line feed before a runtime's name",
       needing(test::elf_program(kX86_64), {"libc.so.6", "libvendor.so.1\nlibasan.so.8"}),
       {},
       "linux-x86_64",
       ""},
      {"a runtime in a folder whose name holds a line feed",
       needing(test::elf_program(kI386), {"/opt/odd\nlibc.so.6/libubsan.so.1"}),
       {},
       "",
       "tallymere needs the sanitizer runtime libubsan to start (among its needed libraries), "
       "which a user's computer lacks: only the shipped program, built without sanitizers, is "
       "signed"},
      {"as many needed libraries as a program may have",
       needing(test::elf_program(kX86_64), libraries(1024)),
       {},
       "linux-x86_64",
       ""},
      {"more needed libraries than a program has",
       needing(test::elf_program(kX86_64), libraries(1025)),
       {},
       "",
       "tallymere has a dynamic section that names more than 1024 needed libraries, more than "
       "any program needs: only a program that can be checked is signed"},
      {"as many entries before DT_NULL as a program may have",
       needing(test::elf_program(kX86_64), libraries(1024), 1022),
       {},
       "linux-x86_64",
       ""},
      {"one entry more before DT_NULL",
       needing(test::elf_program(kX86_64), libraries(1024), 1023),
       {},
       "",
       "tallymere has a dynamic section that does not end (DT_NULL) within 2048 entries, more "
       "than any program has: only a program that can be checked is signed"},
      {"a dynamic section of a hundred thousand entries and no DT_NULL",
       needing(test::elf_program(kI386), {"libc.so.6"}, 100000, false),
       {},
       "",
       "tallymere has a dynamic section that does not end (DT_NULL) within 2048 entries, more "
       "than any program has: only a program that can be checked is signed"},
      {"a dynamic section that its size ends, with no DT_NULL",
       needing(test::elf_program(kX86_64), {"libc.so.6", "libclang_rt.tysan.so"}, 2, false),
       {},
       "",
       "tallymere needs the sanitizer runtime libclang_rt.tysan to start (among its needed "
       "libraries), which a user's computer lacks: only the shipped program, built without "
       "sanitizers, is signed"},
      {"clang's type sanitizer's runtime",
       needing(test::elf_program(kAarch64), {"libclang_rt.tysan-aarch64.so", "libc.so.6"}),
       {},
       "",
       "tallymere needs the sanitizer runtime libclang_rt.tysan to start (among its needed "
       "libraries), which a user's computer lacks: only the shipped program, built without "
       "sanitizers, is signed"},
      {"a dynamic section past the end of the file",
       cut_dynamic,
       {},
       "",
       "tallymere has a dynamic section whose needed libraries do not lie within the file, so "
       "what it needs to start cannot be read: only a program that can be checked is signed"},
      {"an x86_64 program linked at a fixed address",
       shaped({kX86_64, true, false, kExec, false}),
       {},
       "linux-x86_64",
       ""},
      {"an aarch64 program", program(kAarch64, {"1.0.38"}), {}, "linux-aarch64", ""},
      {"an i686 program", program(kI386, {"1.0.38"}), {}, "linux-i686", ""},
      {"a kind of package added to the machine's key",
       program(kAarch64, {"1.0.38"}),
       {"--platform", "linux-aarch64-portable"},
       "linux-aarch64-portable",
       ""},
      {"an aarch64 program under the signing machine's key",
       program(kAarch64, {"1.0.38"}),
       {"--platform", "linux-x86_64"},
       "",
       "tallymere is for aarch64 (its ELF header), so its key is linux-aarch64, not linux-x86_64"},
      {"a big-endian aarch64 program",
       shaped({kAarch64, true, true}),
       {},
       "",
       "tallymere is a 64-bit big-endian aarch64 program (its ELF header), but linux-aarch64 "
       "stands for 64-bit little-endian programs: no computer of that key runs it"},
      {"an x32 program",
       shaped({kX86_64, false}),
       {},
       "",
       "tallymere is a 32-bit little-endian x86_64 program (its ELF header), but linux-x86_64 "
       "stands for 64-bit little-endian programs: no computer of that key runs it"},
      {"an i386 header of 64-bit words",
       shaped({kI386, true}),
       {},
       "",
       "tallymere is a 64-bit little-endian i386 program (its ELF header), but linux-i686 stands "
       "for 32-bit little-endian programs: no computer of that key runs it"},
      {"a shared library",
       shaped({kX86_64, true, false, 3, false}),
       {},
       "",
       "tallymere is a shared library (ELF type DYN without a program interpreter)" + only},
      {"an object file",
       shaped({kX86_64, true, false, kRel, false}),
       {},
       "",
       "tallymere is an object file (ELF type REL)" + only},
      {"a core file",
       shaped({kX86_64, true, false, kCore, false}),
       {},
       "",
       "tallymere is a core file (ELF type CORE)" + only},
      {"program headers past the end of the file",
       cut_headers,
       {},
       "",
       "tallymere has a program header table that does not lie within the file" + cut_loaded},
      {"an executable's program headers running past the end of the file",
       headers_past_end,
       {},
       "",
       "tallymere has a program header table that does not lie within the file" + cut_loaded},
      {"program headers too short to hold one",
       short_headers,
       {},
       "",
       "tallymere has program headers of 16 bytes, too short to hold one" + cut_loaded},
      {"an executable without program headers",
       no_headers,
       {},
       "",
       "tallymere is an executable without program headers" + cut_loaded},
      {"a program for a machine the program has no key for",
       program(kRiscV, {"1.0.38"}),
       {},
       "",
       "tallymere is a program for machine 243 (its ELF header), for which no program asks for a "
       "key: only a program for x86_64, aarch64 or i686 is signed"},
      {"a machine the program has no key for, named",
       program(kRiscV, {"1.0.38"}),
       {"--platform", "linux-riscv64"},
       "",
       "tallymere is a program for machine 243 (its ELF header), for which no program asks for a "
       "key: only a program for x86_64, aarch64 or i686 is signed"},
      {"a package that is not a program",
       script_text,
       {},
       "",
       "tallymere is not an ELF program (no ELF header): only a program is signed"},
      {"a package that is not a program, its key named",
       script_text,
       {"--platform", here},
       "",
       "tallymere is not an ELF program (no ELF header): only a program is signed"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(file_write_atomic(home / "tallymere", c.package), "") << c.name;
    std::filesystem::remove(home / "tallymere.minisig");
    std::vector<std::string> args = c.args;
    for (const char* arg : {"--url", "https://updates.example.org/p", "tallymere"})
      args.emplace_back(arg);
    test::ReleaseScriptRun run = test::release_script_run(home, args);
    if (c.key.empty()) {
      EXPECT_NE(run.status, 0) << c.name << ": " << run.out;
      EXPECT_EQ(run.err, "sign-release: " + c.refusal + "\n") << c.name;
      EXPECT_EQ(run.out, "") << c.name;
      EXPECT_FALSE(std::filesystem::exists(home / "tallymere.minisig")) << c.name;
      continue;
    }
    // Each case is tried whatever the one before it did, so that a run tells every case that fails.
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    auto manifest = json_parse(run.out);
    EXPECT_TRUE(manifest && manifest->is_object()) << c.name << ": " << run.out;
    if (run.status != 0 || !manifest || !manifest->is_object()) continue;
    EXPECT_EQ((*manifest)["version"], "1.0.38") << c.name;
    EXPECT_EQ((*manifest)["platforms"].size(), 1u) << c.name << ": " << run.out;
    EXPECT_TRUE((*manifest)["platforms"].contains(c.key)) << c.name << ": " << run.out;
    EXPECT_NE(file_read(home / "tallymere.minisig")
                  .value_or("")
                  .find("\ntrusted comment: tallymere 1.0.38\n"),
              std::string::npos)
        << c.name;
  }
}

TEST_F(UpdateTest, OnlyHttpsAddressesAreFetched) {
  settings_change([&](auto& s) {
    s.endpoint = "http://127.0.0.1:" + std::to_string(tls_.port()) + "/update.json";
  });
  UpdateAnswer check = check_update(dir_.path());
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.text, "the update endpoint is not an https address");
  EXPECT_EQ(reports(), 0u) << "an updater that cannot be set up is not reported";
  reset();
  manifest_set(json_dump(json{{"version", "1.0.38"},
                              {"url", "file:///etc/passwd"},
                              {"signature", signer_.sign(kUpdatePackage)}}));
  UpdateAnswer install = install_update(dir_.path());
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.text, "the update package's address is not an https address");
  EXPECT_EQ(program_bytes(), kOldProgram);
  EXPECT_EQ(manifest_hits_, 1);
}

TEST_F(UpdateTest, AStalledAnswerEndsTheCheck) {
  settings_change([&](auto& s) {
    s.endpoint = tls_.url("/stall");
    s.stall_window = 1s;  // meant to run out: the server sends nothing more
  });
  const auto start = std::chrono::steady_clock::now();
  UpdateAnswer check = check_update(dir_.path());
  EXPECT_FALSE(check.ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << check.text;
  // A connection that stalls is the network's failure: an expected error, not reported.
  EXPECT_TRUE(check.text.starts_with("update check failed: error sending request: ")) << check.text;
  EXPECT_EQ(reports(), 0u);
}

TEST_F(UpdateTest, ABuildWithoutKeyOrEndpointOffersNothingAndAsksNobody) {
  for (int which = 0; which < 2; ++which) {
    reset();
    settings_change([&](auto& s) { (which == 0 ? s.public_key : s.endpoint).clear(); });
    UpdateAnswer check = check_update(dir_.path());
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.text, R"({"current":"1.0.37","latest":null,"newer":false})");
    EXPECT_EQ(install_update(dir_.path()).text, "no update");
  }
  EXPECT_EQ(manifest_hits_, 0);
  reset();
  settings_change([](auto& s) { s.public_key = base64_encode("not a key"); });
  UpdateAnswer bad_key = check_update(dir_.path());
  EXPECT_FALSE(bad_key.ok);
  EXPECT_EQ(bad_key.text, "the update key is not a minisign public key");
  EXPECT_EQ(reports(), 0u);
}

// A program the system's package manager installed (not the user's to write) is left alone.
TEST_F(UpdateTest, AProgramFileTheUserCannotReplaceIsLeftToThePackageManager) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(program_.c_str(), 65534, 65534), 0);
  } else {
    ASSERT_EQ(::chmod(program_.c_str(), 0555), 0);
    ASSERT_EQ(::chmod((dir_ / "bin").c_str(), 0555), 0);
  }
  // The check tells the page not to offer an install; the page knows the refusal word for word.
  UpdateAnswer check = check_update(dir_.path());
  EXPECT_EQ(check.text, R"({"current":"1.0.37","latest":"1.0.38","managed":true,"newer":true})");
  UpdateAnswer install = install_update(dir_.path());
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.text,
            "Tallymere was installed by the system's package manager; update it with the package "
            "manager");
  EXPECT_EQ(package_hits_, 0);
  EXPECT_EQ(program_bytes(), kOldProgram);
  EXPECT_EQ(reports(), 0u);
  ::chmod((dir_ / "bin").c_str(), 0700);
}

}  // namespace
}  // namespace tally
