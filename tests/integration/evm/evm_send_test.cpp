// The EVM pipeline step by step against a real node (anvil): what it signs,
// decoded independently, what it asks the node, and what it makes of the
// node's evidence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <thread>

#include "evm_peers.h"
#include "pipeline_steps.h"
#include "send/send_errors.h"
#include "senders/evm/evm_sender.h"
#include "senders/evm/evm_transfer.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Anvil;
using testing::anvilChainId;
using testing::decodeTransactions;
using testing::ether;
using testing::evidenceOf;
using testing::signOne;
using testing::testKeyAddress;
using testing::testKeyHex;
using testing::waitFor;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string upperDigits(const std::string& addr) {
  std::string d = addr.substr(2);
  std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return std::toupper(c); });
  return d;
}

std::unique_ptr<EVMTransferSender> newSender(const std::string& url, const std::string& key, const BigInt& amount) {
  auto s = NewEVMTransferSender(url, key, amount);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

BigInt start(ChainPipeline& p) {
  auto balance = p.Start(Context::background());
  if (!balance) throw std::runtime_error("Start: " + balance.error().message());
  return *balance;
}

// Checks every field of mined transactions as ethers reads them.
void expectTransfers(const std::vector<std::string>& hashes, const std::vector<std::string>& recipients,
                     std::uint64_t firstNonce, const BigInt& value, const std::string& fromKeyAddress) {
  Anvil& node = Anvil::shared();
  std::vector<std::string> raw;
  for (const auto& h : hashes) raw.push_back(node.minedRawTransaction(h));
  const auto txs = decodeTransactions(raw);
  ASSERT_EQ(txs.size(), hashes.size());
  for (std::size_t i = 0; i < txs.size(); ++i) {
    const json& tx = txs[i];
    SCOPED_TRACE("transaction " + std::to_string(i));
    EXPECT_EQ(tx["type"], 0);
    EXPECT_EQ(tx["nonce"], firstNonce + i);
    EXPECT_EQ(tx["gasLimit"], "21000");
    EXPECT_EQ(tx["value"], value.str());
    EXPECT_EQ(tx["data"], "0x");
    EXPECT_EQ(lower(tx["to"]), recipients[i]);
    EXPECT_EQ(tx["chainId"], std::to_string(anvilChainId));
    EXPECT_EQ(tx["v"], std::to_string(tx["yParity"].get<int>() + 2 * anvilChainId + 35));
    EXPECT_TRUE(tx["sLow"].get<bool>());
    EXPECT_EQ(lower(tx["from"]), fromKeyAddress);
    EXPECT_EQ(tx["hash"], hashes[i]);
  }
}

std::map<std::string, int> methodCounts(const std::vector<json>& calls) {
  std::map<std::string, int> counts;
  for (const auto& c : calls) ++counts[c["method"].get<std::string>()];
  return counts;
}

// A proxy in front of the node counts what the sender asks.
TEST(EvmPipeline, SignsConsecutiveNoncesFromThePendingOneAndReadsTheGasPriceOnce) {
  Anvil& node = Anvil::shared();
  testing::FaultPeer& proxy = testing::FaultPeer::shared();
  proxy.forward(node.url());
  const std::string from = testKeyAddress(1);
  node.setBalance(from, ether(10));
  node.rpc("anvil_setNonce", json::array({from, "0x5"}));
  const BigInt amount("10000000000000000");

  // The key as a user might paste it: prefix and surrounding spaces. Making
  // the sender asks the node nothing.
  auto sender = newSender(proxy.url("/"), "  0x" + testKeyHex(1) + " \n", amount);
  EXPECT_TRUE(proxy.rpcCalls().empty());
  EXPECT_EQ(lower(sender->SenderAddress()), from);

  const PipelineShape shape = sender->Shape();
  EXPECT_EQ(shape.recipientsPerTransaction, 1u);
  EXPECT_EQ(shape.maxInFlight, 16u);
  EXPECT_EQ(shape.statusBatch, 1u);
  EXPECT_TRUE(shape.sequenced);
  EXPECT_EQ(shape.settleBound, std::chrono::milliseconds(std::chrono::minutes(2)));

  EXPECT_EQ(start(*sender), ether(10));
  const std::vector<std::string> recipients = {
      "0x1000000000000000000000000000000000000a01", "0x1000000000000000000000000000000000000b02",
      "0x1000000000000000000000000000000000000c03", "0x1000000000000000000000000000000000fedcba"};
  // Lower case, "0X" with upper-case digits, no prefix, and mixed case with its EIP-55 checksum.
  const std::vector<std::string> typed = {recipients[0], "0X" + upperDigits(recipients[1]), recipients[2].substr(2),
                                          "0x1000000000000000000000000000000000FEdcBA"};
  std::vector<std::unique_ptr<SignedTransaction>> txs;
  for (const auto& to : typed) txs.push_back(signOne(*sender, to));
  for (const auto& tx : txs) {
    EXPECT_EQ(sender->Submit(Context::background(), *tx).state, SubmitState::Accepted) << tx->id;
  }
  std::vector<std::string> hashes;
  for (const auto& tx : txs) {
    EXPECT_EQ(waitFor(*sender, *tx, TxState::Paid).state, TxState::Paid) << tx->id;
    hashes.push_back(tx->id);
  }
  expectTransfers(hashes, recipients, 5, amount, from);
  for (const auto& r : recipients) EXPECT_EQ(node.balance(r), amount) << r;

  // What the most a transfer can spend is: its amount and 21,000 gas at its price.
  const json decoded = decodeTransactions({node.minedRawTransaction(hashes[0])}).front();
  EXPECT_EQ(txs[0]->maxSpend, amount + BigInt(decoded["gasPrice"].get<std::string>()) * 21000);

  const auto calls = proxy.rpcCalls();
  auto counts = methodCounts(calls);
  EXPECT_EQ(counts["eth_chainId"], 1);
  EXPECT_EQ(counts["eth_getBalance"], 1);
  EXPECT_EQ(counts["eth_gasPrice"], 1);  // one reading serves the four signatures
  EXPECT_EQ(counts["eth_sendRawTransaction"], 4);
  // The bytes sent are the ones whose hash is the transaction's id.
  std::vector<std::string> sent;
  for (const auto& c : calls) {
    if (c["method"] == "eth_sendRawTransaction") sent.push_back(c["params"][0]);
  }
  const auto sentTxs = decodeTransactions(sent);
  for (std::size_t i = 0; i < sentTxs.size(); ++i) EXPECT_EQ(sentTxs[i]["hash"], hashes[i]);

  // A new sender's Start reads the pending nonce afresh.
  auto next = newSender(node.url(), testKeyHex(1), amount);
  start(*next);
  auto tx = signOne(*next, recipients[0]);
  ASSERT_EQ(next->Submit(Context::background(), *tx).state, SubmitState::Accepted);
  expectTransfers({tx->id}, {recipients[0]}, 9, amount, from);
}

TEST(EvmPipeline, ARefusedTransferLeavesItsNonceToTheNextOne) {
  Anvil& node = Anvil::shared();
  const std::string from = testKeyAddress(2);
  const std::string to = "0x2000000000000000000000000000000000000001";
  node.setBalance(from, ether(3) / 2);
  auto sender = newSender(node.url(), testKeyHex(2), ether(1));
  start(*sender);

  auto first = signOne(*sender, to);
  ASSERT_EQ(sender->Submit(Context::background(), *first).state, SubmitState::Accepted);
  ASSERT_EQ(waitFor(*sender, *first, TxState::Paid).state, TxState::Paid);

  auto second = signOne(*sender, to);
  const SubmitOutcome refused = sender->Submit(Context::background(), *second);
  ASSERT_EQ(refused.state, SubmitState::Refused);
  const std::string& text = refused.error->message();
  EXPECT_EQ(text, "交易发送失败: Insufficient funds for gas * price + value (code -32003)");
  EXPECT_TRUE(isFatalSendError(normalizeSendError(ChainEVM, *refused.error))) << text;
  EXPECT_EQ(node.pendingNonce(from), 1u);

  // Once funded, the next transfer takes the nonce the refused one had.
  node.setBalance(from, ether(5));
  auto third = signOne(*sender, to);
  ASSERT_EQ(sender->Submit(Context::background(), *third).state, SubmitState::Accepted);
  expectTransfers({first->id, third->id}, {to, to}, 0, ether(1), from);
  EXPECT_EQ(node.balance(to), ether(2));
}

// Three fresh recipients, "0x<series>0…01" to "0x<series>0…03".
std::vector<std::string> threeRecipients(char series) {
  std::vector<std::string> to;
  for (char last : {'1', '2', '3'}) to.push_back("0x" + std::string(1, series) + std::string(38, '0') + last);
  return to;
}

// Signs a transfer to each of `to` from nonce 0 on and submits all but the
// first: those wait in the pool behind nonce 0.
std::vector<std::unique_ptr<SignedTransaction>> queueBehindTheFirst(EVMTransferSender& sender,
                                                                    const std::vector<std::string>& to) {
  std::vector<std::unique_ptr<SignedTransaction>> txs;
  for (const auto& address : to) txs.push_back(signOne(sender, address));
  for (std::size_t i = 1; i < txs.size(); ++i) {
    EXPECT_EQ(sender.Submit(Context::background(), *txs[i]).state, SubmitState::Accepted) << txs[i]->id;
  }
  return txs;
}

// Transfers at nonces 1 and 2 wait in the pool while the one at nonce 0 is
// refused: without a transaction at 0 they would wait there for ever.
TEST(EvmPipeline, ARefusedNonceBehindSignedOnesIsFilledSoTheyExecute) {
  Anvil& node = Anvil::shared();
  testing::ManualMining mining;
  const std::string from = testKeyAddress(5);
  const auto to = threeRecipients('5');
  node.setBalance(from, ether(10));
  auto sender = newSender(node.url(), testKeyHex(5), ether(1));
  start(*sender);
  const auto txs = queueBehindTheFirst(*sender, to);

  // Too little for a transfer, enough for a fee: the node refuses nonce 0.
  node.setBalance(from, ether(1) / 2);
  const SubmitOutcome refused = sender->Submit(Context::background(), *txs[0]);
  ASSERT_EQ(refused.state, SubmitState::Refused);
  const std::string& text = refused.error->message();
  const std::string filled = "；nonce 0 已由一笔转给自己的 0 金额交易 ";
  ASSERT_NE(text.find(filled), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("交易发送失败: Insufficient funds for gas * price + value")) << text;
  const std::string fillerHash = text.substr(text.find(filled) + filled.size(), 66);
  EXPECT_EQ(text, "交易发送失败: Insufficient funds for gas * price + value (code -32003)" + filled + fillerHash + " 补上");

  node.setBalance(from, ether(10));
  mining.mine();
  EXPECT_EQ(waitFor(*sender, *txs[1], TxState::Paid).state, TxState::Paid);
  EXPECT_EQ(waitFor(*sender, *txs[2], TxState::Paid).state, TxState::Paid);
  EXPECT_EQ(node.balance(to[0]), 0);
  EXPECT_EQ(node.balance(to[1]), ether(1));
  EXPECT_EQ(node.balance(to[2]), ether(1));
  // The filler pays nothing to anyone: nothing to itself, from itself, at nonce 0.
  const json filler = decodeTransactions({node.minedRawTransaction(fillerHash)}).front();
  EXPECT_EQ(filler["nonce"], 0);
  EXPECT_EQ(lower(filler["to"]), from);
  EXPECT_EQ(lower(filler["from"]), from);
  EXPECT_EQ(filler["value"], "0");
  EXPECT_EQ(filler["chainId"], std::to_string(anvilChainId));
}

// Stop while the filler of a refused nonce is under way: the later transfers
// are in the pool already, so the gap is filled all the same. The node
// refuses nonce 0 and then keeps the filler's gas price read waiting until
// the sender's request bound; Stop comes in between.
TEST(EvmPipeline, AStopDuringARefusalStillFillsItsNonce) {
  Anvil& node = Anvil::shared();
  testing::FaultPeer& proxy = testing::FaultPeer::shared();
  proxy.forward(node.url());
  testing::ManualMining mining;
  const std::string from = testKeyAddress(7);
  const auto to = threeRecipients('7');
  node.setBalance(from, ether(10));
  auto made = NewEVMTransferSender(proxy.url("/"), testKeyHex(7), ether(1), {.requestTimeout = 1s});
  ASSERT_TRUE(made) << made.error().message();
  EVMTransferSender& sender = **made;
  start(sender);
  const auto txs = queueBehindTheFirst(sender, to);

  const json refusal = testing::rpc(
      {{"eth_sendRawTransaction", {{"__error", {{"code", -32000}, {"message", "intrinsic gas too low"}}}}}});
  const std::string refusedBytes = static_cast<const EvmTransfer&>(*txs[0]).raw.substr(2);
  proxy.forward(node.url(), {.after = {{"eth_gasPrice", testing::hang()}},
                             .match = json::array({{{"contains", refusedBytes}, {"fault", refusal}}})});
  auto [ctx, stop] = Context::withCancel(Context::background());
  std::thread stopper([stop = stop] {
    std::this_thread::sleep_for(300ms);
    stop();
  });
  const SubmitOutcome refused = sender.Submit(ctx, *txs[0]);
  stopper.join();
  ASSERT_EQ(refused.state, SubmitState::Refused);
  const std::string& text = refused.error->message();
  EXPECT_TRUE(text.starts_with("交易发送失败: intrinsic gas too low")) << text;
  EXPECT_NE(text.find("；nonce 0 已由一笔转给自己的 0 金额交易 "), std::string::npos) << text;

  proxy.forward(node.url());
  mining.mine();
  EXPECT_EQ(waitFor(sender, *txs[1], TxState::Paid).state, TxState::Paid);
  EXPECT_EQ(waitFor(sender, *txs[2], TxState::Paid).state, TxState::Paid);
  EXPECT_EQ(node.balance(to[0]), 0);
}

// What Status makes of the node's pool and of the account's nonce, with
// blocks mined only on cue.
TEST(EvmPipeline, StatusTellsPendingDroppedAndSpentNonces) {
  Anvil& node = Anvil::shared();
  testing::ManualMining mining;
  const std::string from = testKeyAddress(6);
  node.setBalance(from, ether(10));
  auto sender = newSender(node.url(), testKeyHex(6), ether(1));
  start(*sender);

  // Taken and not mined: pending. Dropped from the pool: not found, and the
  // same bytes sent again are taken again and paid once.
  auto dropped = signOne(*sender, "0x6000000000000000000000000000000000000001");
  ASSERT_EQ(sender->Submit(Context::background(), *dropped).state, SubmitState::Accepted);
  EXPECT_EQ(evidenceOf(*sender, *dropped)->state, TxState::Pending);
  node.rpc("anvil_dropTransaction", json::array({dropped->id}));
  EXPECT_EQ(waitFor(*sender, *dropped, TxState::NotFound).state, TxState::NotFound);
  ASSERT_EQ(sender->Submit(Context::background(), *dropped).state, SubmitState::Accepted);
  mining.mine();
  EXPECT_EQ(waitFor(*sender, *dropped, TxState::Paid).state, TxState::Paid);
  EXPECT_EQ(node.balance("0x6000000000000000000000000000000000000001"), ether(1));

  // Another program with the same key spends the next nonce: the transfer
  // signed for it can never land, and the run must stop.
  auto overtaken = signOne(*sender, "0x6000000000000000000000000000000000000002");
  node.sendForeignTransfer(6, 1, "0x6000000000000000000000000000000000000099", BigInt(1));
  mining.mine();
  const TxEvidence spent = waitFor(*sender, *overtaken, TxState::Failed);
  ASSERT_EQ(spent.state, TxState::Failed);
  ASSERT_TRUE(spent.reason);
  EXPECT_TRUE(isFatalSendError(*spent.reason));
  EXPECT_EQ(spent.reason->message(), "EVM nonce 1 已被另一笔交易使用，交易 " + overtaken->id + " 不会上链，已停止发送");
  const SubmitOutcome late = sender->Submit(Context::background(), *overtaken);
  ASSERT_EQ(late.state, SubmitState::Refused);
  EXPECT_EQ(late.error->message(), spent.reason->message());
  EXPECT_TRUE(isFatalSendError(*late.error));

  // A transaction of this key waits in the pool when a run starts: ours would
  // queue behind it, so the run does not start.
  node.sendForeignTransfer(6, 2, "0x6000000000000000000000000000000000000099", BigInt(1));
  auto fresh = newSender(node.url(), testKeyHex(6), ether(1));
  auto refused = fresh->Start(Context::background());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(isFatalSendError(refused.error()));
  EXPECT_EQ(refused.error().message(), "EVM 发送账户在交易池中已有 1 笔未确认的交易（nonce 2 起），请等其确认后再发送");
  mining.mine();
  EXPECT_EQ(start(*fresh), node.balance(from));
}

TEST(EvmPreflight, FiguresForThreeRecipients) {
  Anvil& node = Anvil::shared();
  const std::string from = testKeyAddress(3);
  auto sender = newSender(node.url(), testKeyHex(3), BigInt("10000000000000000"));
  const std::vector<std::string> recipients = {"a", "b", "c"};
  // 3 x 10^16 + 3 x 21000 x 2 x 10^10 wei
  const BigInt required("31260000000000000");

  struct Case {
    BigInt balance;
    std::string shown;
    bool enough;
  };
  const Case cases[] = {
      {required, "0.03126", true},
      {required - 1, "0.031259999999999999", false},
      {ether(2), "2", true},
  };
  // With only empty recent blocks the node suggests a 1 gwei tip, so
  // eth_gasPrice answers the next base fee + 1 gwei: 2 x 10^10.
  node.rpc("anvil_mine", json::array({"0x80"}));
  for (const auto& c : cases) {
    node.setBalance(from, c.balance);
    node.rpc("anvil_setNextBlockBaseFeePerGas", json::array({testing::quantity(BigInt("19000000000"))}));
    auto estimate = sender->Preflight(Context::background(), recipients);
    ASSERT_TRUE(estimate) << estimate.error().message();
    EXPECT_EQ(estimate->Summary(), "发送地址: " + sender->SenderAddress() + "\n当前余额: " + c.shown +
                                       "\n本次转账总额: 0.03\n预估手续费: 0.00126\n至少需要: 0.03126\n余额充足: " +
                                       (c.enough ? "是" : "否"));
    EXPECT_EQ(estimate->Enough, c.enough);
    EXPECT_EQ(estimate->ChainIdDisplay, std::to_string(anvilChainId));
  }
  EXPECT_EQ(lower(sender->SenderAddress()), from);
  EXPECT_NE(sender->SenderAddress(), from);  // checksummed: mixed case
  EXPECT_EQ(node.pendingNonce(from), 0u);    // a preflight sends nothing
}

}  // namespace
}  // namespace velkor
