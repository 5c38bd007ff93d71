// The process table as the Antigravity reader sees it: a made-up table for the cases, and the
// system's own for what it really looks like.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/proc_table.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using PortList = std::vector<uint16_t>;

// Written before the socket lines, as the first line of each table.
constexpr const char* kTcpHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";
constexpr const char* kTcp6Header =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// One socket table line: local address, state, inode.
std::string tcp_line(const std::string& local, const std::string& state, int inode) {
  // Fields in order: slot, local address, remote address, state, queues, timer, retransmits, uid
  // 1000, timeout, inode, then fixed trailing fields. Only local, state and inode vary.
  return "   0: " + local + " 00000000:0000 " + state +
         " 00000000:00000000 00:00000000 00000000  1000        0 " + std::to_string(inode) +
         " 1 0000000000000000 100 0 0 10 0\n";
}

class ProcTable : public testing::Test {
 protected:
  // The net folder must exist before tables writes the socket files into it.
  void SetUp() override { fs::create_directories(root_.path() / "net"); }
  // A process with a command line and open descriptors (name -> link target).
  void process(const std::string& pid, const std::string& cmdline,
               const std::vector<std::pair<std::string, std::string>>& fds = {}) {
    // Each descriptor is a symlink to its target, as in a real proc tree. Socket targets carry the
    // inode that links a process to its table lines.
    fs::create_directories(root_ / pid / "fd");
    ASSERT_EQ(file_write_atomic(root_ / pid / "cmdline", cmdline), "");
    for (const auto& [fd, target] : fds) fs::create_symlink(target, root_ / pid / "fd" / fd);
  }
  void tables(const std::string& tcp, const std::optional<std::string>& tcp6) {
    // The IPv6 table is written only when given, so a nullopt case leaves it absent.
    ASSERT_EQ(file_write_atomic(root_ / "net/tcp", kTcpHeader + tcp), "");
    if (tcp6) {
      ASSERT_EQ(file_write_atomic(root_ / "net/tcp6", kTcp6Header + *tcp6), "");
    }
  }
  std::string root() const { return root_.path().string(); }

  test::TempDir root_;
};

TEST_F(ProcTable, ListeningPortsOfTheProcessSockets) {
  const std::string any6 = "00000000000000000000000000000000";
  const std::string lo6 = "00000000000000000000000001000000";
  struct Case {
    const char* name;
    std::string tcp;
    std::optional<std::string> tcp6;
    PortList expected;
  };
  // A port is the hex after the last colon of the local address: 1068 is 4200 and 1004 is 4100.
  // Only state 0A counts as listening. Only lines whose inode is one of process 100's sockets, 11
  // or 12, are kept.
  const Case cases[] = {
      {"IPv4 in listing order",
       tcp_line("0100007F:1068", "0A", 11) + tcp_line("00000000:1004", "0A", 12), "",
       PortList{4200, 4100}},
      {"IPv6 after IPv4; the port follows the last colon", tcp_line("0100007F:1068", "0A", 11),
       tcp_line(lo6 + ":1004", "0A", 12), PortList{4200, 4100}},
      {"a port held twice (IPv4 and IPv6) is listed once", tcp_line("0100007F:1068", "0A", 11),
       tcp_line(any6 + ":1068", "0A", 12), PortList{4200}},
      {"sockets that do not listen are left out (the system lists them after the others)",
       tcp_line("0100007F:1068", "0A", 11) + tcp_line("0100007F:1069", "01", 12) +
           tcp_line("0100007F:106A", "06", 12),
       tcp_line(lo6 + ":1004", "01", 12), PortList{4200}},
      {"listening sockets of other processes are left out",
       tcp_line("0100007F:2222", "0A", 99) + tcp_line("0100007F:1004", "0A", 12),
       tcp_line(any6 + ":3333", "0A", 98), PortList{4100}},
      {"no IPv6 table", tcp_line("0100007F:1068", "0A", 11), std::nullopt, PortList{4200}},
      {"damaged lines are skipped",
       "   0: 0100007F:ZZZZ 00000000:0000 0A 0 0 0 0 0 11\n   1: short line\n" +
           tcp_line("0100007F:1004", "0A", 12),
       "", PortList{4100}},
  };
  // Process 100 holds sockets 11 and 12. Its /dev/null and pipe descriptors are not sockets and
  // add nothing.
  process("100", std::string("agy\0", 4),
          {{"0", "/dev/null"}, {"3", "socket:[11]"}, {"4", "socket:[12]"}, {"5", "pipe:[13]"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, so that a case without an IPv6 table does not see the file left by the
    // previous case.
    fs::remove(root_ / "net/tcp6");
    tables(c.tcp, c.tcp6);
    EXPECT_EQ(platform::process_listen_ports("100", root()), c.expected);
  }
  // Without sockets, or for something that is not a process id, there is nothing to list.
  process("101", std::string("sleep\0", 6), {{"0", "/dev/null"}});
  EXPECT_EQ(platform::process_listen_ports("101", root()), PortList{});
  // ../100 is not a process id and 999 has no folder, so both give an empty list.
  EXPECT_EQ(platform::process_listen_ports("../100", root()), PortList{});
  EXPECT_EQ(platform::process_listen_ports("999", root()), PortList{});
}

TEST_F(ProcTable, ProcessLinesJoinArgumentsInProcessOrder) {
  // Arguments in cmdline are separated by NUL bytes, so the lengths are given to keep the embedded
  // NULs.
  process("100", std::string("agy\0--csrf_token\0abc\0", 22));
  process("20", std::string("/bin/sleep\0", 11));
  process("300", "");  // a kernel thread has no command line
  process("301", std::string("set title with spaces", 21));
  // sys is a folder and self a link to 100. Neither is listed as a process, and 100 still appears
  // once.
  fs::create_directories(root_ / "sys");
  fs::create_directory_symlink("100", root_ / "self");
  // Lines are ordered by process number (20, 100, 301), and arguments are joined by spaces. The
  // empty command line of 300 is left out. 301 has no NUL bytes and is kept as written.
  EXPECT_EQ(platform::own_process_lines(root()),
            (std::vector<std::string>{"20 /bin/sleep", "100 agy --csrf_token abc",
                                      "301 set title with spaces"}));
  // Another user's process is not listed (only root can make one here).
  if (::geteuid() == 0) {
    // Giving process 100 and its command line to another user must hide that process from the
    // list.
    for (const char* path : {"100", "100/cmdline"}) {
      ASSERT_EQ(::chown((root_ / path).c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(platform::own_process_lines(root()),
              (std::vector<std::string>{"20 /bin/sleep", "301 set title with spaces"}));
  }
  // A proc root that does not exist gives no lines.
  EXPECT_TRUE(platform::own_process_lines((root_ / "missing").string()).empty());
}

TEST(ProcTableSystem, SeesThisProcessAndItsListeningSocket) {
  test::LoopbackServer server;
  server.start();
  const std::string pid = std::to_string(::getpid());
  bool found = false;
  for (const auto& line : platform::own_process_lines(platform::kProcRoot)) {
    // Matches the line that starts with this process's pid and a space, so a longer pid with the
    // same prefix is not taken.
    if (line.rfind(pid + " ", 0) == 0) {
      found = true;
      EXPECT_NE(line.find("test_readers"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(found);
  // The port is the text after the last colon of the server's base address.
  const auto port =
      static_cast<uint16_t>(std::stoi(server.base().substr(server.base().rfind(':') + 1)));
  // Exactly that one port is expected as a listening port of this process.
  EXPECT_EQ(platform::process_listen_ports(pid, platform::kProcRoot), PortList{port});
}

}  // namespace
}  // namespace tally
