/*
 * Finds a built-in page file by exact key in a caller-given table and unpacks its Brotli data in
 * full. A separate helper maps a file name's extension to a MIME type. A lookup returns the
 * entry's own MIME text, not one from asset_mime_for.
 */
#include "config/asset_store.h"

#include <brotli/decode.h>

namespace tally {

std::optional<EmbeddedAsset> asset_lookup(std::span<const AssetEntry> table, std::string_view key) {
  for (const auto& entry : table) {
    if (key != entry.key) continue;
    EmbeddedAsset out;
    out.mime = entry.mime;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    const uint8_t* next_in = entry.data;
    std::size_t avail_in = entry.size;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each pass drains at most 16 KiB. The loop ends on success, on error, or on NEEDS_MORE_INPUT,
    // which means truncated data since all input is handed over at once, so only SUCCESS yields
    // bytes.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      uint8_t buf[16384];
      uint8_t* next_out = buf;
      std::size_t avail_out = sizeof buf;
      result =
          BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.bytes.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::string_view asset_mime_for(std::string_view name) {
  auto ends = [&](std::string_view ext) {
    return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
  };
  // Suffixes match case-sensitively: "INDEX.HTML" falls through to application/octet-stream.
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".json")) return "application/json";
  return "application/octet-stream";
}

}  // namespace tally
