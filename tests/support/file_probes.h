// What tests of the data files look at beside the files' content: the bytes a thread has read,
// and large files that take no room.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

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

}  // namespace tally::test
