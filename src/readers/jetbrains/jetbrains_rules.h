// JetBrains AI's own rules in the generic steps of a refresh pass.
#pragma once

#include <cstdint>
#include <optional>

#include "util/json.h"

namespace tally {

// The age in seconds of a quota reading at `now` (ms), from the quota file's own stamp
// `file_at` (ms) when it has a positive one.
std::optional<int64_t> jetbrains_reading_age(const json& value, int64_t now);

// Sets JetBrains AI's rules in its dispatcher entry: the missing tool until a reader is
// there, its text when reading the quota file throws, and the age its readings take from
// the file. Called once at start-up.
void jetbrains_rules_install();

}  // namespace tally
