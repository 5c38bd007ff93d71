// Installing an update on Linux: the package is the program file itself, and it replaces the
// running program's file in one rename, which only works where the user may write that file
// and its folder. A program that the system's package manager installed is updated there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tally {

// "" when the user can replace the program file, else the text that tells the user why not
// and what to do instead.
std::string program_file_replaceable(const std::filesystem::path& program);

// Writes exactly `bytes` into a private folder beside the program file (made by mkdtemp as
// ".tallymere-update-XXXXXX", 0700, and locked alone while the install uses it; the file
// created exclusively, with the old file's permissions), flushes it to disk and renames it
// over the program file. The folder is removed whatever happens, and first the folders that
// earlier installs left (update_folders_stale_remove). "" on success, else why not.
std::string program_file_replace(const std::filesystem::path& program, std::string_view bytes);

// Removes the install folders that installs killed on the way left in `dir`: folders of this
// user named exactly as mkdtemp makes them from ".tallymere-update-XXXXXX" that no running
// install holds locked. Links, files and other names stay. Answers how many were removed.
int update_folders_stale_remove(const std::filesystem::path& dir);

}  // namespace tally
