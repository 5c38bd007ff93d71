// What tests of the data files look at beside the files' content: the bytes a thread has read,
// large files that take no room, and files that are there but cannot be read.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "util/files.h"

namespace tally::test {

// The bytes this thread has read from files so far, as the kernel counts them.
inline std::uint64_t thread_bytes_read() {
  const std::string io = file_read("/proc/thread-self/io").value_or("");
  const auto at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// A file of `size` bytes that starts with `head` and is a hole after it: large to read, no
// room on the disk.
inline void sparse_file_put(const std::filesystem::path& path, const std::string& head,
                            std::uintmax_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

// A way a data file is there but cannot be read, and the step that puts it at the file's path.
struct UnreadableForm {
  const char* what;
  std::function<void()> put;
};

// The ways, at `path` (missing when a step runs): a link to a file of the same name in `away`,
// which `fill` writes there first (the file itself, read as it should be), and that folder
// then gone; a folder of that name; a FIFO of that name.
inline std::vector<UnreadableForm> unreadable_forms(
    const std::filesystem::path& path, const std::filesystem::path& away,
    std::function<void(const std::filesystem::path& file)> fill) {
  namespace fs = std::filesystem;
  const fs::path target = away / path.filename();
  return {
      {"a link into a folder that went away",
       [=] {
         fs::create_directories(away);
         fill(target);
         fs::create_symlink(target, path);
         fs::remove_all(away);
       }},
      {"a folder of that name", [=] { fs::create_directory(path); }},
      {"a FIFO of that name", [=] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
  };
}

}  // namespace tally::test
