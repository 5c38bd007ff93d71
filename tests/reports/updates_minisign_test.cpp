// Signature checks of update packages: signatures made here with a fresh key pair, and a
// signature made by the real minisign tool.
#include "reports/updates_minisign.h"

#include <gtest/gtest.h>

#include "reports/updates_signing.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

const std::string kPackage = std::string(
                                 "\x7f"
                                 "ELF\x02\x01\x01",
                                 7) +
                             std::string(5000, 'p');

TEST(UpdateSignature, HoldsOnlyForThePackageTheKeyAndTheTrustedCommentSigned) {
  test::MinisignSigner signer;
  auto key = minisign_key_parse(signer.public_key_setting());
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(minisign_verify(*key, signer.sign(kPackage), kPackage), "");

  std::string flipped = kPackage;
  flipped[4000] ^= 0x01;
  using O = test::MinisignSigner::Options;
  O other_id;
  other_id.other_key_id = true;
  O edited;
  edited.edit_trusted_comment = true;
  O legacy;
  legacy.algorithm = "Ed";  // the whole file signed, without the hash
  test::MinisignSigner stranger;
  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    std::string want;  // a fragment of the failure text
  };
  const Case cases[] = {
      {"a changed byte", signer.sign(kPackage), flipped, "does not match the package"},
      {"another key id", signer.sign(kPackage, other_id), kPackage, "signed with key"},
      {"another key, same id", "", kPackage, "does not match the package"},
      {"an edited trusted comment", signer.sign(kPackage, edited), kPackage, "trusted comment"},
      {"the legacy form", signer.sign(kPackage, legacy), kPackage, "pre-hashed"},
      {"not base64", "%%%", kPackage, "not base64"},
      {"three lines", base64_encode("untrusted comment: x\nAAAA\ntrusted comment: y\n"), kPackage,
       "not a minisign signature"},
  };
  for (const auto& c : cases) {
    std::string signature = c.signature;
    if (signature.empty()) {
      // A stranger's signature relabelled with our key id.
      auto stranger_key = minisign_key_parse(stranger.public_key_setting());
      ASSERT_TRUE(stranger_key);
      std::string file = *base64_decode(stranger.sign(kPackage));
      auto second = file.find('\n') + 1;
      auto line_end = file.find('\n', second);
      std::string line = *base64_decode(file.substr(second, line_end - second));
      std::copy(key->key_id.begin(), key->key_id.end(), line.begin() + 2);
      file.replace(second, line_end - second, base64_encode(line));
      signature = base64_encode(file);
    }
    const std::string why = minisign_verify(*key, signature, c.data);
    EXPECT_NE(why.find(c.want), std::string::npos) << c.name << ": " << why;
  }
}

TEST(UpdateSignature, KeysThatAreNotAMinisignPublicKeyFileAreRefused) {
  test::MinisignSigner signer;
  const std::string file = signer.public_file();
  const std::string key_line = file.substr(file.find('\n') + 1, 56);
  for (const std::string& bad :
       {std::string(), std::string("not base64!"), key_line /* the bare key line */,
        base64_encode(key_line), base64_encode("untrusted comment: x\n" + base64_encode("Ed"))}) {
    EXPECT_FALSE(minisign_key_parse(bad).has_value()) << bad;
  }
  // The setting is 152 characters, as a minisign public-key file in base64 is.
  EXPECT_EQ(signer.public_key_setting().size(), 152u);
}

// The real tool makes the key pair and signs; the program's check must accept the result,
// hand back its trusted comment, and refuse it for other bytes.
TEST(UpdateSignature, SignaturesOfTheMinisignToolVerify) {
  test::TempDir dir;
  test::MinisignTool tool(dir.path());
  const std::string signature = tool.sign(kPackage, "tallymere 1.0.38");
  auto key = minisign_key_parse(tool.public_key_setting());
  ASSERT_TRUE(key.has_value());
  std::string comment;
  EXPECT_EQ(minisign_verify(*key, signature, kPackage, &comment), "");
  EXPECT_EQ(comment, "tallymere 1.0.38");
  EXPECT_NE(minisign_verify(*key, signature, kPackage + "x"), "");
}

}  // namespace
}  // namespace tally
