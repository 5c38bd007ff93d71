// Whole-file reads, crash-safe whole-file writes and single-write appends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

namespace fs = std::filesystem;

// The bytes of a file, or nothing when it cannot be read.
std::optional<std::string> file_read(const fs::path& path);

// Writes a whole file so that a reader sees either the old or the new content, never a
// torn one: the bytes go to a temporary file next to the target (named after the target
// and the process id; writers within the process take turns), which then replaces the
// target. Answers the system's error text on failure, empty on success. New files get
// `mode`. A durable write also waits for the disk, so the new content survives a power
// cut; files that only cache something that can be read again skip that wait.
enum class Durability { durable, cache };
std::string file_write_atomic(const fs::path& path, std::string_view data, unsigned mode = 0600,
                              Durability durability = Durability::durable);

// Appends the bytes with one write on a file opened for appending, so lines written by
// several threads or processes never interleave. Creates the file (with `mode`) when
// missing. Answers false when the file cannot be opened or the write fails.
bool file_append(const fs::path& path, std::string_view data, unsigned mode = 0600);

// Creates a folder and its missing parents; new folders get `mode`. Answers false on failure.
bool dir_create_all(const fs::path& path, unsigned mode = 0700);

// Removes a file; false when it could not be removed (a missing file counts as removed).
bool file_remove(const fs::path& path);

}  // namespace tally
