// The fake language server (tests/fixtures/bin/language-server-fake) for one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "util/files.h"
#include "util/json.h"

namespace tally::test {

inline const std::string kFakeServer =
    std::string(TALLYMERE_FIXTURES) + "/bin/language-server-fake";

// Runs a program to its end (a few seconds at most); true when it exited with 0.
inline bool run_tool(const std::string& path, std::vector<std::string> argv) {
  platform::SpawnOptions options;
  options.path = path;
  options.argv = std::move(argv);
  options.env = {"PATH=/usr/bin:/bin"};
  options.out = platform::Stdio::null;
  auto started = platform::spawn(options);
  if (started.error != 0) return false;
  auto done = started.child.collect(std::chrono::steady_clock::now() + std::chrono::seconds(20));
  return done.outcome == platform::WaitOutcome::finished && done.status.code == 0;
}

// A self-signed certificate and its key, made with openssl.
struct Certificate {
  std::filesystem::path cert;
  std::filesystem::path key;
};
inline std::optional<Certificate> certificate_make(const std::filesystem::path& dir) {
  Certificate c{dir / "cert.pem", dir / "key.pem"};
  if (!run_tool("/usr/bin/openssl",
                {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", c.key.string(), "-out",
                 c.cert.string(), "-days", "2", "-subj", "/CN=localhost"})) {
    return std::nullopt;
  }
  return c;
}

// One fake server: started by the constructor with the fixture's options (see its header),
// killed with everything it started when the object goes. A test lists it in its made-up
// process table (support/proc_table_view.h). It serves only this test process: another
// program of the user's that looks for language servers finds the connection closed.
class FakeLanguageServer {
 public:
  FakeLanguageServer(const std::string& token, std::vector<std::string> options,
                     const std::filesystem::path& log)
      : log_(log) {
    platform::SpawnOptions spawn;
    spawn.path = "/usr/bin/python3";
    spawn.argv = {"python3",      kFakeServer, "--launch",
                  "--csrf_token", token,       "--log",
                  log.string(),   "--owner",   std::to_string(::getpid())};
    spawn.argv.insert(spawn.argv.end(), options.begin(), options.end());
    spawn.env = {"PATH=/usr/bin:/bin"};
    auto started = platform::spawn(spawn);
    if (started.error != 0) return;
    child_ = std::move(started.child);
    auto line = child_.read_line(std::chrono::steady_clock::now() + std::chrono::seconds(20), 4096);
    if (line.status != platform::LineStatus::line) return;
    auto ready = json_parse(line.text);
    if (!ready || !ready->is_object()) return;
    pid_ = std::to_string((*ready)["pid"].get<int64_t>());
    for (const auto& p : (*ready)["ports"]) ports_.push_back(p.get<uint16_t>());
  }
  ~FakeLanguageServer() { child_.kill_tree(); }
  FakeLanguageServer(const FakeLanguageServer&) = delete;
  FakeLanguageServer& operator=(const FakeLanguageServer&) = delete;

  bool ready() const { return !ports_.empty(); }
  const std::string& pid() const { return pid_; }
  const std::vector<uint16_t>& ports() const { return ports_; }

  // The requests the server received, in the order it received them.
  std::vector<json> requests() const {
    std::vector<json> out;
    auto text = file_read(log_);
    if (!text) return out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1) {
      if (auto entry = json_parse(std::string_view(*text).substr(start, nl - start))) {
        out.push_back(std::move(*entry));
      }
    }
    return out;
  }

  // "<scheme> <port>" of each attempt in order: the two requests of one port and scheme run
  // at the same time, so their own order is not fixed; they count as one attempt.
  std::vector<std::string> attempts() const {
    std::vector<std::string> out;
    for (const json& r : requests()) {
      std::string a = r["scheme"].get<std::string>() + " " + std::to_string(r["port"].get<int>());
      if (out.empty() || out.back() != a) out.push_back(std::move(a));
    }
    return out;
  }

 private:
  std::filesystem::path log_;
  platform::Child child_;
  std::string pid_;
  std::vector<uint16_t> ports_;
};

}  // namespace tally::test
