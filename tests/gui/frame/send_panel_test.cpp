// The Send and Stop buttons with a test sender: preflight outcomes, one task
// at a time, Stop mid-run, and the closing lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame_harness.h"

namespace velkor::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Shared by every sender one test makes: whether the balance suffices, and a
// gate that holds each Send until the test opens it.
struct Ledger {
  bool enough = true;
  std::atomic<bool> open{true};
  std::atomic<int> sends{0};
};

class TestSender : public TransferSender, public PreflightChecker {
 public:
  explicit TestSender(std::shared_ptr<Ledger> l) : ledger_(std::move(l)) {}
  Result<std::string> Send(const Context& ctx, const std::string& to) override {
    while (!ledger_->open)
      if (!ctx.sleepFor(5ms)) return fail(*ctx.err());
    ++ledger_->sends;
    return "tx to " + to;
  }
  Result<SendEstimate> Preflight(const Context&, const std::vector<std::string>& recipients) override {
    SendEstimate e;
    e.Address = "0xsender";
    e.BalanceDisplay = "1 ETH";
    e.TransferDisplay = std::to_string(recipients.size()) + " x 0.001 ETH";
    e.FeeDisplay = "0.0001 ETH";
    e.RequiredDisplay = "0.0031 ETH";
    e.Enough = ledger_->enough;
    return e;
  }
  std::string SenderAddress() override { return "0xsender"; }

 private:
  std::shared_ptr<Ledger> ledger_;
};

// Offers the batch contract: one call per batch, each address held at the gate.
class TestBatchSender final : public TestSender, public BatchTransferSender {
 public:
  using TestSender::TestSender;
  Result<std::string> SendBatch(const Context& ctx, const std::vector<std::string>& recipients) override {
    for (const auto& to : recipients) {
      if (auto sent = Send(ctx, to); !sent) return sent;
    }
    return "batch of " + std::to_string(recipients.size());
  }
};

class SendPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    h.actions = clickActions(h.ui(), h.window, [l = ledger](const BatchSendRequest&) -> SenderResult {
      return std::make_unique<TestSender>(l);
    });
    file = fs::temp_directory_path() / ("velkor-recipients-" + std::to_string(::getpid()) + ".txt");
    writeRecipients("0x1111111111111111111111111111111111111111\n0x2222222222222222222222222222222222222222\n"
                    "0x3333333333333333333333333333333333333333");
    UI& ui = h.ui();
    ui.sendFileEdit.text = file.string();
    ui.sendPrivEdit.text = "not used by the test sender";
    ui.sendAmountEdit.text = "0.001";
    h.frame();
  }
  void TearDown() override {
    ledger->open = true;
    waitIdle();
    fs::remove(file);
  }
  void writeRecipients(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  void press(Click c) {
    clickable(h.ui(), c).push();
    h.frame();
  }
  void waitIdle() {
    for (int i = 0; i < 1000 && h.ui().isSending(); ++i) std::this_thread::sleep_for(5ms);
  }
  std::string lastLine() {
    const std::string log = h.ui().outputText();
    return log.substr(log.rfind('\n') + 1);
  }

  FrameHarness h;
  std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>();
  fs::path file;
};

TEST_F(SendPanel, StopWithNothingRunningSaysSoAndChangesNothing) {
  press(Click::stopSendBtn);
  EXPECT_EQ(h.ui().outputText(), "当前没有正在运行的批量发送任务。");
  EXPECT_FALSE(h.ui().isSending());
}

TEST_F(SendPanel, AnEmptyRecipientFileFailsThePreflight) {
  writeRecipients(" \n\t;,\n");
  press(Click::sendBtn);
  EXPECT_EQ(h.ui().outputText(), "发送前预检失败：接收地址文件没有有效地址");
  EXPECT_FALSE(h.ui().isSending());
}

TEST_F(SendPanel, AShortBalanceShowsThePreflightAndStartsNothing) {
  ledger->enough = false;
  press(Click::sendBtn);
  const std::string log = h.ui().outputText();
  EXPECT_NE(log.find("余额充足: 否"), std::string::npos) << log;
  EXPECT_EQ(lastLine(), "余额不足，已阻止发送。");
  EXPECT_FALSE(h.ui().isSending());
  EXPECT_EQ(ledger->sends, 0);
}

TEST_F(SendPanel, ARunEndsWithTheRunnersLineAndAcceptsTheNextSend) {
  press(Click::sendBtn);
  waitIdle();
  EXPECT_EQ(ledger->sends, 3);
  EXPECT_TRUE(lastLine().starts_with("发送完成：")) << h.ui().outputText();
  EXPECT_GT(h.window.invalidations, 0);
  press(Click::sendBtn);
  waitIdle();
  EXPECT_EQ(ledger->sends, 6);
}

TEST_F(SendPanel, TheSendCaptionReadsSendingWhileARunGoesOnAndSendAfterIt) {
  const UI& ui = h.ui();
  EXPECT_EQ(h.textDrawnIn(ui.sendBtn), "发送");
  EXPECT_EQ(h.textDrawnIn(ui.stopSendBtn), "停止发送");
  ledger->open = false;
  press(Click::sendBtn);
  ASSERT_TRUE(h.ui().isSending());
  h.frame();
  EXPECT_EQ(h.textDrawnIn(ui.sendBtn), "发送中...");
  EXPECT_EQ(h.textDrawnIn(ui.stopSendBtn), "停止发送");
  ledger->open = true;
  waitIdle();
  ASSERT_FALSE(h.ui().isSending());
  h.frame();
  EXPECT_EQ(h.textDrawnIn(ui.sendBtn), "发送");
}

TEST_F(SendPanel, TwoSendsInOneFrameStartOneTaskAndStopEndsIt) {
  ledger->open = false;
  clickable(h.ui(), Click::sendBtn).push();
  clickable(h.ui(), Click::sendBtn).push();
  h.frame();
  EXPECT_TRUE(h.ui().isSending());
  EXPECT_EQ(lastLine(), "已有批量发送任务正在运行。") << h.ui().outputText();

  press(Click::stopSendBtn);
  EXPECT_NE(h.ui().outputText().find("正在停止发送，当前交易返回后将不再继续后续地址。"), std::string::npos);
  waitIdle();
  EXPECT_FALSE(h.ui().isSending());
  EXPECT_EQ(lastLine(), "批量发送已停止。") << h.ui().outputText();
  EXPECT_EQ(ledger->sends, 0);
}

// On the batch path too, Stop ends the run: the batches not yet tried are
// neither sent nor counted, and the task closes with the stop line.
TEST_F(SendPanel, StopOnTheBatchPathEndsTheRunAsStopped) {
  h.actions = clickActions(h.ui(), h.window, [l = ledger](const BatchSendRequest&) -> SenderResult {
    return std::make_unique<TestBatchSender>(l);
  });
  std::string many;
  for (int i = 0; i < 250; ++i) many += "0x" + std::string(36, '1') + std::to_string(1000 + i) + "\n";
  writeRecipients(many);
  ledger->open = false;
  press(Click::sendBtn);
  ASSERT_TRUE(h.ui().isSending());
  press(Click::stopSendBtn);
  waitIdle();
  const std::string log = h.ui().outputText();
  EXPECT_NE(log.find("开始发送：链=EVM，地址数=250，每批=100"), std::string::npos) << log;
  EXPECT_EQ(lastLine(), "批量发送已停止。") << log;
  EXPECT_EQ(log.find("发送完成"), std::string::npos) << log;
  EXPECT_EQ(log.find("批次 101-200"), std::string::npos) << log;
  EXPECT_EQ(ledger->sends, 0);
}

}  // namespace
}  // namespace velkor::testing
