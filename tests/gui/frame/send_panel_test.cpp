// The Send and Stop buttons with a test sender: preflight outcomes off the
// frame, one task at a time, Stop in the preflight and mid-run, the closing
// lines, and the reports of other actions while a send runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/ui_actions.h"
#include "batch/endpoint.h"
#include "support/immediate_chain.h"
#include "frame_harness.h"
#include "unit/batch/folder_files.h"
#include "unit/batch/temp_file.h"
#include "wallet/key_check.h"

namespace velkor::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Shared by every sender one test makes: whether the balance suffices, and a
// gate that holds each Send until the test opens it.
struct Ledger {
  bool enough = true;
  std::string raw;  // the estimate's extra line
  std::atomic<bool> open{true};
  std::atomic<bool> preflightOpen{true};
  std::atomic<int> preflights{0};
  std::atomic<int> sends{0};
};

// One transfer per transaction (or, batched, a hundred), executed once the
// gate opens; named "tx to <address>" or "batch of <n>".
class TestSender : public ImmediateChain {
 public:
  explicit TestSender(std::shared_ptr<Ledger> l, std::size_t perTransaction = 1)
      : ImmediateChain(perTransaction), ledger_(std::move(l)) {}
  Result<std::string> execute(const Context& ctx, const std::vector<std::string>& recipients) override {
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      while (!ledger_->open)
        if (!ctx.sleepFor(5ms)) return fail(*ctx.err());
      ++ledger_->sends;
    }
    return "sent";
  }
  std::string name(const std::vector<std::string>& recipients, int) override {
    return recipients.size() == 1 && Shape().recipientsPerTransaction == 1 ? "tx to " + recipients.front()
                                                                            : "batch of " + std::to_string(recipients.size());
  }
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) override {
    ++ledger_->preflights;
    while (!ledger_->preflightOpen)
      if (!ctx.sleepFor(5ms)) return fail(*ctx.err());
    SendEstimate e;
    e.Address = "0xsender";
    e.BalanceDisplay = "1 ETH";
    e.TransferDisplay = std::to_string(recipients.size()) + " x 0.001 ETH";
    e.FeeDisplay = "0.0001 ETH";
    e.RequiredDisplay = "0.0031 ETH";
    e.RawDisplay = ledger_->raw;
    e.Enough = ledger_->enough;
    return e;
  }
  std::string SenderAddress() override { return "0xsender"; }

 private:
  std::shared_ptr<Ledger> ledger_;
};

// A hundred addresses per transaction, each held at the gate.
class TestBatchSender final : public TestSender {
 public:
  explicit TestBatchSender(std::shared_ptr<Ledger> l) : TestSender(std::move(l), 100) {}
};

class SendPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    h.actions = clickActions(h.ui(), h.window, [l = ledger](const BatchSendRequest&) -> SenderResult {
      return std::make_unique<TestSender>(l);
    });
    file = recipients.path();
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
    ledger->preflightOpen = true;
    waitIdle();
  }
  void writeRecipients(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  void press(Click c) {
    clickable(h.ui(), c).push();
    h.frame();
  }
  void waitIdle() {
    EXPECT_TRUE(h.window.waitForTasks());
    EXPECT_FALSE(h.ui().isSending());
  }
  template <class Done>
  bool poll(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
  }
  std::string lastLine() {
    const std::string log = h.ui().outputText();
    return log.substr(log.rfind('\n') + 1);
  }
  // `log` up to the lines that name the run's record files (their names differ from run to run).
  static std::string runLines(std::string log) {
    if (const auto files = log.find("\n发送结果已保存："); files != std::string::npos) log.erase(files);
    return log;
  }
  // The last line of the run itself.
  std::string lastRunLine() {
    const std::string log = runLines(h.ui().outputText());
    return log.substr(log.rfind('\n') + 1);
  }
  // The run's record files, named beside the recipient file.
  std::string recordFile(const std::string& suffix) {
    const auto found = onlyFileEndingWith(fs::path(file).parent_path(), suffix);
    return found.empty() ? "(no file ending in " + suffix + ")" : found.string();
  }

  FrameHarness h;
  std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>();
  TempFile recipients{""};  // its folder takes the runs' record files too
  fs::path file;
};

TEST_F(SendPanel, StopWithNothingRunningSaysSoAndChangesNothing) {
  press(Click::stopSendBtn);
  EXPECT_EQ(h.ui().outputText(), "当前没有正在运行的批量发送任务。");
  EXPECT_FALSE(h.ui().isSending());
}

// The request carries the chosen chain's endpoint text as typed, an empty one
// for a chain with nothing typed (the factory then takes the built-in one).
TEST_F(SendPanel, TheSendCarriesTheChosenChainsOwnEndpoint) {
  std::vector<std::string> endpoints;
  h.actions = clickActions(h.ui(), h.window, [&endpoints, l = ledger](const BatchSendRequest& req) -> SenderResult {
    endpoints.push_back(req.RPCURL);
    return std::make_unique<TestSender>(l);
  });
  UI& ui = h.ui();
  ui.sendRpcEdits[0].text = " https://evm.example.org/KEY ";
  ui.sendRpcEdits[1].text = "https://sol.example.org";
  press(Click::sendBtn);
  waitIdle();
  EXPECT_NE(ui.outputText().find("\nRPC：https://evm.example.org\n"), std::string::npos) << ui.outputText();
  EXPECT_EQ(ui.outputText().find("KEY"), std::string::npos) << ui.outputText();
  press(Click::sendChainSUI);
  press(Click::sendBtn);
  waitIdle();
  const std::string builtIn = DefaultRPCURL(ChainSui);
  EXPECT_NE(ui.outputText().find("\nRPC：" + builtIn.substr(0, builtIn.find('/', 8)) + "\n"), std::string::npos)
      << ui.outputText();
  // A preflight and a run each make a sender.
  EXPECT_EQ(endpoints, (std::vector<std::string>{" https://evm.example.org/KEY ", " https://evm.example.org/KEY ", "", ""}));
}

// A refused endpoint ends the send before any sender is made.
TEST_F(SendPanel, ARefusedEndpointFailsThePreflightAndMakesNoSender) {
  int made = 0;
  h.actions = clickActions(h.ui(), h.window, [&made, l = ledger](const BatchSendRequest&) -> SenderResult {
    ++made;
    return std::make_unique<TestSender>(l);
  });
  h.ui().sendRpcEdits[0].text = "http://rpc.example.org/KEY";
  press(Click::sendBtn);
  waitIdle();
  EXPECT_EQ(h.ui().outputText(), "发送前预检失败：" + std::string(endpointRefused));
  EXPECT_EQ(made, 0);
}

TEST_F(SendPanel, AnEmptyRecipientFileFailsThePreflight) {
  writeRecipients(" \n\t;,\n");
  press(Click::sendBtn);
  waitIdle();
  EXPECT_EQ(h.ui().outputText(), "发送前预检失败：接收地址文件没有有效地址");
  EXPECT_FALSE(h.ui().isSending());
}

TEST_F(SendPanel, AShortBalanceShowsThePreflightAndStartsNothing) {
  ledger->enough = false;
  press(Click::sendBtn);
  waitIdle();
  const std::string log = h.ui().outputText();
  EXPECT_NE(log.find("余额充足: 否"), std::string::npos) << log;
  EXPECT_EQ(lastLine(), "余额不足，已阻止发送。");
  EXPECT_FALSE(h.ui().isSending());
  EXPECT_EQ(ledger->sends, 0);
}

// The send goes ahead on the estimate's verdict, whatever words a node put
// into the text.
TEST_F(SendPanel, TheVerdictDecidesNotTheWordsOfTheSummary) {
  ledger->raw = "节点说明：余额充足: 否";
  press(Click::sendBtn);
  waitIdle();
  EXPECT_NE(h.ui().outputText().find("节点说明：余额充足: 否"), std::string::npos);
  EXPECT_EQ(ledger->sends, 3);
  EXPECT_TRUE(lastRunLine().starts_with("发送完成：")) << h.ui().outputText();
}

TEST_F(SendPanel, ARunEndsWithTheRunnersLineAndAcceptsTheNextSend) {
  press(Click::sendBtn);
  waitIdle();
  EXPECT_EQ(ledger->sends, 3);
  // Every recipient paid: the result file is named, and no retry file.
  EXPECT_TRUE(h.ui().outputText().ends_with("\n发送完成：成功 3，失败 0\n发送结果已保存：" + recordFile("_结果.csv")))
      << h.ui().outputText();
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

TEST_F(SendPanel, TwoSendsInOneFrameStartOneTaskAndASendDuringTheRunMakesNoRequest) {
  ledger->preflightOpen = false;
  ledger->open = false;
  clickable(h.ui(), Click::sendBtn).push();
  clickable(h.ui(), Click::sendBtn).push();
  h.frame();
  EXPECT_TRUE(h.ui().isSending());
  EXPECT_EQ(h.ui().outputText(), "正在进行发送前预检，请稍候...\n已有批量发送任务正在运行。");
  ASSERT_TRUE(poll([&] { return ledger->preflights == 1; }));

  ledger->preflightOpen = true;
  ASSERT_TRUE(poll([&] { return h.ui().outputText().find("批量发送任务已启动。") != std::string::npos; })) << h.ui().outputText();
  EXPECT_TRUE(h.ui().outputText().starts_with("发送前预检：链=EVM")) << "the preflight text took the waiting line's place";
  press(Click::sendBtn);
  EXPECT_EQ(lastLine(), "已有批量发送任务正在运行。");
  press(Click::stopSendBtn);
  waitIdle();
  // The Stop notice stands before every line the task writes once it sees the
  // cancellation, however fast the task is.
  const std::string log = h.ui().outputText();
  const auto notice = log.find("正在停止发送，当前交易返回后将不再继续后续地址。");
  ASSERT_NE(notice, std::string::npos) << log;
  EXPECT_LT(notice, log.find("[1/3] 失败")) << log;
  EXPECT_EQ(lastRunLine(), "批量发送已停止。") << log;
  EXPECT_EQ(ledger->preflights, 1) << "a refused Send must not reach the node";
  EXPECT_EQ(ledger->sends, 0);
}

TEST_F(SendPanel, ThePreflightRunsOffTheFrameAndStopEndsItWithNothingSent) {
  ledger->preflightOpen = false;
  press(Click::sendBtn);
  ASSERT_TRUE(poll([&] { return ledger->preflights == 1; }));
  // Frames go on while the node has not answered.
  h.frame();
  EXPECT_EQ(h.ui().outputText(), "正在进行发送前预检，请稍候...");
  EXPECT_EQ(h.textDrawnIn(h.ui().sendBtn), "发送中...");
  press(Click::stopSendBtn);
  waitIdle();
  EXPECT_EQ(h.ui().outputText(), "发送前预检已停止，未发送任何交易。");
  EXPECT_EQ(ledger->sends, 0);

  ledger->preflightOpen = true;
  press(Click::sendBtn);
  waitIdle();
  EXPECT_EQ(ledger->sends, 3) << "after a stopped preflight a new Send runs";
}

TEST_F(SendPanel, NoThreadForTheSendIsReportedAndLeavesTheFlagClear) {
  h.window.refuseTasks = true;
  press(Click::sendBtn);
  EXPECT_EQ(h.ui().outputText(), "批量发送任务启动失败：无法启动后台任务: Resource temporarily unavailable");
  EXPECT_FALSE(h.ui().isSending());
  h.frame();
  EXPECT_EQ(h.textDrawnIn(h.ui().sendBtn), "发送");
  h.window.refuseTasks = false;
  press(Click::sendBtn);
  waitIdle();
  EXPECT_EQ(ledger->sends, 3);
}

// A key check and a wallet generation made while a send runs go below a
// separator; every line of the send stays, in its order.
TEST_F(SendPanel, ReportsDuringASendKeepEveryLineOfTheSend) {
  const std::string separator = "------------------------------";
  const std::string genDone = "EVM 地址生成完成，目录：/x/EVM";
  h.actions[static_cast<std::size_t>(Click::evmBtn)] = [&] {
    generate(h.ui(), h.window, "EVM", [&](std::int64_t, WalletProgress&) -> Result<std::string> { return genDone; });
  };
  UI& ui = h.ui();
  ui.countEdit.text = "2";
  ui.testPrivEdit.text = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
  const std::string keyCheck = keyCheckText(ui.testChain, ui.testPrivEdit.text, ui.testAddrEdit.text);

  press(Click::sendBtn);
  waitIdle();
  const std::string undisturbed = runLines(ui.outputText());

  ledger->open = false;
  press(Click::sendBtn);
  ASSERT_TRUE(poll([&] { return h.ui().outputText().find("批量发送任务已启动。") != std::string::npos; })) << ui.outputText();
  press(Click::testBtn);
  EXPECT_EQ(lastLine(), keyCheck.substr(keyCheck.rfind('\n') + 1));
  press(Click::evmBtn);
  ASSERT_TRUE(poll([&] { return !ui.isGenerating(); }));
  ledger->open = true;
  waitIdle();

  std::string log = ui.outputText();
  for (const std::string& inserted : {"\n" + separator + "\n" + keyCheck, "\n" + separator + "\n" + genDone}) {
    const auto at = log.find(inserted);
    ASSERT_NE(at, std::string::npos) << inserted << "\n---\n" << log;
    log.erase(at, inserted.size());
  }
  EXPECT_EQ(runLines(log), undisturbed);

  // With no send running a report replaces the log again.
  press(Click::testBtn);
  EXPECT_EQ(ui.outputText(), keyCheck);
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
  ASSERT_TRUE(poll([&] { return h.ui().outputText().find("批量发送任务已启动。") != std::string::npos; }))
      << h.ui().outputText();
  press(Click::stopSendBtn);
  waitIdle();
  const std::string log = h.ui().outputText();
  EXPECT_NE(log.find("开始发送：链=EVM，地址数=250，每批=100"), std::string::npos) << log;
  // After the stop line, the result file and the file of the addresses never paid.
  EXPECT_TRUE(log.ends_with("\n批量发送已停止。\n发送结果已保存：" + recordFile("_结果.csv") +
                            "\n失败和未发送的地址已保存：" + recordFile("_待重发.txt") + "（可选作下次发送的接收地址文件）"))
      << log;
  EXPECT_EQ(log.find("发送完成"), std::string::npos) << log;
  EXPECT_EQ(log.find("批次 101-200"), std::string::npos) << log;
  EXPECT_EQ(ledger->sends, 0);
}

}  // namespace
}  // namespace velkor::testing
