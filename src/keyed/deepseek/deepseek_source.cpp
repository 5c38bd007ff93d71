/*
 * Builds DeepSeek's dispatcher entry from its keyed-source table row and adds its help links.
 */
#include "keyed/deepseek/deepseek_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/keyed_source.h"
#include "keyed/keyed_table.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kDeepSeekLinks[] = {
    {"deepseek-keys", "https://platform.deepseek.com/api_keys"}};

}  // namespace

void deepseek_source_install() {
  source_row_name(kDeepSeek, "deepseek", "deepseek");
  SourceEntry entry = source_entry(kDeepSeek);
  keyed_entry_fill(entry, *keyed_source_by_index(kDeepSeek));
  entry.links = kDeepSeekLinks;
  source_entry_set(kDeepSeek, std::move(entry));
}

}  // namespace tally
