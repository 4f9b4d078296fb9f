// Batch runs and preflights through the real EVM sender against anvil.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/sender_factory.h"
#include "integration/batch/anvil_node.h"
#include "integration/batch/batch_run.h"
#include "send/send_errors.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using testing::devAddress;
using testing::devKey;
using testing::ether;
using testing::evmRecipients;
using testing::oneAddressPerLine;
using testing::TempFile;

// One anvil node serves every test in the suite. It is made before the first test and deleted
// after the last. Each test uses the dev key or a key of its own ('5', '6', '7') so that balances
// and nonces stay apart.
class EvmBatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { anvil = new testing::AnvilNode(); }
  static void TearDownTestSuite() { delete anvil; }

  // Static wrappers over the shared node, so test bodies need not go through the pointer.
  static nlohmann::json call(const std::string& method, const nlohmann::json& params) { return anvil->call(method, params); }
  static void waitMined(const std::string& from) { anvil->waitMined(from); }
  static BigInt balanceOf(const std::string& address) { return anvil->balanceOf(address); }
  static void setBalance(const std::string& address, const BigInt& wei) { anvil->setBalance(address, wei); }

  // A request as the panel makes it, with the key and endpoint padded as typed.
  static BatchSendRequest request(const std::string& key, const std::string& file, const std::string& amount) {
    BatchSendRequest req;
    req.Chain = ChainEVM;
    // The spaces and tab around the endpoint and key make every test here also go through trimming
    // of what was typed.
    req.RPCURL = " " + anvil->url() + " ";
    req.PrivateKey = "\t" + key + " ";
    req.AddressFile = file;
    req.Amount = amount;
    return req;
  }

  // Owned by the suite hooks and null outside the suite's lifetime.
  static inline testing::AnvilNode* anvil = nullptr;
};

TEST_F(EvmBatch, TwoHundredFiftyAddressesArePaidOnceEach) {
  const auto to = evmRecipients(1, 250);
  TempFile file(oneAddressPerLine(to));
  // The nonce is read before the run so that the difference afterwards counts the transactions the
  // run sent.
  const BigInt nonceBefore(call("eth_getTransactionCount", {devAddress, "latest"}).get<std::string>());

  const auto run = testing::runBatch(request(devKey, file.path(), "0.001"));
  testing::expectCompleted(run, "EVM", 250);
  waitMined(devAddress);
  // With 100 per batch, 250 addresses split into batches of 100, 100 and 50. Each batch logs a
  // start line and a done line, so 3 × 2 = 6.
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 "), 6);  // start and done of three batches
  // lines[0] is the run's start line and lines[1] the first batch's start, so lines[2] is the
  // first transfer. It is cut at the full-width colon because the text after it holds the
  // transaction id.
  EXPECT_EQ(run.lines[2].substr(0, run.lines[2].find("：")), "[1/250] 成功 " + to[0]);

  // ether / 1000 is 0.001 ether in wei. Every recipient holding exactly that shows none was paid
  // twice or skipped.
  for (const auto& address : to) EXPECT_EQ(balanceOf(address), ether / 1000) << address;
  const BigInt nonceAfter(call("eth_getTransactionCount", {devAddress, "latest"}).get<std::string>());
  EXPECT_EQ(nonceAfter - nonceBefore, 250);
}

TEST_F(EvmBatch, AnUnderfundedSenderStopsAtTheFirstRefusedTransfer) {
  const std::string key = "0x" + std::string(64, '5');
  // With an empty address file, the sender is built only to learn the address the key controls.
  auto probe = CreateTransferSender(request(key, "", "1"));
  ASSERT_TRUE(probe.has_value()) << probe.error().message();
  // The cast throws std::bad_cast if the created sender is not a PreflightChecker.
  const std::string from = dynamic_cast<PreflightChecker&>(**probe).SenderAddress();
  // Four transfers of one ether and their fees, not a fifth.
  setBalance(from, ether * 4 + ether / 2);

  const auto to = evmRecipients(2, 10);
  TempFile file(oneAddressPerLine(to));
  // Each transfer mined before the next is sent, as on a chain whose node
  // counts what it has already accepted.
  const auto run = testing::runBatch(request(key, file.path(), "1"), [&](const std::string&) { waitMined(from); });

  // A refusal for lack of funds is fatal, so the run returns an error rather than counting one
  // failure and going on.
  ASSERT_FALSE(run.result.has_value());
  EXPECT_TRUE(isFatalSendError(run.result.error()));
  EXPECT_EQ(run.result.error().message(), "EVM 余额不足，无法继续发送");
  ASSERT_GE(run.lines.size(), 2u);
  // The fifth transfer is the first that 4.5 ether cannot cover once four ethers and their fees
  // are spent. Its failure is second to last because the stop summary follows it.
  EXPECT_EQ(run.lines[run.lines.size() - 2], "[5/10] 失败 " + to[4] + "：EVM 余额不足，无法继续发送");
  EXPECT_EQ(run.lines.back(), "检测到致命错误，已停止后续发送。成功 4，失败 1");
  // The single batch 1-10 never logs its done line, because the fatal error stops it partway.
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 1-10 完成"), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(balanceOf(to[i]), i < 4 ? ether : BigInt(0)) << i;
}

TEST_F(EvmBatch, PreflightShowsTheCostAndBlocksOneWeiShort) {
  const std::string key = "0x" + std::string(64, '6');
  auto probe = CreateTransferSender(request(key, "", "1"));
  ASSERT_TRUE(probe.has_value()) << probe.error().message();
  const std::string from = dynamic_cast<PreflightChecker&>(**probe).SenderAddress();
  setBalance(from, ether * 3);

  // 251 lines, 250 distinct addresses: the count is of distinct ones.
  auto to = evmRecipients(3, 250);
  // Repeating the first address gives 251 lines with 250 distinct ones. The expected count of 250
  // shows that a repeat is counted once.
  to.push_back(to.front());
  TempFile file(oneAddressPerLine(to));
  // 0.002 × 250 = 0.5 ether, which is the transfer total expected below.
  const auto req = request(key, file.path(), "0.002");

  auto text = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  testing::expectPreflightText(text->text, {.label = "EVM",
                                       .count = 250,
                                       .address = from,
                                       .balance = ether * 3,
                                       .transfer = ether / 2,
                                       .decimals = 18,
                                       .endpoint = testing::nodeOf(anvil->url()) + "，链 ID：31337"});
  // The callback ignores the request because an EVM balance lives on the account alone. It is
  // called with one wei below the required figure, then with exactly that figure.
  testing::expectBlockedOneUnitShort(
      req, [&](const BigInt& wei, BatchSendRequest&) { setBalance(from, wei); }, 18);
  // Nothing was sent.
  EXPECT_EQ(call("eth_getTransactionCount", {from, "latest"}), "0x0");
}

// The recipient file as an editor with a typist saved it: a UTF-8 byte-order
// mark first, CRLF line ends, and one checksummed address with a letter's
// case flipped (…cdEF… where the checksum says …cdeF…).
TEST_F(EvmBatch, AByteOrderMarkCostsNothingAndAFlippedLetterCaseFailsAlone) {
  const std::string key = "0x" + std::string(64, '7');
  auto probe = CreateTransferSender(request(key, "", "1"));
  ASSERT_TRUE(probe.has_value()) << probe.error().message();
  const std::string from = dynamic_cast<PreflightChecker&>(**probe).SenderAddress();
  setBalance(from, ether);

  const std::vector<std::string> typed = {"0xaBcDEf0000000000000000000000000000000E01",
                                          "0xABcdEF0000000000000000000000000000000e02",
                                          "0xAbcDeF0000000000000000000000000000000E03"};
  // The all-lowercase form of typed[1], whose balance is later checked to be zero.
  const std::string flippedOwner = "0xabcdef0000000000000000000000000000000e02";
  // The expected count of 3 shows that the byte-order mark and the CRLF endings add no recipient
  // and spoil none.
  TempFile file("\xEF\xBB\xBF" + typed[0] + "\r\n" + typed[1] + "\r\n" + typed[2] + "\r\n");
  const auto req = request(key, file.path(), "0.01");

  // The preflight names the refused address and prices the two others.
  auto text = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  const auto preflight = testing::splitLines(text->text);
  ASSERT_GE(preflight.size(), 6u);
  EXPECT_EQ(preflight[0], "发送前预检：链=EVM，地址数=3");
  // The recipient-check line takes index 2 and pushes the later lines down by one, so the total
  // sits at index 5.
  EXPECT_EQ(preflight[2], "接收地址检查：1 个地址格式无效，发送时计为失败：" + typed[1]);
  // Only the two valid recipients are priced: 2 × 0.01 = 0.02.
  EXPECT_EQ(preflight[5], "本次转账总额: 0.02");
  EXPECT_EQ(preflight.back(), "余额充足: 是");

  const auto run = testing::runBatch(req, [&](const std::string&) { waitMined(from); });
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  // Seven lines: the run's start, the batch start, three results, the batch's done line and the
  // completion line.
  ASSERT_EQ(run.lines.size(), 7u);
  EXPECT_TRUE(run.lines[2].starts_with("[1/3] 成功 " + typed[0] + "：0x")) << run.lines[2];
  // The invalid address fails on its own line, and the run goes on, unlike the fatal balance
  // error.
  EXPECT_EQ(run.lines[3], "[2/3] 失败 " + typed[1] + "：EVM 接收地址校验和错误（EIP-55）");
  EXPECT_TRUE(run.lines[4].starts_with("[3/3] 成功 " + typed[2] + "：0x")) << run.lines[4];
  EXPECT_EQ(run.lines.back(), "发送完成：成功 2，失败 1");

  EXPECT_EQ(balanceOf(typed[0]), ether / 100);
  EXPECT_EQ(balanceOf(flippedOwner), 0);
  EXPECT_EQ(balanceOf(typed[2]), ether / 100);
  // Two nonces used: the refused address never produced a transaction.
  EXPECT_EQ(call("eth_getTransactionCount", {from, "latest"}), "0x2");
}

}  // namespace
}  // namespace velkor
