// Facts about the user account from the system's user database.
#pragma once

#include <optional>
#include <string>

namespace tally::platform {

// The home folder recorded for the current user, when there is one.
std::optional<std::string> user_home_from_account();

}  // namespace tally::platform
