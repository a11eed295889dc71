#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/openssl/crypto.h"

namespace tw::crypto {
namespace {

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string Hex(const std::optional<Sha256Digest>& digest) { return digest ? ToHex(*digest) : "(failed)"; }

TEST(Sha256, KnownVectorsWholeAndInPieces) {
  EXPECT_EQ(Hex(Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(Sha256Of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string expected = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
  EXPECT_EQ(Hex(Sha256Of(two_blocks)), expected);

  // Fed in uneven pieces, as a download delivers them, and then reused.
  Sha256 hasher;
  for (size_t at = 0, piece = 1; at < two_blocks.size(); at += piece, piece += 3)
    hasher.Update(std::string_view(two_blocks).substr(at, piece));
  EXPECT_EQ(Hex(hasher.Finish()), expected);
  hasher.Update(std::string_view("abc"));
  EXPECT_EQ(Hex(hasher.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  Sha256 moved = std::move(hasher);
  moved.Update(std::string_view(""));
  EXPECT_EQ(Hex(moved.Finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, HexDigestsParseInEitherCaseAndNothingElse) {
  const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(ParseSha256Hex(lower));
  EXPECT_EQ(ParseSha256Hex(upper), ParseSha256Hex(lower));
  EXPECT_EQ(ToHex(*ParseSha256Hex(upper)), lower);
  EXPECT_FALSE(ParseSha256Hex(lower.substr(1)));
  EXPECT_FALSE(ParseSha256Hex(lower + "0"));
  EXPECT_FALSE(ParseSha256Hex(" " + lower.substr(1)));
  EXPECT_FALSE(ParseSha256Hex("g" + lower.substr(1)));
  EXPECT_FALSE(ParseSha256Hex(""));
}

TEST(Base64, RoundTripsTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const auto& [plain, encoded] : vectors) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64Encode(bytes), encoded);
    const auto decoded = Base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytes) << encoded;
  }
}

TEST(Base64, RefusesEverythingButCanonicalText) {
  for (std::string_view bad : {"Zg=", "Zg", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm9v ", "Zm=v", "Z===", "====",
                               "Zm9v====", "Zm9vYg=A", "Zm9v\r\nYmFy", "Zm9-", "Zm9_"}) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  }
  EXPECT_FALSE(Base64Decode(std::string_view("Zm9v\0\0\0\0", 8)));
}

// RFC 8032, section 7.1, tests 1 and 2.
struct Rfc8032Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};
constexpr Rfc8032Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
};

TEST(Ed25519, SignsAndVerifiesTheRfcVectors) {
  for (const auto& vector : kVectors) {
    const auto key = Ed25519PrivateKey::FromSeed(FromHex(vector.seed));
    ASSERT_TRUE(key);
    EXPECT_EQ(ToHex(key->PublicKey()), vector.public_key);
    const auto message_bytes = FromHex(vector.message);
    const std::string message(message_bytes.begin(), message_bytes.end());
    const auto signature = key->Sign(message);
    ASSERT_TRUE(signature);
    EXPECT_EQ(ToHex(*signature), vector.signature);
    EXPECT_TRUE(Ed25519Verify(key->PublicKey(), message, *signature));
  }
}

TEST(Ed25519, RefusesAnyChangeOfMessageSignatureOrKey) {
  const auto key = Ed25519PrivateKey::FromSeed(FromHex(kVectors[0].seed));
  const auto other = Ed25519PrivateKey::FromSeed(FromHex(kVectors[1].seed));
  ASSERT_TRUE(key && other);
  const std::string message = "[Release]\r\nVersion=1.0.0.0\r\n";
  const auto signature = key->Sign(message);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(Ed25519Verify(key->PublicKey(), message, *signature));
  EXPECT_FALSE(Ed25519Verify(other->PublicKey(), message, *signature));
  EXPECT_FALSE(Ed25519Verify(key->PublicKey(), message + " ", *signature));
  EXPECT_FALSE(Ed25519Verify(key->PublicKey(), message.substr(1), *signature));
  for (size_t byte : {0u, 31u, 32u, 63u}) {
    Ed25519Signature flipped = *signature;
    flipped[byte] ^= 0x01;
    EXPECT_FALSE(Ed25519Verify(key->PublicKey(), message, flipped)) << byte;
  }
  EXPECT_FALSE(Ed25519Verify(Ed25519PublicKey{}, message, *signature));
  EXPECT_FALSE(Ed25519PrivateKey::FromSeed(FromHex("0011")));
}

TEST(Ed25519, GeneratedKeysDifferAndSurviveTheirPemForm) {
  const auto a = Ed25519PrivateKey::Generate();
  const auto b = Ed25519PrivateKey::Generate();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->PublicKey(), b->PublicKey());
  const std::string pem = a->ToPem();
  EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  const auto back = Ed25519PrivateKey::FromPem(pem);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->PublicKey(), a->PublicKey());
  const auto signature = back->Sign("x");
  ASSERT_TRUE(signature);
  EXPECT_TRUE(Ed25519Verify(a->PublicKey(), "x", *signature));

  EXPECT_FALSE(Ed25519PrivateKey::FromPem(""));
  EXPECT_FALSE(Ed25519PrivateKey::FromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
  // A P-256 key (a throw-away one) in a valid PEM is no Ed25519 key.
  const std::string ec_pem =
      "-----BEGIN PRIVATE KEY-----\n"
      "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghM3M/WyGWiGS8qUm\n"
      "ZTrblg3pKSsjCKHC6HRRn8JfRnKhRANCAAQyvzAK1NS1hUIN6B2S5HWNvxkmNNB8\n"
      "mpDBpe0vVl8SH4LJmzmkNTmaINvINux6wTETAyW0oMMaRhiLFW9VXQy+\n"
      "-----END PRIVATE KEY-----\n";
  EXPECT_FALSE(Ed25519PrivateKey::FromPem(ec_pem));
}

}  // namespace
}  // namespace tw::crypto
