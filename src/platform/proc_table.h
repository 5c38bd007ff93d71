// The running processes of the current user and the TCP ports they listen on, read from the
// system's process table. Used to find a tool's local server: its command line names it, its
// listening sockets tell where to ask.
//
// `root` is where the process table is mounted ("/proc"); tests hand in a tree of their own.
// Called without a root, each reads the table the program looks at: the system's, unless
// proc_root_set put another in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally::platform {

inline constexpr std::string_view kProcRoot = "/proc";

// The process table the program looks at, kProcRoot unless replaced.
std::string proc_root();

// Puts the table at `root` in place of the system's for every later scan (tests and the
// test-hooks build, so that the machine's other processes stay out of their runs); an empty
// root puts the system's back.
void proc_root_set(std::string root);

// One line per process of the current user that has a command line, in process-id order:
// the decimal process id, a space, and the command line's arguments with a space between each two.
// Each command line is read up to kProcessLineMax bytes.
inline constexpr std::size_t kProcessLineMax = 131072;
std::vector<std::string> own_process_lines(std::string_view root);
std::vector<std::string> own_process_lines();

// The local ports of the listening TCP sockets (IPv4, then IPv6) that the process holds open,
// in the order the system lists them, each once. Nothing for a process id that is not a plain
// decimal number, a process that is gone, or one whose descriptors cannot be read.
std::vector<uint16_t> process_listen_ports(std::string_view pid, std::string_view root);
std::vector<uint16_t> process_listen_ports(std::string_view pid);

}  // namespace tally::platform
