// Detached minisign signatures of update packages, checked with libsodium: Ed25519 over the
// BLAKE2b-512 hash of the file (the pre-hashed "ED" form), the signature's key id matched
// against the key's, and the global signature over the trusted comment checked as well.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
};

// The key as the build carries it: base64 of a minisign public-key file ("untrusted
// comment: …" and the key line). A bare key line is not accepted. Nothing when it is not one.
std::optional<MinisignKey> minisign_key_parse(std::string_view base64_key_file);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string minisign_key_id_text(const std::array<uint8_t, 8>& key_id);

// Checks a signature, given as base64 of a whole minisign signature file, of `data`. Answers
// "" when it holds, else why not. When it holds and `trusted_comment` is given, that gets the
// signed trusted comment (without its "trusted comment: " prefix).
std::string minisign_verify(const MinisignKey& key, std::string_view base64_signature_file,
                            std::string_view data, std::string* trusted_comment = nullptr);

// The hash a pre-hashed minisign signature covers (BLAKE2b-512) of a package's bytes, in
// lower-case hex; and the same of a file's bytes, read piece by piece (nothing when the file
// cannot be read to its end).
std::string package_hash_text(std::string_view bytes);
std::optional<std::string> file_hash_text(const std::filesystem::path& path);

// Base64 (standard alphabet, padded) of the bytes, and back; nothing on a malformed text.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tally
