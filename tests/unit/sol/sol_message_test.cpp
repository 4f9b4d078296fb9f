// Message and transaction bytes against those @solana/web3.js builds and signs
// (tests/peers/sol_fixture.mjs wrote tests/fixtures/sol_transfer.json).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "codec/base58.h"
#include "codec/hex.h"
#include "senders/sol/sol_message.h"
#include "senders/sol/sol_transaction.h"

namespace velkor {
namespace {

template <class Array>
Array fromBase58(const std::string& text) {
  auto bytes = base58Decode(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  Array out{};
  if (bytes && bytes->size() == out.size()) std::ranges::copy(*bytes, out.begin());
  return out;
}

Ed25519Seed seedFromHex(const std::string& hex) {
  Ed25519Seed seed{};
  auto bytes = hexDecode(hex);
  EXPECT_TRUE(bytes && bytes->size() == 32);
  if (bytes) std::ranges::copy(*bytes, seed.begin());
  return seed;
}

nlohmann::json loadFixture() {
  std::ifstream in(std::string(VELKOR_TEST_FIXTURES_DIR) + "/sol_transfer.json");
  return nlohmann::json::parse(in);
}

TEST(SolMessage, TransfersMatchWeb3JsBytesAndSignatures) {
  const auto cases = loadFixture();
  ASSERT_GE(cases.size(), 5u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto from = fromBase58<SolPubkey>(c["from"]);
    const auto to = fromBase58<SolPubkey>(c["to"]);
    const auto hash = fromBase58<SolHash>(c["blockhash"]);
    const auto seed = seedFromHex(c["seed"]);
    const std::uint64_t lamports = std::stoull(c["lamports"].get<std::string>());

    auto message = compileLegacyMessage(from, solTransferInstruction(from, to, lamports), hash);
    ASSERT_TRUE(message.has_value()) << message.error().message();
    EXPECT_EQ(message->accountKeys.front(), from);  // the fee payer comes first
    EXPECT_EQ(hexEncode(message->serialize()), c["message"].get<std::string>());

    auto tx = signLegacyTransaction(*message, [&](const SolPubkey& k) { return k == from ? &seed : nullptr; });
    ASSERT_TRUE(tx.has_value()) << tx.error().message();
    ASSERT_EQ(tx->signatures.size(), 1u);
    EXPECT_EQ(base58Encode(tx->signatures[0]), c["signature"].get<std::string>());
    EXPECT_EQ(hexEncode(tx->serialize()), c["transaction"].get<std::string>());
  }
}

TEST(SolMessage, SigningFailsWithoutTheFeePayersKey) {
  const SolPubkey payer{1}, to{2};
  auto message = compileLegacyMessage(payer, solTransferInstruction(payer, to, 1), SolHash{3});
  ASSERT_TRUE(message.has_value());
  auto tx = signLegacyTransaction(*message, [](const SolPubkey&) { return nullptr; });
  ASSERT_FALSE(tx.has_value());
  EXPECT_EQ(tx.error().message(), "no key for signer " + base58Encode(payer));
}

TEST(SolMessage, GroupsKeysBySignerAndWritableRoles) {
  // A payer that is not in the instruction, a read-only signer, a read-only
  // account listed before a writable one: the message orders writable
  // signers, read-only signers, writable non-signers, read-only non-signers.
  const SolPubkey payer{9}, roSigner{1}, roAccount{2}, rwAccount{3}, program{4};
  const SolInstruction ix{program, {{roAccount, false, false}, {roSigner, true, false}, {rwAccount, false, true}}, {7}};
  auto message = compileLegacyMessage(payer, ix, SolHash{});
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->accountKeys, (std::vector<SolPubkey>{payer, roSigner, rwAccount, roAccount, program}));
  EXPECT_EQ(message->numRequiredSignatures, 2);
  EXPECT_EQ(message->numReadonlySignedAccounts, 1);
  EXPECT_EQ(message->numReadonlyUnsignedAccounts, 2);
  EXPECT_EQ(message->instruction.programIdIndex, 4);
  EXPECT_EQ(message->instruction.accountIndexes, (Bytes{3, 1, 2}));
}

TEST(SolMessage, RefusesWhatTheWireFormCannotHold) {
  const SolPubkey payer{1};
  SolInstruction longData{SolPubkey{2}, {}, Bytes(0x10000)};
  auto tooLong = compileLegacyMessage(payer, longData, SolHash{});
  ASSERT_FALSE(tooLong.has_value());
  EXPECT_EQ(tooLong.error().message(), "instruction data too long: 65536 bytes");

  SolInstruction manyKeys{SolPubkey{2}, {}, {}};
  for (int i = 0; i < 300; ++i) {
    SolPubkey k{};
    k[0] = static_cast<std::uint8_t>(i);
    k[1] = static_cast<std::uint8_t>(i >> 8);
    k[2] = 0xee;
    manyKeys.accounts.push_back({k, false, true});
  }
  auto tooMany = compileLegacyMessage(payer, manyKeys, SolHash{});
  ASSERT_FALSE(tooMany.has_value());
  EXPECT_EQ(tooMany.error().message(), "too many account keys: 302");
}

}  // namespace
}  // namespace velkor
