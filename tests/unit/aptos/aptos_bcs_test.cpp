// Every byte the Aptos sender signs or posts, against what @aptos-labs/ts-sdk
// builds for the same values (tests/peers/aptos_fixture.mjs writes the fixture).
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "codec/hex.h"
#include "crypto/ed25519.h"
#include "senders/aptos/aptos_address.h"
#include "senders/aptos/aptos_transaction.h"

namespace velkor {
namespace {

nlohmann::json fixture() {
  std::ifstream in(std::string(VELKOR_TEST_FIXTURES_DIR) + "/aptos_bcs.json");
  return nlohmann::json::parse(in);
}

std::uint64_t u64(const nlohmann::json& v) { return std::stoull(v.get<std::string>()); }

AptosAddress address(const std::string& text) {
  auto a = parseAptosAddress(text);
  EXPECT_TRUE(a.has_value()) << text;
  return a.value_or(AptosAddress{});
}

TEST(AptosBcs, TransactionsMatchTheSdk) {
  const auto cases = fixture()["transactions"];
  ASSERT_EQ(cases.size(), 3u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Ed25519Seed seed;
    const Bytes seedBytes = hexDecode(c["seed"].get<std::string>()).value();
    std::copy(seedBytes.begin(), seedBytes.end(), seed.begin());
    const Ed25519PublicKey pub = ed25519PublicFromSeed(seed);

    std::vector<AptosAddress> recipients;
    for (const auto& r : c["recipients"]) recipients.push_back(address(r.get<std::string>()));
    const AptosRawTransaction txn{address(c["sender"].get<std::string>()),
                                  u64(c["sequenceNumber"]),
                                  batchTransferPayload(recipients, u64(c["amount"])),
                                  u64(c["maxGasAmount"]),
                                  u64(c["gasUnitPrice"]),
                                  u64(c["expiration"]),
                                  c["chainId"].get<std::uint8_t>()};

    EXPECT_EQ(hexEncode(encodeRawTransaction(txn)), c["rawTransaction"].get<std::string>());
    const Bytes message = aptosSigningMessage(txn);
    EXPECT_EQ(hexEncode(message), c["signingMessage"].get<std::string>());
    const Bytes signedTxn = encodeSignedTransaction(txn, pub, ed25519Sign(seed, message));
    EXPECT_EQ(hexEncode(signedTxn), c["signedTransaction"].get<std::string>());
    EXPECT_EQ(hexEncode(encodeSignedTransaction(txn, pub, Ed25519Signature{})), c["simulationTransaction"].get<std::string>());
    EXPECT_EQ(aptosTransactionHash(signedTxn), c["hash"].get<std::string>());
  }
}

TEST(AptosBcs, BalanceViewRequestMatchesTheSdk) {
  for (const auto& v : fixture()["views"]) {
    EXPECT_EQ(hexEncode(balanceViewRequest(address(v["owner"].get<std::string>()))), v["body"].get<std::string>()) << v["owner"];
  }
}

TEST(AptosBcs, AptosCoinTypeTagIsTheFrameworkStruct) {
  EXPECT_EQ(hexEncode(aptosCoinTypeTag()),
            "07" + std::string(62, '0') + "01" + "0a" + hexEncode(Bytes{'a', 'p', 't', 'o', 's', '_', 'c', 'o', 'i', 'n'}) +
                "09" + hexEncode(Bytes{'A', 'p', 't', 'o', 's', 'C', 'o', 'i', 'n'}) + "00");
}

}  // namespace
}  // namespace velkor
