// The page files built into the program, each kept Brotli-compressed and unpacked when a
// page asks for it. Lookups are by exact key ("/index.html"); there is no file-system path.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tally {

struct AssetEntry {
  const char* key;
  const char* mime;
  const unsigned char* data;  // Brotli-compressed
  std::size_t size;
};

struct EmbeddedAsset {
  std::string mime;
  std::string bytes;
};

// The entry's unpacked bytes; nothing for an unknown key or damaged data.
std::optional<EmbeddedAsset> asset_lookup(std::span<const AssetEntry> table, std::string_view key);

// The MIME type the store uses for a file name.
std::string_view asset_mime_for(std::string_view name);

}  // namespace tally
