// A window's saved position: a small file {"x":…,"y":…} in the data folder, kept per window.
// The files are read into memory once, at start-up; after that every read takes the copy in
// memory, and a write or a removal changes the copy at once and leaves the file to the
// blocking pool, on the queue of that file (`file_queue`), so the thread that moves a window
// never waits for the disk. The file ends with the last change made.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shell.h"
#include "util/files.h"
#include "util/json.h"

namespace tally {

// Reads the file into memory, in place of what was kept of it; nothing without a data folder
// or a file holding two numbers. Start-up, before the main loop runs. Answers the file's JSON
// value as read, whatever it holds; nothing without a file that parses.
std::optional<json> position_file_load(std::string_view file_name);

// The saved position, when the copy in memory holds one and the point lies on a monitor.
std::optional<platform::Point> position_file_read(std::string_view file_name);

// Saves the position; nothing without a data folder.
void position_file_write(std::string_view file_name, int64_t x, int64_t y,
                         Durability durability = Durability::durable);

// Forgets the position.
void position_file_remove(std::string_view file_name);

}  // namespace tally
