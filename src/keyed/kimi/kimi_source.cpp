#include "keyed/kimi/kimi_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kKimiLinks[] = {
    {"kimi-keys", "https://platform.moonshot.ai/console/api-keys"},
    {"kimi-keys-cn", "https://platform.moonshot.cn/console/api-keys"}};

}  // namespace

void kimi_source_install() {
  SourceEntry entry = source_entry(kKimi);
  entry.links = kKimiLinks;
  source_entry_set(kKimi, std::move(entry));
}

}  // namespace tally
