// key-hosts.json in the data directory: for a source with more than one endpoint, the region
// whose endpoint took the key, e.g. {"kimi":"cn"}. Read afresh at every read; a missing or
// unreadable file counts as empty, and a failed write only costs a later read the order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tally {

// The file's object; an empty object for a missing, unreadable or malformed file, or one
// whose top level is not an object.
json key_hosts_read(const std::filesystem::path& data_dir);

// Sets (with a region) or removes (without) the source's entry and writes the whole file.
void key_hosts_set(const std::filesystem::path& data_dir, std::string_view id,
                   const std::optional<std::string>& region);

}  // namespace tally
