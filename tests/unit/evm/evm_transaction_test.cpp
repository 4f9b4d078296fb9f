#include "senders/evm/evm_transaction.h"

#include <gtest/gtest.h>

#include "codec/hex.h"

namespace velkor {
namespace {

Secp256k1PrivateKey key11() {
  Secp256k1PrivateKey k;
  k.fill(0x11);
  return k;
}

// Expected encodings and hashes made by `cast mktx --legacy` (foundry 1.7.1)
// and ethers 6.16 for the key 0x11…11.
TEST(EvmLegacyTransfer, SignedEncodingAndHashMatchFoundryAndEthers) {
  struct Case {
    std::uint64_t nonce;
    BigInt gasPrice;
    std::string to;
    BigInt value;
    BigInt chainId;
    std::string encoding;
    std::string hash;
  };
  const Case cases[] = {
      {0, BigInt(1000000000), "0x000000000000000000000000000000000000dEaD", 1000, 31337,
       "f86780843b9aca0082520894000000000000000000000000000000000000dead8203e88082f4f5a08226f9cb1d75bf2699440829b5899ab"
       "d2085dbe8f98d96cae653b1b13193c4b7a04fa7ef911305c5ae43c98b8c2487cace994db86ce16372f518c3d6302ce14d8e",
       "f8a07b48387655d533a8c23b7345d51de9fd6cf570fb6f1ae7d719ef227b823f"},
      {1, BigInt(20000000000), "0x52908400098527886E0F7030069857D2E4169EE7", BigInt(10000000000000000), 1,
       "f86b018504a817c8008252089452908400098527886e0f7030069857d2e4169ee7872386f26fc100008025a0a6992c97419366848d8ff"
       "bf4235ad7add8dfbbacee4cb1b8860715ddd7fadf0aa00bebec868c801c78bac9f73f0882d315d6928bb4e4d8d2a694122bdde7f88b91",
       "d5155ede0103a19d17b229992ab8e1eca662e2a0dae8dc8002af28fb90a668ba"},
      // value 0, v = 0 + 2 * 56 + 35 = 0x93
      {127, BigInt(1), "0xde709f2102306220921060314715629080e2fb77", 0, 56,
       "f8607f0182520894de709f2102306220921060314715629080e2fb7780808193a0c8d27cb3fa823c48fee1b566d9b3c63699fcacc6b52c0"
       "e1194e1e3515e65f1a8a006adca8fe8757c9a11f8343a6e6de77b09c286f5122dac411cf5facf9e294114",
       "9f87d67d7ba793d210607610b778bc1bb47ad111f614978552f2de75e9627c80"},
      // a nonce past 32 bits, a price and a value past 64 bits, a chain ID past 32 bits
      {4294967296, BigInt("123456789012345678901"), "0xffffffffffffffffffffffffffffffffffffffff",
       BigInt("1000000000000000000000000000000"), BigInt("1099511627776"),
       "f8808501000000008906b14e9f812f366c3582520894ffffffffffffffffffffffffffffffffffffffff8d0c9f2c9cd04674edea40000000"
       "8086020000000023a03a17c10e5a27480fa2df16675111b6f9d1bed36f4ac28466db3681134a4ac9b7a04eb8e9a3cf785663d889ec08f2"
       "3538680f60d18d5b488a3d1c5223d754cd3600",
       "18cc73bf416d6fedfa56552e700f8a546b10e12db438251def6f8dd40084323c"},
      // s has a leading zero byte, which the encoding drops (31-byte s)
      {81, BigInt(7), "0xabababababababababababababababababababab", 5, 137,
       "f860510782520894abababababababababababababababababababab0580820136a0a2be2dbc3d35a963d551678f93303be3ffffd238be4"
       "948b1ca2f9d8b36ac1c929fdfa8de1bdf93412623f64d7a464136b290aecc3415ea03495c6e92b077e917",
       "18bac09e0e1bb112174be6540db201025e42341abf2c181bcf6083668bafa0d8"},
  };
  for (const auto& c : cases) {
    auto to = parseEvmAddress(c.to);
    ASSERT_TRUE(to) << c.to;
    const EvmLegacyTransfer tx{.nonce = c.nonce, .gasPrice = c.gasPrice, .to = *to, .value = c.value};
    auto signed_ = signEvmLegacyTransfer(tx, key11(), c.chainId);
    ASSERT_TRUE(signed_) << signed_.error().message();
    EXPECT_EQ(hexEncode(signed_->encoding), c.encoding) << c.nonce;
    EXPECT_EQ(hexEncode(signed_->hash), c.hash) << c.nonce;
  }
}

TEST(EvmLegacyTransfer, RefusesAChainIdThatCannotBeSigned) {
  const EvmLegacyTransfer tx{.gasPrice = 1, .value = 1};
  for (const BigInt& id : {BigInt(0), BigInt(-1)}) {
    auto r = signEvmLegacyTransfer(tx, key11(), id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "chain ID must be positive for EIP-155 signing");
  }
}

TEST(EvmAddress, HexWithOptionalPrefixAndAnyCase) {
  const std::string digits = "52908400098527886e0f7030069857d2e4169ee7";
  const std::pair<std::string, bool> cases[] = {
      {"0x" + digits, true},
      {"0X" + digits, true},
      {digits, true},
      {"0x52908400098527886E0F7030069857D2E4169EE7", true},  // all upper case, no checksum
      {"0x52908400098527886e0f7030069857D2E4169Ee7", true},  // wrong checksum case is not checked
      {"0x" + digits.substr(1), false},                      // 39 digits
      {"0x" + digits + "0", false},                          // 41 digits
      {"0x" + digits.substr(0, 39) + "g", false},
      {"0x0x" + digits.substr(2), false},
      {" 0x" + digits, false},
      {"0x" + digits + " ", false},
      {"", false},
      {"0x", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(parseEvmAddress(text).has_value(), ok) << text;
  const auto parsed = parseEvmAddress("0X" + digits);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(hexEncode(*parsed), digits);
}

}  // namespace
}  // namespace velkor
