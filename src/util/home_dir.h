// The user's home folder as the tool locators and the scrubber see it.
#pragma once

#include <optional>
#include <string>

namespace tally {

// HOME when it is set, valid text and not empty; otherwise USERPROFILE when it is set,
// valid text and not empty; otherwise nothing.
std::optional<std::string> home_dir_get();

// home_dir_get() when it is an absolute path (the tool locators build paths on it);
// otherwise nothing.
std::optional<std::string> home_dir_absolute();

}  // namespace tally
