// A recipient file as a user's editor saved it, through the real Sui and
// Aptos senders and their peers: a byte-order mark first, and an address
// with one digit lost in copying. The mark costs nothing; the short address
// fails alone and nothing is paid to the address it would pad into.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch/sender_factory.h"
#include "integration/aptos/aptos_peer_client.h"
#include "integration/batch/batch_run.h"
#include "integration/sui/sui_peer.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::TempFile;

// Three full addresses of `digit`s, the middle one written a digit short.
struct TypedFile {
  std::vector<std::string> full;  // as they should have been written
  std::string shortForm;          // the middle one, its last digit lost
  std::string paddedForm;         // the address a zero-padding reader would pay
  std::string text;               // the file: BOM, CRLF line ends

  explicit TypedFile(char digit) {
    for (char last : {'1', '2', '3'}) full.push_back("0x" + std::string(63, digit) + last);
    shortForm = full[1].substr(0, 65);
    paddedForm = "0x0" + shortForm.substr(2);
    text = "\xEF\xBB\xBF" + full[0] + "\r\n" + shortForm + "\r\n" + full[2] + "\r\n";
  }
};

constexpr const char* tooShort = "接收地址格式错误: address too short (63 of 64 hex digits)";

TEST(RecipientFile, SuiPaysTheFullAddressesAndRefusesTheShortOneAlone) {
  auto& peer = testing::SuiPeer::shared();
  constexpr std::uint64_t amount = 1'000'000;  // 0.001 SUI
  peer.control({{"op", "reset"}, {"gasPrice", 1000}, {"expect", {{"amount", std::to_string(amount)}}}});
  const TypedFile typed('c');
  TempFile file(typed.text);
  BatchSendRequest req;
  req.Chain = ChainSui;
  req.RPCURL = peer.url();
  req.PrivateKey = "0x" + std::string(64, '6');
  req.AddressFile = file.path();
  req.Amount = "0.001";
  req.SuiObjectID = "0x1";
  auto probe = CreateTransferSender(req);
  ASSERT_TRUE(probe.has_value()) << probe.error().message();
  req.SuiObjectID = peer.mint(dynamic_cast<PreflightChecker&>(**probe).SenderAddress(), 1'000'000'000);

  const auto run = testing::runBatch(req);
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  // One transaction pays the batch's full addresses; the short one fails before it.
  ASSERT_EQ(run.lines.size(), 7u);
  EXPECT_EQ(run.lines[2], "[2/3] 失败 " + typed.shortForm + "：SUI " + tooShort);
  EXPECT_EQ(run.lines[3], "批次 1-3 提交中");
  EXPECT_TRUE(run.lines[4].starts_with("批次 1-3 链上确认成功：")) << run.lines[4];
  EXPECT_EQ(run.lines.back(), "发送完成：成功 2，失败 1");

  const json state = peer.state();
  EXPECT_EQ(state["transactions"].size(), 1u);
  EXPECT_EQ(state["balances"][typed.full[0]], std::to_string(amount));
  EXPECT_EQ(state["balances"][typed.full[2]], std::to_string(amount));
  EXPECT_FALSE(state["balances"].contains(typed.paddedForm));
  EXPECT_FALSE(state["balances"].contains(typed.full[1]));
  EXPECT_EQ(state["violations"], json::array());
}

class RecipientFileAptos : public testing::AptosPeerTest {};

// On Aptos the three share one transaction: the short address is left out of
// it with its own failure line, instead of sinking the other two.
TEST_F(RecipientFileAptos, AptosLeavesTheShortOneOutOfItsBatch) {
  peer.fund(senderAddress(), "100000000");
  const TypedFile typed('d');
  TempFile file(typed.text);
  BatchSendRequest req;
  req.Chain = ChainAptos;
  req.RPCURL = peer.baseUrl();
  req.PrivateKey = testing::senderKey;
  req.AddressFile = file.path();
  req.Amount = "0.001";

  auto text = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  const auto preflight = testing::splitLines(text->text);
  ASSERT_GE(preflight.size(), 6u);
  EXPECT_EQ(preflight[2], "接收地址检查：1 个地址格式无效，发送时计为失败：" + typed.shortForm);
  EXPECT_EQ(preflight[5], "本次转账总额: 0.002");
  EXPECT_EQ(peer.state()["committed"].size(), 0u);

  const auto run = testing::runBatch(req);
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  ASSERT_EQ(run.lines.size(), 7u);
  EXPECT_EQ(run.lines[1], "批次 1-3 开始");
  EXPECT_EQ(run.lines[2], "[2/3] 失败 " + typed.shortForm + "：APTOS " + tooShort);
  EXPECT_EQ(run.lines[3], "批次 1-3 提交中");
  EXPECT_TRUE(run.lines[4].starts_with("批次 1-3 链上确认成功：0x")) << run.lines[4];
  EXPECT_EQ(run.lines.back(), "发送完成：成功 2，失败 1");

  const json state = peer.state();
  ASSERT_EQ(state["committed"].size(), 1u);
  EXPECT_EQ(state["committed"][0]["recipients"], json::array({typed.full[0], typed.full[2]}));
  EXPECT_EQ(state["balances"][typed.full[0]], "100000");
  EXPECT_EQ(state["balances"][typed.full[2]], "100000");
  EXPECT_FALSE(state["balances"].contains(typed.paddedForm));
  expectNoViolations();
}

}  // namespace
}  // namespace velkor
