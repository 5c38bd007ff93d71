#include "keyed/copilot/copilot_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/copilot/copilot_reading.h"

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
  SourceEntry entry = source_entry(kCopilot);
  entry.reading = copilot_reading_build;
  entry.on_refresh = SourceEntry::OnRefresh::force;
  entry.links = kCopilotLinks;
  source_entry_set(kCopilot, std::move(entry));
}

}  // namespace tally
