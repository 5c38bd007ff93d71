// A window's saved position: a small file {"x":…,"y":…} in the data folder, kept per window.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shell.h"
#include "util/files.h"

namespace tally {

// The saved position, when the file holds two numbers and the point lies on a monitor.
std::optional<platform::Point> position_file_read(std::string_view file_name);

// Writes the position; nothing without a data folder.
void position_file_write(std::string_view file_name, int64_t x, int64_t y,
                         Durability durability = Durability::durable);

// Forgets the position.
void position_file_remove(std::string_view file_name);

}  // namespace tally
