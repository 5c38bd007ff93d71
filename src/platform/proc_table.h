// The running processes of the current user and the TCP ports they listen on, read from the
// system's process table. Used to find a tool's local server: its command line names it, its
// listening sockets tell where to ask.
//
// `root` is where the process table is mounted ("/proc"); tests hand in a tree of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally::platform {

inline constexpr std::string_view kProcRoot = "/proc";

// One line per process of the current user that has a command line, in process-id order:
// the decimal process id, a space, and the command line's arguments with a space between each two.
// Each command line is read up to kProcessLineMax bytes.
inline constexpr std::size_t kProcessLineMax = 131072;
std::vector<std::string> own_process_lines(std::string_view root = kProcRoot);

// The local ports of the listening TCP sockets (IPv4, then IPv6) that the process holds open,
// in the order the system lists them, each once. Nothing for a process id that is not a plain
// decimal number, a process that is gone, or one whose descriptors cannot be read.
std::vector<uint16_t> process_listen_ports(std::string_view pid, std::string_view root = kProcRoot);

}  // namespace tally::platform
