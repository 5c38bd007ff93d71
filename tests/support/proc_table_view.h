// A made-up process table: a folder that the program's process scan reads in place of /proc
// while the object lives. It lists no process until `show` lists one of the system's, so a
// test sees the processes it started and none of the machine's others (a language server
// of the user's, or of a test run beside it).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/proc_table.h"
#include "support/temp_dir.h"

namespace tally::test {

class ProcTableView {
 public:
  ProcTableView() : previous_(platform::proc_root()) {
    platform::proc_root_set(dir_.path().string());
  }
  ~ProcTableView() { platform::proc_root_set(previous_); }
  ProcTableView(const ProcTableView&) = delete;
  ProcTableView& operator=(const ProcTableView&) = delete;

  // Lists the system's process `pid`: its folder is linked from the system's table, and so are
  // the socket tables, so its command line and listening ports read as they really are.
  void show(const std::string& pid) {
    namespace fs = std::filesystem;
    const fs::path system(platform::kProcRoot);
    std::error_code ec;
    fs::create_directory_symlink(system / pid, dir_ / pid, ec);
    if (!fs::is_symlink(dir_ / "net")) fs::create_directory_symlink(system / "net", dir_ / "net");
  }

  std::string root() const { return dir_.path().string(); }

 private:
  std::string previous_;
  TempDir dir_;
};

}  // namespace tally::test
