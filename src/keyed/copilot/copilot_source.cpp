/*
 * Fills Copilot's dispatcher entry: its name row, detection, prerequisite, reader and reading
 * mapping, its links, and timing and retry settings.
 */
#include "keyed/copilot/copilot_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/freshness.h"
#include "core/source_table.h"
#include "keyed/copilot/copilot_read.h"
#include "keyed/copilot/copilot_reading.h"
#include "keyed/github/github_tokens.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kCopilotLinks[] = {
    {"gh-install", "https://cli.github.com/"},
    {"copilot-usage",
     "https://docs.github.com/en/copilot/how-tos/monitoring-your-copilot-usage-and-entitlements"},
    {"github-device", "https://github.com/login/device"},
    {"github-authorizations", "https://github.com/settings/applications"}};

}  // namespace

void copilot_source_install() {
  source_row_name(kCopilot, "copilot", "copilot");
  SourceEntry entry = source_entry(kCopilot);
  entry.detect = copilot_detect;
  // gh, or else the program's own GitHub tokens (never without a client id).
  entry.prerequisite = [](const std::filesystem::path&) {
    // Stored tokens make the source ready even without gh; copilot_read then takes the token path.
    if (gh_cli_locate() || github_tokens_load_blocking()) return Prerequisite::ready_with();
    return Prerequisite::missing_with("GitHub CLI is not installed");
  };
  // The key and path arguments are not used: the read relies on gh or the stored GitHub tokens
  // alone.
  entry.read = [](const std::optional<std::string>&, const std::filesystem::path&) {
    return copilot_read();
  };
  entry.reading = copilot_reading_build;
  entry.on_refresh = SourceEntry::OnRefresh::force;
  entry.links = kCopilotLinks;
  entry.wait = std::chrono::seconds(10);
  entry.cli = true;
  entry.kind = SourceKind::local_cli;
  entry.interval = 900000;
  entry.retry = kRetryStandard;
  // A report of unknown shape comes back as an "unexpected answer" error text from
  // copilot_billing.h.
  entry.report_unexpected_answer = true;
  source_entry_set(kCopilot, std::move(entry));
}

}  // namespace tally
