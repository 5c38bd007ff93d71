/*
 * Checks that asset lookup finds an entry only by its exact path and returns its Brotli-packed
 * bytes unpacked, with its MIME type. Bytes that do not unpack give no result. It also checks the
 * MIME type chosen from a file name's extension.
 */
#include "config/asset_store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace tally {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  // The buffer gets the encoder's worst-case size plus a margin, then is cut down to the size the
  // encoder reports back through size.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                    text.size(), reinterpret_cast<const uint8_t*>(text.data()),
                                    &size, out.data()));
  out.resize(size);
  return out;
}

TEST(AssetLookup, ExactKeysOnlyAndUnpacked) {
  const std::string page = "<!doctype html><title>Limits</title>" + std::string(50000, 'x');
  auto packed = compress(page);
  // These bytes do not decode, so lookup of this entry must return nothing rather than partial
  // text.
  const unsigned char broken[] = {0x1b, 0xff, 0x00};
  const AssetEntry table[] = {
      {"/index.html", "text/html; charset=utf-8", packed.data(), packed.size()},
      {"/broken.js", "text/javascript; charset=utf-8", broken, sizeof broken},
  };
  auto found = asset_lookup(table, "/index.html");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bytes, page);
  EXPECT_EQ(found->mime, "text/html; charset=utf-8");
  // Lookup does no normalizing of any kind: no leading slash added, no case folding, no
  // trailing-slash or dot-dot handling, and no default page for the root.
  for (const char* miss :
       {"index.html", "/index.html/", "/INDEX.html", "/../index.html", "", "/"}) {
    EXPECT_FALSE(asset_lookup(table, miss)) << miss;
  }
  EXPECT_FALSE(asset_lookup(table, "/broken.js"));
  EXPECT_EQ(asset_mime_for("strip.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(asset_mime_for("app.css"), "text/css; charset=utf-8");
}

}  // namespace
}  // namespace tally
