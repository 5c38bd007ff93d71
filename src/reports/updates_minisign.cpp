/*
 * Reads minisign key and signature files that arrive as base64 and checks update packages with
 * libsodium: the key file gives an 8-byte key id and a 32-byte Ed25519 key, and minisign_verify
 * decodes the four-line signature file, matches its key id, verifies the signature over the
 * package's BLAKE2b-512 hash and then the global signature over signature and trusted comment.
 * Each entry point first makes sure sodium_init has run, through sodium_ready.
 */
#include "reports/updates_minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "util/files.h"

namespace tally {

namespace {

// Decoded key line: 2 algorithm bytes, the 8-byte key id and the 32-byte public key, 42 in all; a
// signature line holds a 64-byte signature instead of the key, 74 in all.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

bool sodium_ready() {
  // Runs once as a function-local static; a failed sodium_init is remembered, never retried, and
  // every caller then fails.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of a text, without their "\r\n" or "\n" ends; a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // "a\nb\n" gives "a" and "b" because the loop stops once the text is used up; an empty middle
  // line stays, so "a\n\nb" has three lines.
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex writes a NUL after the digits, hence the extra byte.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();  // the terminating NUL
  return out;
}

}  // namespace

std::string package_hash_text(std::string_view bytes) {
  if (!sodium_ready()) return {};
  // BLAKE2b with its largest output, 64 bytes, and no key: 128 hex digits, the same hash
  // minisign_verify checks against.
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size(), nullptr, 0);
  return hex_of(hash, sizeof hash);
}

std::optional<std::string> file_hash_text(const std::filesystem::path& path) {
  if (!sodium_ready()) return std::nullopt;
  FileReader reader;
  if (!reader.open(path)) return std::nullopt;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> piece(1u << 16);
  for (;;) {
    // Read 64 KiB at a time so the file never sits in memory whole; a read error gives nothing
    // rather than the hash of a prefix.
    const long got = reader.read(reinterpret_cast<char*>(piece.data()), piece.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    crypto_generichash_update(&state, piece.data(), static_cast<std::size_t>(got));
  }
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state, hash, sizeof hash);
  return hex_of(hash, sizeof hash);
}

std::string base64_encode(std::string_view bytes) {
  if (!sodium_ready()) return {};
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Every 4 characters decode to at most 3 bytes; length trims the slack afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, so whitespace or line breaks inside fail, and end must reach the
  // text's end, so trailing bytes that stop decoding fail too.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::optional<MinisignKey> minisign_key_parse(std::string_view base64_key_file) {
  auto file = base64_decode(base64_key_file);
  if (!file) return std::nullopt;
  auto lines = lines_of(*file);
  // A trailing line break is fine because lines_of drops the final empty line, but a third line or
  // a missing untrusted comment is not.
  if (lines.size() != 2 || !starts_with(lines[0], kUntrustedPrefix)) return std::nullopt;
  auto key_line = base64_decode(lines[1]);
  if (!key_line || key_line->size() != kKeyLineBytes || key_line->substr(0, 2) != "Ed")
    return std::nullopt;
  MinisignKey key;
  // Bytes 2 to 9 are the key id, 10 to 41 the public key.
  std::copy_n(key_line->begin() + 2, 8, key.key_id.begin());
  std::copy_n(key_line->begin() + 10, 32, key.public_key.begin());
  return key;
}

std::string minisign_key_id_text(const std::array<uint8_t, 8>& key_id) {
  // Stored little-endian; shown as one number.
  std::string out;
  char digits[3];
  // Last byte first: id bytes 01 02 … 08 print as "0807060504030201".
  for (std::size_t i = key_id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", key_id[i]);
    out += digits;
  }
  return out;
}

std::string minisign_verify(const MinisignKey& key, std::string_view base64_signature_file,
                            std::string_view data, std::string* trusted_comment) {
  if (!sodium_ready()) return "the signature library could not start";
  auto file = base64_decode(base64_signature_file);
  if (!file) return "the update's signature is not base64";
  auto lines = lines_of(*file);
  // In order: untrusted comment, signature line, trusted comment, global signature.
  if (lines.size() != 4 || !starts_with(lines[0], kUntrustedPrefix) ||
      !starts_with(lines[2], kTrustedPrefix)) {
    return "the update's signature is not a minisign signature";
  }
  auto signature_line = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!signature_line || signature_line->size() != kSignatureLineBytes || !global ||
      global->size() != crypto_sign_BYTES) {
    return "the update's signature is not a minisign signature";
  }
  // Only the "ED" form, signed over the BLAKE2b-512 hash, is taken.
  if (signature_line->substr(0, 2) != "ED")
    return "the update's signature is not of the pre-hashed kind";
  std::array<uint8_t, 8> key_id{};
  std::copy_n(signature_line->begin() + 2, 8, key_id.begin());
  // Checked before any cryptography, so a package signed with another key reports both ids.
  if (key_id != key.key_id) {
    return "the update was signed with key " + minisign_key_id_text(key_id) +
           ", not with the update key " + minisign_key_id_text(key.key_id);
  }
  const auto* signature = reinterpret_cast<const unsigned char*>(signature_line->data() + 10);
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size(), nullptr, 0);
  // The Ed25519 signature covers the 64-byte hash, not the package bytes.
  if (crypto_sign_verify_detached(signature, hash, sizeof hash, key.public_key.data()) != 0)
    return "the update's signature does not match the package";
  // The trusted comment is bound by the global signature over the signature and the comment.
  std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  signed_comment += lines[2].substr(kTrustedPrefix.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.public_key.data()) != 0) {
    return "the update signature's trusted comment does not match its signature";
  }
  // Set only after both checks hold, so a caller never gets an unverified comment.
  if (trusted_comment != nullptr) *trusted_comment = lines[2].substr(kTrustedPrefix.size());
  return {};
}

}  // namespace tally
