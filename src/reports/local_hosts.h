// The host names under which the application shell serves its pages and carries the page
// commands. Links to them stay on this computer, like links to the loopback addresses.
#pragma once

#include <string_view>

namespace tally {

inline constexpr std::string_view kShellPageHost = "app.localhost";
inline constexpr std::string_view kShellCommandHost = "ipc.localhost";

}  // namespace tally
