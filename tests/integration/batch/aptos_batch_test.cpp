// Batch runs and preflights through the real Aptos sender, one transaction
// per hundred addresses, against the REST peer (tests/peers/aptos_peer.mjs).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "integration/aptos/aptos_peer_client.h"
#include "integration/batch/batch_run.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::longForm;
using testing::oneAddressPerLine;
using testing::TempFile;

constexpr std::uint64_t apt = 100'000'000;  // octas

class AptosBatch : public testing::AptosPeerTest {
 protected:
  BatchSendRequest request(const std::string& file, const std::string& amount) {
    BatchSendRequest req;
    req.Chain = ChainAptos;
    req.RPCURL = peer.baseUrl();
    req.PrivateKey = testing::senderKey;
    req.AddressFile = file;
    req.Amount = amount;
    return req;
  }
};

TEST_F(AptosBatch, TwoHundredFiftyAddressesArePaidOnceEachInThreeTransactions) {
  peer.fund(senderAddress(), std::to_string(100 * apt));
  const auto to = testing::recipients(250);
  TempFile file(oneAddressPerLine(to));

  const auto run = testing::runBatch(request(file.path(), "0.001"));
  testing::expectCompleted(run, "APTOS", 250);
  for (const std::string range : {"1-100", "101-200", "201-250"}) {
    SCOPED_TRACE(range);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 开始"), 1);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 提交中"), 1);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 链上确认成功：0x"), 1);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 完成"), 1);
  }
  EXPECT_EQ(run.lines.size(), 1u + 4u * 3u + 1u);

  const json state = peer.state();
  EXPECT_EQ(state["committed"].size(), 3u);
  for (const auto& address : to) EXPECT_EQ(state["balances"][longForm(address)], std::to_string(apt / 1000)) << address;
  expectNoViolations();
}

TEST_F(AptosBatch, PreflightShowsTheCostAndBlocksOneOctaShort) {
  peer.fund(senderAddress(), std::to_string(3 * apt));
  TempFile file(oneAddressPerLine(testing::recipients(250)));
  const auto req = request(file.path(), "0.002");

  auto text = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  testing::expectPreflightText(*text, {.label = "APTOS",
                                       .count = 250,
                                       .address = senderAddress(),
                                       .balance = 3 * apt,
                                       .transfer = apt / 2,
                                       .decimals = 8,
                                       .feeCaption = "预估手续费(按每批模拟 x 批次数)",
                                       .requiredCaption = "预计至少需要",
                                       .rawLine = true});
  EXPECT_TRUE(testing::splitLines(*text)[6].ends_with("批次数=3")) << *text;

  testing::expectBlockedOneUnitShort(
      req, [&](const BigInt& octas, BatchSendRequest&) { peer.fund(senderAddress(), octas.str()); }, 8, "预计至少需要");
  EXPECT_EQ(peer.state()["committed"].size(), 0u);
}

}  // namespace
}  // namespace velkor
