// check_update and install_update against a loopback https server that serves the manifest,
// the package and its signature, with a key pair made here: the answers to the page, the
// reports handed on, what reaches the program file, and the restart through the shell.
#include "reports/updates.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "config/app_config.h"
#include "reports/report_fixture.h"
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
    std::lock_guard lock(mutex_);
    restarted_.push_back(program);
    return {};
  }
  std::vector<std::string> restarted() {
    std::lock_guard lock(mutex_);
    return restarted_;
  }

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
    settings.stall_window = 1s;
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
  void settings_change(const std::function<void(UpdaterSettings&)>& change) {
    UpdaterSettings s = updater_settings();
    change(s);
    updater_settings_set(s);
  }

  // Reports accepted today: the record counts them before anything is sent.
  uint64_t reports() {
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
    UpdateAnswer answer = check_update();
    EXPECT_TRUE(answer.ok) << c.version << ": " << answer.text;
    EXPECT_EQ(answer.text, c.answer) << c.version;
  }
  EXPECT_EQ(reports(), 0u);
  EXPECT_EQ(package_hits_, 0) << "a check downloads nothing";
}

TEST_F(UpdateTest, AHigherVersionWithoutAPackageHereIsNoBuildAndNoReport) {
  manifest_set(
      R"({"version":"1.1.0","platforms":{"windows-x86_64":{"url":"https://x/p","signature":"s"}}})");
  UpdateAnswer answer = check_update();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, R"({"current":"1.0.37","latest":null,"newer":false,"noBuild":true})");
  EXPECT_EQ(reports(), 0u);
  // Installing checks again; the same gap is a rejection, still without a report.
  UpdateAnswer install = install_update();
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
    UpdateAnswer check = check_update();
    EXPECT_FALSE(check.ok) << c.name;
    EXPECT_FALSE(check.text.empty()) << c.name;
    if (c.reported) ++expected;
    EXPECT_EQ(reports(), expected) << c.name << ": " << check.text;
    seen_fingerprints_clear();
    UpdateAnswer install = install_update();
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
    UpdateAnswer answer = install_update();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "no update");
  }
  EXPECT_EQ(reports(), 0u);
  EXPECT_EQ(package_hits_, 0);
  EXPECT_TRUE(shell_->restarted().empty());
}

TEST_F(UpdateTest, AGoodPackageReplacesTheProgramFileByteForByteAndRestartsIt) {
  ASSERT_EQ(::chmod(program_.c_str(), 0751), 0);
  UpdateAnswer answer = install_update();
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
    UpdateAnswer answer = install_update();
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
    UpdateAnswer answer = install_update();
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
// The version signed is the build's unless the script is given another; the secret key is in
// minisign's own place unless the script is given its file.
TEST_F(UpdateTest, APackageSignedByTheReleaseScriptInstalls) {
  const auto home = dir_ / "home";
  ASSERT_TRUE(dir_create_all(home / ".minisign", 0700));
  test::MinisignTool tool(home / ".minisign");
  const auto package = home / "tallymere";
  ASSERT_EQ(file_write_atomic(package, kUpdatePackage), "");
  const std::string url = tls_.url("/tallymere");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string version;  // what the manifest must announce
    std::string running;
  };
  const Case cases[] = {
      {"the build's version", {"--url", url, "tallymere"}, context_build().version, "0.0.1"},
      {"a version given",
       {"--version", "1.1.0-rc.1", "--secret-key", tool.secret_key().string(), "--url", url,
        package.string()},
       "1.1.0-rc.1",
       "1.0.37"},
  };
  std::size_t installs = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(file_write_atomic(program_, kOldProgram, 0755), "");
    test::ReleaseScriptRun run = test::release_script_run(home, c.args);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    auto manifest = json_parse(run.out);
    ASSERT_TRUE(manifest && manifest->is_object()) << c.name << ": " << run.out;
    EXPECT_EQ((*manifest)["version"], c.version) << c.name;
    // The manifest carries the whole signature file; its trusted comment is the README's form.
    const std::string signature = file_read(home / "tallymere.minisig").value_or("");
    EXPECT_EQ(base64_decode(std::string((*manifest)["platforms"]["linux-x86_64"]["signature"])),
              signature)
        << c.name;
    EXPECT_NE(signature.find("\ntrusted comment: tallymere " + c.version + "\n"), std::string::npos)
        << c.name << ": " << signature;
    settings_change([&](auto& s) {
      s.public_key = tool.public_key_setting();
      s.running_version = c.running;
    });
    manifest_set(run.out);
    UpdateAnswer answer = install_update();
    EXPECT_TRUE(answer.ok) << c.name << ": " << answer.text;
    EXPECT_EQ(program_bytes(), kUpdatePackage) << c.name;
    EXPECT_EQ(shell_->restarted().size(), ++installs) << c.name;
  }
  EXPECT_EQ(reports(), 0u);

  // A version no program would install is refused before anything is signed.
  ASSERT_TRUE(std::filesystem::remove(home / "tallymere.minisig"));
  test::ReleaseScriptRun refused =
      test::release_script_run(home, {"--version", "v1.0.38", "--url", url, "tallymere"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("\"v1.0.38\" is not a semantic version"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(std::filesystem::exists(home / "tallymere.minisig"));
}

TEST_F(UpdateTest, OnlyHttpsAddressesAreFetched) {
  settings_change([&](auto& s) {
    s.endpoint = "http://127.0.0.1:" + std::to_string(tls_.port()) + "/update.json";
  });
  UpdateAnswer check = check_update();
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.text, "the update endpoint is not an https address");
  EXPECT_EQ(reports(), 0u) << "an updater that cannot be set up is not reported";
  reset();
  manifest_set(json_dump(json{{"version", "1.0.38"},
                              {"url", "file:///etc/passwd"},
                              {"signature", signer_.sign(kUpdatePackage)}}));
  UpdateAnswer install = install_update();
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.text, "the update package's address is not an https address");
  EXPECT_EQ(program_bytes(), kOldProgram);
  EXPECT_EQ(manifest_hits_, 1);
}

TEST_F(UpdateTest, AStalledAnswerEndsTheCheck) {
  settings_change([&](auto& s) { s.endpoint = tls_.url("/stall"); });
  const auto start = std::chrono::steady_clock::now();
  UpdateAnswer check = check_update();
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
    UpdateAnswer check = check_update();
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.text, R"({"current":"1.0.37","latest":null,"newer":false})");
    EXPECT_EQ(install_update().text, "no update");
  }
  EXPECT_EQ(manifest_hits_, 0);
  reset();
  settings_change([](auto& s) { s.public_key = base64_encode("not a key"); });
  UpdateAnswer bad_key = check_update();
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
  UpdateAnswer check = check_update();
  EXPECT_EQ(check.text, R"({"current":"1.0.37","latest":"1.0.38","managed":true,"newer":true})");
  UpdateAnswer install = install_update();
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
