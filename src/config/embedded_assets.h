// The page files built into this program (generated at build time from the built pages).
#pragma once

#include <span>

#include "config/asset_store.h"

namespace tally {

std::span<const AssetEntry> embedded_assets();

}  // namespace tally
