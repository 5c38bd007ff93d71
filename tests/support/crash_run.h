// A write of the data files run in a program of its own (support/file_writes_program.cpp) that
// dies at a step of it: before its Nth call of link, rename, write or fsync (the library
// support/crash_shim.cpp, preloaded), as a crash or a power cut would end it there.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace tally::test {

// How a run ended.
struct CrashRun {
  bool killed = false;   // at the step named
  bool written = false;  // it ran to its end and the write went through
};

// Runs the program with the arguments (its first the kind of write) and a home of its own,
// to be killed before its `crash_at`th step; with `links` false, on a file system without
// hard links.
inline CrashRun crash_run(const std::vector<std::string>& args, const std::filesystem::path& home,
                          int crash_at, bool links = true) {
  std::filesystem::create_directories(home);
  std::vector<std::string> env_texts = {
      "HOME=" + home.string(),
      std::string("LD_PRELOAD=") + TALLYMERE_CRASH_SHIM,
      "TALLYMERE_CRASH_AT=" + std::to_string(crash_at),
      // The preloaded library comes before the sanitizers' runtime, when the build has them.
      "ASAN_OPTIONS=verify_asan_link_order=0",
  };
  if (!links) env_texts.emplace_back("TALLYMERE_NO_LINKS=1");
  std::vector<std::string> arg_texts = {TALLYMERE_FILE_WRITES_PROGRAM};
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : arg_texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (auto& e : env_texts) env.push_back(e.data());
  env.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  CrashRun run;
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.written = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(run.killed || run.written) << "wait status " << status;
  return run;
}

}  // namespace tally::test
