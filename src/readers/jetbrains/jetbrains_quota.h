// JetBrains AI's quota: the IDEs keep it in options/AIAssistantQuotaManager2.xml of each IDE
// configuration under ${XDG_CONFIG_HOME:-~/.config}/JetBrains. The reader takes the newest of
// these files and hands on one flat JSON object (keys always present, null when unknown):
//   file_at     the file's modification time, ms since the epoch (0 before 1970)
//   left        quota left in the period
//   limit       the period's quota
//   mins        the period's length in minutes, when above 0
//   resets_at   the next refill, ms since the epoch
//   topup_left  the top-up balance left
//   type        the quota type, cleaned as a label
//   used        quota used in the period
// Amounts are kept in the file in units of 1/100000 and handed on with six decimals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/outcome.h"

namespace tally {

// The largest quota file read; a larger one is not read at all.
inline constexpr std::size_t kJetBrainsFileLimit = 524288;

struct QuotaFile {
  std::filesystem::path path;
  int64_t modified_ms = 0;  // 0 before 1970
};

// The newest quota file: among the IDE folders in name order, a regular file (links
// followed) replaces the one chosen so far only when it was modified strictly later, so of
// files with equal times the first by name wins. Nothing when there is none.
std::optional<QuotaFile> jetbrains_quota_files_find();

// The length of an ISO 8601 duration of days, hours, minutes and seconds ("P30D",
// "PT720H", "P1DT12H30M") in minutes; nothing for any other form and for a total that is
// not above 0.
std::optional<double> jetbrains_duration_minutes(std::string_view text);

// The answer from the file's text and its modification time. Errors:
// "jetbrains: unexpected answer, fields none" (no component, no quotaInfo option, or one
// that is not JSON) and "jetbrains: unexpected answer, fields {…}" (no quota above 0).
Outcome jetbrains_quota_answer(std::string_view xml, int64_t file_at);

// Finds and reads the newest quota file. Blocking. Errors: "JetBrains AI is not installed",
// "jetbrains: unexpected answer, file too large", "jetbrains: could not read the quota
// file" and those of jetbrains_quota_answer.
Outcome jetbrains_quota_read();

}  // namespace tally
