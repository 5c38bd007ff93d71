// The user's home folder as the tool locators and the scrubber see it.
#pragma once

#include <optional>
#include <string>

namespace tally {

// HOME when it is set, valid text and not empty; otherwise USERPROFILE when it is set,
// valid text and not empty; otherwise nothing.
std::optional<std::string> home_dir_get();

}  // namespace tally
