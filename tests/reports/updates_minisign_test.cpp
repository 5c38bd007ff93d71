// Signature checks of update packages: signatures made here with a fresh key pair, and a
// signature made by the real minisign tool.
#include "reports/updates_minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "reports/updates_signing.h"
#include "support/temp_dir.h"
#include "util/files.h"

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

// The real tool makes the key pair and signs; the program's check must accept the result and
// refuse it for other bytes.
TEST(UpdateSignature, SignaturesOfTheMinisignToolVerify) {
  ASSERT_EQ(std::system("command -v minisign >/dev/null 2>&1"), 0)
      << "minisign is not installed (scripts/setup installs it)";
  test::TempDir dir;
  const std::string pub = (dir / "key.pub").string();
  const std::string sec = (dir / "key.sec").string();
  const std::string pkg = (dir / "tallymere").string();
  ASSERT_EQ(file_write_atomic(pkg, kPackage), "");
  const std::string make = "minisign -G -W -p '" + pub + "' -s '" + sec + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string sign =
      "minisign -S -s '" + sec + "' -m '" + pkg + "' -t 'tallymere 1.0.38' >/dev/null 2>&1";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  auto pub_text = file_read(pub);
  auto sig_text = file_read(pkg + ".minisig");
  ASSERT_TRUE(pub_text && sig_text);
  auto key = minisign_key_parse(base64_encode(*pub_text));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(minisign_verify(*key, base64_encode(*sig_text), kPackage), "");
  EXPECT_NE(minisign_verify(*key, base64_encode(*sig_text), kPackage + "x"), "");
}

}  // namespace
}  // namespace tally
