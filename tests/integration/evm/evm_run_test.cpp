// Whole sends through the send engine and the real EVM sender against anvil,
// with faults in the middle of the pipeline. In every case each recipient is
// paid at most once (balances read back from the node), reported exactly
// once, and no open outcome is reported as known.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "batch/batch_runner.h"
#include "batch/sender_factory.h"
#include "evm_peers.h"
#include "integration/batch/batch_run.h"
#include "send/send_errors.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Anvil;
using testing::ether;
using testing::testKeyAddress;
using testing::testKeyHex;

const BigInt milliEther = ether(1) / 1000;

std::vector<std::string> recipients(int series, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "0x%08x%032x", 0xe2e00000 + series, i + 1);
    out.push_back(buf);
  }
  return out;
}

// Hears everything the engine tells, and lets a test act before bytes leave.
class Recorder final : public RunObserver {
 public:
  std::function<void(std::size_t position, const std::string& txId)> beforeSubmitting;

  Result<> Submitting(std::span<const std::size_t> positions, const std::string& txId) override {
    for (const std::size_t p : positions) {
      if (beforeSubmitting) beforeSubmitting(p, txId);
    }
    return {};
  }
  void Settled(std::size_t position, const RecipientResult& result) override {
    ++times[position];
    results[position] = result;
  }

  std::map<std::size_t, int> times;
  std::map<std::size_t, RecipientResult> results;
};

struct SendRun {
  Result<> result;
  std::vector<std::string> lines;
};

// One press of Send for `to`, paying 0.001 from test key `key` through `url`.
SendRun send(const std::vector<std::string>& to, int key, const std::string& url, Recorder& recorder,
             const SendTokens& tokens = {Context::background(), Context::background()},
             const std::function<void(const std::string&)>& onLine = {}) {
  testing::TempFile file(testing::oneAddressPerLine(to));
  BatchSendRequest req;
  req.Chain = ChainEVM;
  req.RPCURL = url;
  req.PrivateKey = testKeyHex(key);
  req.AddressFile = file.path();
  req.Amount = "0.001";
  SendRun run{.result = {}, .lines = {}};
  run.result = RunBatchSend(
      tokens, req,
      [&](const std::string& line) {
        run.lines.push_back(line);
        if (onLine) onLine(line);
      },
      newTransferSender, nullptr, &recorder);
  return run;
}

// Waits until nothing of `from` is left in the node's pool.
void waitForEmptyPool(const std::string& from) {
  Anvil& node = Anvil::shared();
  for (int i = 0; i < 300 && node.pendingNonce(from) != node.latestNonce(from); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(node.pendingNonce(from), node.latestNonce(from)) << "transactions of " << from << " still pending";
}

// Each recipient reported at most once, in one log line, and paid at most
// once: a paid one holds the amount, a failed or unsent one nothing, an
// unknown one either (its transaction may have landed after the run).
void expectEachOnce(const std::vector<std::string>& to, const SendRun& run, const Recorder& recorder) {
  Anvil& node = Anvil::shared();
  for (std::size_t p = 0; p < to.size(); ++p) {
    SCOPED_TRACE("recipient " + std::to_string(p + 1));
    const std::string tag = "[" + std::to_string(p + 1) + "/" + std::to_string(to.size()) + "] ";
    const long lines = testing::countStartingWith(run.lines, tag);
    const auto reported = recorder.results.find(p);
    if (reported == recorder.results.end()) {
      EXPECT_EQ(lines, 0);
      EXPECT_EQ(node.balance(to[p]), 0);
      continue;
    }
    EXPECT_EQ(recorder.times.at(p), 1);
    EXPECT_EQ(lines, 1);
    const BigInt balance = node.balance(to[p]);
    switch (reported->second.outcome) {
      case RecipientOutcome::Paid: EXPECT_EQ(balance, milliEther); break;
      case RecipientOutcome::Unknown: EXPECT_TRUE(balance == 0 || balance == milliEther) << balance; break;
      default: EXPECT_EQ(balance, 0); break;
    }
  }
}

std::size_t countOutcomes(const Recorder& recorder, RecipientOutcome outcome) {
  return std::ranges::count_if(recorder.results, [&](const auto& r) { return r.second.outcome == outcome; });
}

// A recipient whose code reverts any call: the transfer is mined with
// receipt status 0 and pays nothing; it fails alone.
TEST(EvmRun, ATransferToARevertingContractFailsAndTheOthersArePaid) {
  Anvil& node = Anvil::shared();
  const std::string from = testKeyAddress(11);
  node.setBalance(from, ether(1));
  const auto to = recipients(1, 5);
  node.rpc("anvil_setCode", json::array({to[2], "0x60006000fd"}));  // PUSH1 0 PUSH1 0 REVERT

  Recorder recorder;
  const SendRun run = send(to, 11, node.url(), recorder);
  ASSERT_TRUE(run.result) << run.result.error().message();
  EXPECT_EQ(run.lines.back(), "发送完成：成功 4，失败 1");
  const RecipientResult& reverted = recorder.results.at(2);
  EXPECT_EQ(reverted.outcome, RecipientOutcome::Failed);
  ASSERT_EQ(reverted.txId.size(), 66u);
  EXPECT_EQ(node.receiptStatus(reverted.txId), "0x0");
  EXPECT_NE(std::ranges::find(run.lines, "[3/5] 失败 " + to[2] + "：EVM 交易执行失败（回执 status 0，已回滚，未转账）：" +
                                             reverted.txId),
            run.lines.end());
  expectEachOnce(to, run, recorder);
}

// Blocks every second: the window keeps several transfers in the pool at
// once, which the blocks show by holding more than one of them.
TEST(EvmRun, WithBlockTimeSeveralTransfersWaitInThePoolTogether) {
  Anvil& node = Anvil::shared();
  testing::ManualMining mining(1);
  const std::string from = testKeyAddress(12);
  node.setBalance(from, ether(1));
  const auto to = recipients(2, 20);

  Recorder recorder;
  const SendRun run = send(to, 12, node.url(), recorder);
  ASSERT_TRUE(run.result) << run.result.error().message();
  EXPECT_EQ(run.lines.back(), "发送完成：成功 20，失败 0");
  std::map<std::string, int> perBlock;
  for (const auto& [p, result] : recorder.results) {
    ++perBlock[node.rpc("eth_getTransactionReceipt", json::array({result.txId}))["blockNumber"].get<std::string>()];
  }
  int most = 0;
  for (const auto& [block, n] : perBlock) most = std::max(most, n);
  EXPECT_GT(most, 1);
  EXPECT_LT(perBlock.size(), 20u);
  expectEachOnce(to, run, recorder);
}

// A transfer dropped from the pool leaves a gap the later ones wait behind;
// its own bytes, sent again, mend it, and it is paid once.
TEST(EvmRun, ADroppedTransferIsSentAgainWithTheSameBytes) {
  Anvil& node = Anvil::shared();
  testing::FaultPeer& proxy = testing::FaultPeer::shared();
  proxy.forward(node.url());
  testing::ManualMining mining;
  const std::string from = testKeyAddress(13);
  node.setBalance(from, ether(1));
  const auto to = recipients(3, 6);

  // Blocks every 200 ms, held while the second transfer is dropped.
  std::mutex mineLock;
  bool held = false;
  std::atomic<bool> done = false;
  std::thread miner([&] {
    while (!done) {
      {
        std::lock_guard lock(mineLock);
        if (!held) mining.mine();
      }
      std::this_thread::sleep_for(200ms);
    }
  });
  std::string dropped;
  std::thread dropper;
  Recorder recorder;
  recorder.beforeSubmitting = [&](std::size_t p, const std::string& id) {
    if (p != 1) return;
    std::lock_guard lock(mineLock);
    held = true;
    dropped = id;
    dropper = std::thread([&, id] {
      // anvil drops only a transaction that could run next: one that came
      // before the transfer at the nonce below it (the window submits side by
      // side) stays queued, and cannot be dropped, until that one arrives.
      while (node.rpc("anvil_dropTransaction", json::array({id})).is_null()) std::this_thread::sleep_for(5ms);
      std::lock_guard lock(mineLock);
      held = false;
    });
  };
  const SendRun run = send(to, 13, proxy.url("/"), recorder);
  done = true;
  miner.join();
  dropper.join();

  ASSERT_TRUE(run.result) << run.result.error().message();
  EXPECT_EQ(run.lines.back(), "发送完成：成功 6，失败 0");
  EXPECT_EQ(recorder.results.at(1).txId, dropped);
  std::vector<std::string> bytes;
  for (const auto& call : proxy.rpcCalls()) {
    if (call["method"] != "eth_sendRawTransaction") continue;
    const std::string raw = call["params"][0];
    if (testing::decodeTransactions({raw}).front()["hash"] == dropped) bytes.push_back(raw);
  }
  ASSERT_GE(bytes.size(), 2u);
  for (const auto& b : bytes) EXPECT_EQ(b, bytes.front());
  EXPECT_EQ(node.receiptStatus(dropped), "0x1");
  waitForEmptyPool(from);
  expectEachOnce(to, run, recorder);
}

// Every reply to a submission is lost after the node took the bytes: the
// receipts settle them, and nothing is sent twice.
TEST(EvmRun, LostRepliesAreSettledByTheReceipts) {
  Anvil& node = Anvil::shared();
  testing::FaultPeer& proxy = testing::FaultPeer::shared();
  proxy.forward(node.url(), {.after = {{"eth_sendRawTransaction", testing::drop()}}});
  const std::string from = testKeyAddress(14);
  node.setBalance(from, ether(1));
  const auto to = recipients(4, 3);

  Recorder recorder;
  const SendRun run = send(to, 14, proxy.url("/"), recorder);
  ASSERT_TRUE(run.result) << run.result.error().message();
  EXPECT_EQ(run.lines.back(), "发送完成：成功 3，失败 0");
  int submissions = 0;
  for (const auto& call : proxy.rpcCalls()) submissions += call["method"] == "eth_sendRawTransaction" ? 1 : 0;
  EXPECT_EQ(submissions, 3);
  for (const auto& [p, result] : recorder.results) EXPECT_EQ(node.receiptStatus(result.txId), "0x1");
  expectEachOnce(to, run, recorder);
}

// Another program with the same key spends the nonce of the third transfer
// just before it is sent: the run stops with the fatal line. What the window
// had signed after it still executes, and is reported as it settles.
TEST(EvmRun, AForeignSpendOfTheNextNonceStopsTheRun) {
  Anvil& node = Anvil::shared();
  const std::string from = testKeyAddress(15);
  node.setBalance(from, ether(1));
  const std::uint64_t first = node.latestNonce(from);
  const auto to = recipients(5, 40);

  Recorder recorder;
  recorder.beforeSubmitting = [&](std::size_t p, const std::string&) {
    if (p != 2) return;
    node.receiptStatus(node.sendForeignTransfer(15, first + 2, "0xe2e0ffff00000000000000000000000000000001", BigInt(1)));
  };
  const SendRun run = send(to, 15, node.url(), recorder);
  ASSERT_FALSE(run.result);
  EXPECT_TRUE(isFatalSendError(run.result.error()));
  const RecipientResult& overtaken = recorder.results.at(2);
  const std::string reason =
      "EVM nonce " + std::to_string(first + 2) + " 已被另一笔交易使用，交易 " + overtaken.txId + " 不会上链，已停止发送";
  EXPECT_EQ(run.result.error().message(), reason);
  EXPECT_NE(std::ranges::find(run.lines, "[3/40] 失败 " + to[2] + "：" + reason), run.lines.end());
  EXPECT_EQ(run.lines.back(), "检测到致命错误，已停止后续发送。成功 " +
                                  std::to_string(countOutcomes(recorder, RecipientOutcome::Paid)) + "，失败 1");
  EXPECT_LE(recorder.results.size(), 16u);  // nothing signed past the window the refusal was in
  waitForEmptyPool(from);
  expectEachOnce(to, run, recorder);
}

// Stop once the first transfer is reported, with blocks every second: what
// is in flight is settled; a second Stop at once leaves it unknown, named by
// its hash.
TEST(EvmRun, StopSettlesWhatIsInFlightAndASecondStopLeavesItUnknown) {
  Anvil& node = Anvil::shared();
  testing::ManualMining mining(1);
  struct Case {
    std::string name;
    int key;
    int series;
    bool abandon;
  };
  for (const Case& c : {Case{"stop", 16, 6, false}, Case{"stop twice", 17, 7, true}}) {
    SCOPED_TRACE(c.name);
    const std::string from = testKeyAddress(c.key);
    node.setBalance(from, ether(1));
    const auto to = recipients(c.series, 40);
    auto [abandon, abandonNow] = Context::withCancel(Context::background());
    auto [stop, stopNow] = Context::withCancel(abandon);
    Recorder recorder;
    const SendRun run = send(to, c.key, node.url(), recorder, {stop, abandon}, [&](const std::string& line) {
      if (!line.starts_with("[")) return;
      stopNow();
      if (c.abandon) abandonNow();
    });
    ASSERT_FALSE(run.result);
    EXPECT_TRUE(run.result.error().isCancellation()) << run.result.error().message();
    const std::size_t unknown = countOutcomes(recorder, RecipientOutcome::Unknown);
    if (c.abandon) {
      EXPECT_GT(unknown, 0u);
      for (const auto& [p, result] : recorder.results) {
        if (result.outcome != RecipientOutcome::Unknown) continue;
        const std::string line = "[" + std::to_string(p + 1) + "/40] 未知 " + to[p] + "：" + result.txId + "（";
        EXPECT_EQ(testing::countStartingWith(run.lines, line), 1) << line;
      }
      EXPECT_TRUE(run.lines.back().starts_with("批量发送已收到停止信号，正在结束当前任务。成功 ")) << run.lines.back();
    } else {
      EXPECT_EQ(unknown, 0u);
      EXPECT_EQ(run.lines.back(), "批量发送已收到停止信号，正在结束当前任务。");
    }
    EXPECT_LT(recorder.results.size(), to.size());
    waitForEmptyPool(from);
    expectEachOnce(to, run, recorder);
  }
}

}  // namespace
}  // namespace velkor
