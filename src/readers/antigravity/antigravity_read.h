// Reading Antigravity: find its language server among the user's processes, learn the ports
// it listens on, and ask it for the user status and the quota summary.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/proc_table.h"
#include "readers/antigravity/antigravity_process.h"
#include "readers/antigravity/antigravity_rpc.h"
#include "util/outcome.h"

namespace tally {

// The process table at `proc_root` is the one read below; without it, the program's
// (platform::proc_root()).

// The language servers among the current user's processes, in process-list order.
std::vector<AntigravityProcess> antigravity_processes_find(std::string_view proc_root);

// The ports of one server in the order they are tried (its hub port first).
std::vector<uint16_t> antigravity_ports_find(const AntigravityProcess& process,
                                             std::string_view proc_root);

// The answer of the first server port that answers both requests (https first, then http on
// the same port), or the error text: "Antigravity is not installed", "Antigravity is not
// running", "could not reach the Antigravity server".
Outcome antigravity_read(const AntigravityClient& client, std::string_view proc_root);
Outcome antigravity_read(const AntigravityClient& client = {});

}  // namespace tally
