// Where the program keeps its state and its log, and the current time.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tally {

inline constexpr const char* kBundleIdentifier = "com.kestrelwick.ombrisca";

// Milliseconds since the Unix epoch from the program's clock; 0 before 1970.
int64_t now_ms();

// The application data directory: $XDG_DATA_HOME (when absolute), else the home folder's
// .local/share, joined with the bundle identifier. Empty when no home folder is known.
std::filesystem::path data_dir_get();

// The log folder: $XDG_STATE_HOME (when absolute), else the home folder's .local/state,
// joined with "Tallymere/Logs". Empty when neither is known.
std::filesystem::path log_dir_get();

}  // namespace tally
