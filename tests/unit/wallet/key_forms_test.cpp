#include <gtest/gtest.h>

#include <algorithm>

#include "codec/base58.h"
#include "codec/hex.h"
#include "crypto/ed25519.h"
#include "wallet/key_forms.h"
#include "wallet_vectors.h"

namespace velkor {
namespace {

using testing::walletVectors;

template <std::size_t N>
std::array<std::uint8_t, N> fromHex(const std::string& h) {
  auto bytes = hexDecode(h);
  EXPECT_TRUE(bytes && bytes->size() == N) << "bad fixture";
  std::array<std::uint8_t, N> out{};
  if (bytes) std::copy_n(bytes->begin(), std::min(N, bytes->size()), out.begin());
  return out;
}

TEST(KeyForms, EvmMatchesEthersIncludingLeadingZeroKeys) {
  int leadingZero = 0;
  for (const auto& v : walletVectors()["evm"]) {
    const std::string keyHex = v["key"];
    const auto key = fromHex<32>(keyHex);
    leadingZero += key[0] == 0;
    auto address = evmAddressFromPrivateKey(key);
    ASSERT_TRUE(address) << keyHex;
    EXPECT_EQ(*address, v["address"].get<std::string>()) << keyHex;
    std::string upper = keyHex;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(evmPrivateKeyText(key), upper);  // 64 digits, leading zeros kept
  }
  EXPECT_GE(leadingZero, 3);
}

TEST(KeyForms, EvmChecksumAllLowerDigitsAndAllLetters) {
  // Twenty zero bytes have no letters to capitalise; 0xff..ff has only letters.
  EXPECT_EQ(evmChecksumAddress(EvmAddressBytes{}), "0x0000000000000000000000000000000000000000");
  EvmAddressBytes ff;
  ff.fill(0xff);
  const std::string s = evmChecksumAddress(ff);
  ASSERT_EQ(s.size(), 42u);
  EXPECT_NE(s.substr(2), std::string(40, 'f'));
  EXPECT_NE(s.substr(2), std::string(40, 'F'));
}

TEST(KeyForms, EvmRefusesOutOfRangeScalar) {
  EXPECT_FALSE(evmAddressFromPrivateKey(Secp256k1PrivateKey{}));
}

TEST(KeyForms, SolMatchesWeb3) {
  for (const auto& v : walletVectors()["sol"]) {
    const auto seed = fromHex<32>(v["seed"]);
    const auto pub = ed25519PublicFromSeed(seed);
    Bytes full(seed.begin(), seed.end());
    full.insert(full.end(), pub.begin(), pub.end());
    EXPECT_EQ(base58Encode(full), v["privateKey"].get<std::string>());
    EXPECT_EQ(base58Encode(pub), v["address"].get<std::string>());
  }
}

TEST(KeyForms, SuiMatchesMystenSdk) {
  for (const auto& v : walletVectors()["sui"]) {
    const std::string seedHex = v["seed"];
    const auto seed = fromHex<32>(seedHex);
    EXPECT_EQ(suiAddressFromSeed(seed), v["address"].get<std::string>());
    EXPECT_EQ(suiAddressFromEd25519(ed25519PublicFromSeed(seed)), v["address"].get<std::string>());
    EXPECT_EQ(suiPrivateKeyFromSeed(seed), "0x" + seedHex);
  }
}

TEST(KeyForms, AptosMatchesAptosSdk) {
  for (const auto& v : walletVectors()["aptos"]) {
    const auto seed = fromHex<32>(v["seed"]);
    EXPECT_EQ(aptosPrivateKeyFromSeed(seed), v["privateKey"].get<std::string>());
    EXPECT_EQ(aptosAddressFromSeed(seed), v["address"].get<std::string>());
    EXPECT_EQ(aptosAddressFromEd25519(ed25519PublicFromSeed(seed)), v["address"].get<std::string>());
  }
}

TEST(KeyForms, SuiAndAptosAddressesOfOneKeyDiffer) {
  const auto& sui = walletVectors()["sui"];
  const auto& aptos = walletVectors()["aptos"];
  ASSERT_EQ(sui.size(), aptos.size());
  for (std::size_t i = 0; i < sui.size(); ++i) {
    ASSERT_EQ(sui[i]["seed"], aptos[i]["seed"]);
    EXPECT_NE(sui[i]["address"], aptos[i]["address"]);
    EXPECT_EQ(sui[i]["address"].get<std::string>().size(), 66u);
  }
}

}  // namespace
}  // namespace velkor
