// Known-answer tests of the primitives every key and address form rests on.
#include <gtest/gtest.h>

#include <string_view>

#include "codec/hex.h"
#include "crypto/ed25519.h"
#include "crypto/hash.h"
#include "crypto/random.h"
#include "crypto/secp256k1.h"

namespace velkor {
namespace {

ByteView text(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

template <std::size_t N>
std::array<std::uint8_t, N> arr(std::string_view hex) {
  auto b = *hexDecode(hex);
  std::array<std::uint8_t, N> a{};
  std::copy(b.begin(), b.end(), a.begin());
  return a;
}

TEST(Hashes, KnownAnswers) {
  // Ethereum's Keccak-256 differs from FIPS SHA3-256 on the same input.
  EXPECT_EQ(hexEncode(keccak256(text(""))), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(hexEncode(sha3_256(text(""))), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  EXPECT_EQ(hexEncode(sha3_256(text("abc"))), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
  EXPECT_EQ(hexEncode(blake2b_256(text("abc"))), "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

TEST(Ed25519, Rfc8032TestVector1) {
  const auto seed = arr<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const auto pub = ed25519PublicFromSeed(seed);
  EXPECT_EQ(hexEncode(pub), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const auto sig = ed25519Sign(seed, {});
  EXPECT_EQ(hexEncode(sig),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
            "d25bf5f0595bbe24655141438e7a100b");
  EXPECT_TRUE(ed25519Verify(pub, {}, sig));
  auto bad = sig;
  bad[0] ^= 1;
  EXPECT_FALSE(ed25519Verify(pub, {}, bad));
}

TEST(Secp256k1, PublicKeyOfOneIsTheGenerator) {
  Secp256k1PrivateKey one{};
  one[31] = 1;
  auto pub = secp256k1PublicKey(one);
  ASSERT_TRUE(pub);
  EXPECT_EQ(hexEncode(*pub),
            "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
            "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
}

TEST(Secp256k1, ScalarRange) {
  Secp256k1PrivateKey zero{};
  EXPECT_FALSE(secp256k1ValidScalar(zero));
  EXPECT_FALSE(secp256k1PublicKey(zero));
  auto n = arr<32>("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  EXPECT_FALSE(secp256k1ValidScalar(n));
  n[31] -= 1;  // n - 1
  EXPECT_TRUE(secp256k1ValidScalar(n));
}

TEST(Secp256k1, SignaturesAreLowS) {
  const auto key = arr<32>("4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");
  const auto halfOrder = arr<32>("7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0");
  for (int i = 0; i < 32; ++i) {
    std::array<std::uint8_t, 32> hash = keccak256(text(std::string(1, static_cast<char>(i))));
    auto sig = secp256k1SignRecoverable(key, hash);
    ASSERT_TRUE(sig);
    EXPECT_LE(sig->s, halfOrder);
    EXPECT_TRUE(sig->recoveryId == 0 || sig->recoveryId == 1);
  }
}

TEST(Random, FillsAndDiffers) {
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(randomBytes(a));
  ASSERT_TRUE(randomBytes(b));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace velkor
