#include "readers/jetbrains/jetbrains_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/jetbrains/jetbrains_reading.h"
#include "readers/jetbrains/jetbrains_rules.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kJetBrainsLinks[] = {
    {"jetbrains-ai",
     "https://www.jetbrains.com/help/ai-assistant/installation-guide-ai-assistant.html"}};

}  // namespace

void jetbrains_source_install() {
  SourceEntry entry = source_entry(kJetBrains);
  entry.reading = jetbrains_reading_build;
  entry.links = kJetBrainsLinks;
  source_entry_set(kJetBrains, std::move(entry));
  jetbrains_rules_install();
}

}  // namespace tally
