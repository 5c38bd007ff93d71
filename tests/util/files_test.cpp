#include "util/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tally {
namespace {

using test::TempDir;

TEST(FileWriteAtomic, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto path = dir / "state.json";
  EXPECT_EQ(file_write_atomic(path, "first version, rather long"), "");
  EXPECT_EQ(file_write_atomic(path, "second"), "");
  EXPECT_EQ(file_read(path), "second");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(FileWriteAtomic, FailureKeepsTheOldContent) {
  TempDir dir;
  auto path = dir / "state.json";
  ASSERT_EQ(file_write_atomic(path, "old"), "");
  // A folder where the temporary file should go makes the write fail before the rename.
  fs::create_directory(dir / ("state.json." + std::to_string(::getpid()) + ".tmp"));
  EXPECT_NE(file_write_atomic(path, "new"), "");
  EXPECT_EQ(file_read(path), "old");
  // A target inside a missing folder fails with the system's text.
  EXPECT_NE(file_write_atomic(dir / "missing" / "x.json", "x"), "");
}

TEST(FileWriteAtomic, ReadersNeverSeeATornFile) {
  TempDir dir;
  auto path = dir / "big.json";
  const std::string a(200000, 'a'), b(300000, 'b');
  ASSERT_EQ(file_write_atomic(path, a), "");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      auto text = file_read(path);
      if (!text || (*text != a && *text != b)) ++torn;
    }
  });
  for (int i = 0; i < 40; ++i) ASSERT_EQ(file_write_atomic(path, i % 2 ? a : b), "");
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST(FileAppend, ConcurrentLinesNeverInterleave) {
  TempDir dir;
  auto path = dir / "log.txt";
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string line = "writer" + std::to_string(t) + " " + std::string(300, char('a' + t)) + "\n";
        ASSERT_TRUE(file_append(path, line));
      }
    });
  }
  for (auto& w : writers) w.join();
  std::istringstream in(*file_read(path));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    ASSERT_EQ(line.size(), 8u + 300u);
    char c = line.back();
    EXPECT_EQ(line, "writer" + std::to_string(c - 'a') + " " + std::string(300, c));
  }
  EXPECT_EQ(lines, 1600);
}

TEST(Files, ReadMissingAndCreateFolders) {
  TempDir dir;
  EXPECT_FALSE(file_read(dir / "nope"));
  EXPECT_TRUE(dir_create_all(dir / "a" / "b" / "c"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(file_remove(dir / "nope"));
  EXPECT_FALSE(file_append(dir / "a", "x"));  // a folder
}

}  // namespace
}  // namespace tally
