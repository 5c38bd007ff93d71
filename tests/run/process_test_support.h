// Helpers for the tests that start fixture tools.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "util/env.h"

namespace tally::testing_support {

inline std::string fixtures_bin() { return std::string(TALLYMERE_FIXTURES) + "/bin"; }
inline std::string fixture(const std::string& name) { return fixtures_bin() + "/" + name; }

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tallymere-test-XXXXXX";
    char* made = ::mkdtemp(tmpl);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The environment the fixture tools need (sh and the core utilities on the PATH), plus extras.
inline std::shared_ptr<MapEnv> tool_env(std::map<std::string, std::string> extra = {}) {
  auto view = std::make_shared<MapEnv>();
  view->set("PATH", "/usr/bin:/bin");
  for (const auto& [name, value] : extra) view->set(name, value);
  return view;
}

// Waits (up to a bound) until a file exists and answers its contents.
inline std::optional<std::string> file_wait(const std::string& path) {
  std::optional<std::string> out;
  test::eventually([&] {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
  });
  return out;
}

// Runs a stand-in that never answers under a deadline meant to run out: `run(limit)` starts
// it with that deadline and answers what the run came to, and the stand-in writes the file
// `hung` once it is in its hang (its grandchild started, its call recorded). On a machine so
// busy that the deadline ran out before the stand-in got that far, the file is missing once
// the run is over, and the run is made again with a longer deadline: what the test checks of
// the hang is there whatever the machine's speed, and a quick machine waits half a second.
template <typename Run>
auto run_until_hung(const std::string& hung, Run run) {
  std::chrono::milliseconds limit(500);
  for (;;) {
    auto result = run(limit);
    if (std::filesystem::exists(hung) || limit >= std::chrono::seconds(32)) return result;
    limit *= 4;
  }
}

// Whether a process has ended: it is gone, or it is a zombie nobody has reaped yet.
inline bool process_ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Waits (up to a bound) for a process to end.
inline bool process_ended_wait(pid_t pid) {
  return test::eventually([pid] { return process_ended(pid); });
}

// Splits text at a separator; no empty last piece for a trailing separator.
inline std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

}  // namespace tally::testing_support
