// The platform's child processes: descriptors, pipes, line exchanges, deadlines and kills.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"
#include "process_test_support.h"
#include "run/child_process.h"

namespace tally::platform {
namespace {

using namespace std::chrono_literals;
using testing_support::fixture;

Deadline in(std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; }

Child start(const std::string& tool, std::vector<std::string> args = {}, Stdio in = Stdio::null,
            Stdio err = Stdio::null) {
  SpawnOptions o;
  o.path = fixture(tool);
  o.argv = {o.path};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {"PATH=/usr/bin:/bin"};
  o.in = in;
  o.err = err;
  SpawnResult r = spawn(o);
  EXPECT_EQ(r.error, 0) << tool;
  return std::move(r.child);
}

TEST(PlatformChild, NoDescriptorLeaksIntoChildren) {
  // Descriptors this process opened without close-on-exec, and the pipes of a child that is
  // still running, must not reach a new child.
  int stray = ::open("/dev/null", O_RDONLY);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Child other = start("echo-lines", {}, Stdio::pipe, Stdio::pipe);

  Collected got = start("list-fds").collect(in(10s));
  ASSERT_EQ(got.outcome, WaitOutcome::finished);
  // 0, 1 and 2, plus the one ls reads /proc/self/fd through.
  EXPECT_EQ(testing_support::split(got.out, '\n'), (std::vector<std::string>{"0", "1", "2", "3"}));
  ::close(stray);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(PlatformChild, ChildSeesEndOfInputWhileAnotherRuns) {
  // If the second child held a copy of the first one's stdin pipe, the first would never see
  // the end of its input.
  Child a = start("echo-lines", {}, Stdio::pipe);
  Child b = start("close-stdin");
  ASSERT_EQ(a.write_all("x\n", in(10s)), 0);
  a.close_stdin();
  EXPECT_EQ(a.read_line(in(10s), 100).text, "got x");
  LineResult last = a.read_line(in(10s), 100);
  EXPECT_EQ(last.status, LineStatus::line);
  EXPECT_EQ(last.text, "no newline at the end");
  EXPECT_EQ(a.read_line(in(10s), 100).status, LineStatus::eof);
}

TEST(PlatformChild, WritingToAToolThatClosedItsInputFailsQuietly) {
  Child c = start("close-stdin", {}, Stdio::pipe);
  ASSERT_EQ(c.read_line(in(10s), 100).text, "closed");
  // Without SIGPIPE ignored this write would end the test program.
  EXPECT_EQ(c.write_all(std::string(1 << 20, 'z'), in(10s)), EPIPE);
}

TEST(PlatformChild, ExchangesLinesAndCapsTheirLength) {
  Child c = start("echo-lines", {}, Stdio::pipe, Stdio::pipe);
  ASSERT_EQ(c.write_all("a\nb\nlong 1000\n", in(10s)), 0);
  EXPECT_EQ(c.read_line(in(10s), 1000).text, "got a");
  EXPECT_EQ(c.read_line(in(10s), 1000).text, "got b");
  LineResult exact = c.read_line(in(10s), 1000);
  EXPECT_EQ(exact.status, LineStatus::line);
  EXPECT_EQ(exact.text, std::string(1000, 'x'));

  // Nothing asked, nothing said: the wait ends at the deadline.
  EXPECT_EQ(c.read_line(in(50ms), 1000).status, LineStatus::timed_out);

  ASSERT_EQ(c.write_all("long 1001\n", in(10s)), 0);
  EXPECT_EQ(c.read_line(in(10s), 1000).status, LineStatus::too_long);

  // collect() hands over the stderr kept so far together with the rest.
  Collected rest = c.collect(in(10s));
  ASSERT_EQ(rest.outcome, WaitOutcome::finished);
  EXPECT_EQ(rest.err, "seen a\nseen b\nseen long 1000\nseen long 1001\n");
  EXPECT_EQ(rest.status.code, 0);
}

TEST(PlatformChild, CollectKeepsTheHeadOrTheTail) {
  Collected got = start("cap-flood", {"0"}, Stdio::null, Stdio::pipe)
                      .collect(in(20s), StreamLimit{5, false, 4}, StreamLimit{10, true});
  ASSERT_EQ(got.outcome, WaitOutcome::finished);
  EXPECT_EQ(got.out, "aaaaa");
  EXPECT_EQ(got.out_tail, "bbbb");  // and the stream's end beside its head
  EXPECT_EQ(got.out_dropped, 300000u - 5);
  EXPECT_EQ(got.err_tail, "");
  EXPECT_EQ(got.err, std::string(10, 'e'));
  EXPECT_EQ(got.err_dropped, 270000u - 10);
}

TEST(PlatformChild, FinishedOutputBeatsAPassedDeadline) {
  struct Case {
    const char* tool;
    WaitOutcome expected;
  };
  testing_support::TempDir tmp;
  const Case cases[] = {
      {"print-and-fail", WaitOutcome::finished},
      {"hang-with-grandchild", WaitOutcome::timed_out},
  };
  for (const auto& c : cases) {
    Child child = start(c.tool, {tmp.file("pid")});
    if (c.expected == WaitOutcome::finished) {
      // Wait until the tool has ended (without reaping it), then collect with a deadline that
      // passed long ago: its output is complete, so the run counts as finished.
      siginfo_t info{};
      ASSERT_EQ(::waitid(P_PID, *child.pid(), &info, WEXITED | WNOWAIT), 0);
    }
    Collected got = child.collect(std::chrono::steady_clock::now() - 1s);
    EXPECT_EQ(got.outcome, c.expected) << c.tool;
    if (c.expected == WaitOutcome::finished) {
      EXPECT_EQ(got.out, "partial answer\n");
      EXPECT_EQ(got.status.code, 1);
    }
    EXPECT_FALSE(child.pid().has_value()) << c.tool;  // reaped either way
  }
}

TEST(PlatformChild, TreeKillEndsTheToolAndItsGrandchild) {
  testing_support::TempDir tmp;
  Child c = start("hang-with-grandchild", {tmp.file("pid")});
  ASSERT_EQ(c.read_line(in(10s), 100).text, "started");
  auto grandchild = testing_support::file_wait(tmp.file("pid"));
  ASSERT_TRUE(grandchild.has_value());

  tally::process_tree_kill(c.pid());
  Collected got = c.collect(in(10s));
  ASSERT_EQ(got.outcome, WaitOutcome::finished);
  EXPECT_EQ(got.status.signal, SIGKILL);
  EXPECT_FALSE(got.status.code.has_value());
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*grandchild)));
}

TEST(PlatformChild, DroppingARunningChildKillsItsGroup) {
  testing_support::TempDir tmp;
  std::string grandchild;
  {
    Child c = start("hang-with-grandchild", {tmp.file("pid")});
    ASSERT_EQ(c.read_line(in(10s), 100).text, "started");
    grandchild = testing_support::file_wait(tmp.file("pid")).value_or("");
  }
  ASSERT_FALSE(grandchild.empty());
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(grandchild)));
}

}  // namespace
}  // namespace tally::platform
