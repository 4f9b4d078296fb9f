// The batch send of the Windows build under Wine: velkor_e2e.exe is the
// program with its EVM endpoint on a loopback port, where this test starts a
// fault peer that only records what reaches it; anvil runs on a port of its
// own, typed into the panel as the endpoint. A key and an amount are typed,
// the recipient file is chosen in Windows' own open-file dialog
// (GetOpenFileNameW, as Wine draws it), and Send pays every recipient through
// the typed endpoint, as the node's ledger shows, while the built-in one
// hears nothing. The dialog opened and cancelled changes nothing in the window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utf8_path.h"
#include "panel_window.h"
#include "wallet/key_check.h"
#include "wine_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

const BigInt amountWei("1000000000000000");
const std::string dialogTitle = "'选择接收地址 TXT 文件'";
// The path field and the log below it.
constexpr int pathTop = 529, panelBottom = 760;

class WineSend : public WineWindowTest {
 protected:
  void SetUp() override {
    WineWindowTest::SetUp();
    if (HasFatalFailure()) return;
    builtIn_ = std::make_unique<FixedPortPeer>(PeerProcess::node("fault_peer.mjs", FixedPortPeer::port()));
    const int port = freePort();
    anvil_ = std::make_unique<PeerProcess>(PeerProcess::anvil(port), port);
    node_ = std::make_unique<EvmLedger>(anvil_->url());
    sender_ = addressFromEvmPriv(senderKey).value();
    node_->rpc("anvil_setBalance", json::array({sender_, "0x8ac7230489e80000"}));  // 10 ETH
  }
  void TearDown() override {
    WineWindowTest::TearDown();
    node_.reset();
    anvil_.reset();
    builtIn_.reset();
  }

  bool dialogOpen() { return sh("xdotool search --onlyvisible --name " + dialogTitle + " >/dev/null") == 0; }
  // Clicks "选择TXT" and waits for Wine's open-file dialog with the focus.
  void openDialog() {
    ASSERT_NO_FATAL_FAILURE(click(chooseX, chooseY));
    const std::string dialog = findWindow(dialogTitle, true);
    ASSERT_FALSE(dialog.empty()) << "no file dialog";
    ASSERT_NO_FATAL_FAILURE(xdotool("windowfocus --sync " + dialog + " sleep 0.5"));
  }
  void waitDialogClosed() {
    ASSERT_TRUE(poll(15s, [&] { return !dialogOpen(); })) << "the file dialog did not close";
    ASSERT_NO_FATAL_FAILURE(rest());
  }
  std::string panel() const { return capture(0, pathTop, 780, panelBottom - pathTop); }

  std::unique_ptr<FixedPortPeer> builtIn_;  // on the port compiled into velkor_e2e.exe
  std::unique_ptr<PeerProcess> anvil_;
  std::unique_ptr<EvmLedger> node_;
  std::string sender_;
};

TEST_F(WineSend, SendPaysEveryRecipientOfAFileChosenInTheDialogThroughATypedEndpoint) {
  const auto to = recipients(5);
  const fs::path file = work_ / "recipient list.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& a : to) out << a << "\r\n";
  }
  ASSERT_NO_FATAL_FAILURE(startProgram(VELKOR_WINDOWS_PROGRAMS_DIR "/velkor_e2e.exe"));
  ASSERT_NO_FATAL_FAILURE(waitForProgramWindow());
  ASSERT_NO_FATAL_FAILURE(typeInto(keyX, keyY, senderKey));
  ASSERT_NO_FATAL_FAILURE(typeInto(amountX, amountY, amountText));
  ASSERT_NO_FATAL_FAILURE(typeInto(endpointX, endpointY, anvil_->url()));
  ASSERT_NO_FATAL_FAILURE(openDialog());
  xdotool("type --delay 30 '" + windowsPath(file) + "'");
  xdotool("sleep 0.3 key Return");
  ASSERT_NO_FATAL_FAILURE(waitDialogClosed());

  const std::string idle = capture(sendX, sendY, sendW, sendH);
  ASSERT_NO_FATAL_FAILURE(click(sendX + sendW / 2, sendY + sendH / 2));
  ASSERT_NO_FATAL_FAILURE(rest());
  const bool paid = poll(60s, [&] {
    for (const std::string& a : to)
      if (node_->balance(a) != amountWei) return false;
    return true;
  });
  const bool ended = poll(20s, [&] { return capture(sendX, sendY, sendW, sendH) == idle; });
  std::this_thread::sleep_for(300ms);
  screenshot("windows_send_window.png");
  ASSERT_TRUE(paid) << "not every recipient was paid " << amountText;
  EXPECT_TRUE(ended) << "the Send button never read 发送 again";
  EXPECT_EQ(node_->nonce(sender_), to.size()) << "one transaction per recipient, no more";
  EXPECT_EQ(requestsSeenBy(builtIn_->url()), json::array()) << "a request reached the built-in endpoint";
  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
  for (const char* f : {"stdout.txt", "stderr.txt"})
    EXPECT_EQ(readFile(work_ / f).find(senderKey), std::string::npos) << "the key leaked to " << f;
  // The run's record beside the recipient file, under a name with Chinese in
  // it that the Windows build made through its wide-character calls.
  std::vector<std::string> records;
  for (const auto& entry : fs::directory_iterator(work_)) {
    const std::string name = utf8FromPath(entry.path().filename());
    if (name.starts_with("recipient list_EVM_") && name.ends_with("_结果.csv")) records.push_back(readFile(entry.path()));
  }
  ASSERT_EQ(records.size(), 1u) << "one result file beside the recipient file";
  EXPECT_TRUE(records[0].starts_with("\xEF\xBB\xBF序号,地址,数量,结果,交易ID,原因\r\n")) << records[0];
  for (const std::string& a : to) {
    EXPECT_NE(records[0].find("," + a + "," + amountText + ",成功,0x"), std::string::npos) << a;
  }
}

TEST_F(WineSend, TheDialogCancelledChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(startProgram(VELKOR_APP_PATH));
  ASSERT_NO_FATAL_FAILURE(waitForProgramWindow());
  // Something in the log first: one EVM wallet.
  ASSERT_NO_FATAL_FAILURE(typeInto(200, 54, "1"));
  ASSERT_NO_FATAL_FAILURE(click(298, 98));
  ASSERT_TRUE(poll(20s, [&] { return fs::exists(work_ / "EVM" / "私钥.txt"); }));
  ASSERT_NO_FATAL_FAILURE(rest());
  std::this_thread::sleep_for(500ms);
  const std::string before = panel();
  ASSERT_FALSE(before.empty());

  ASSERT_NO_FATAL_FAILURE(openDialog());
  xdotool("key Escape");
  ASSERT_NO_FATAL_FAILURE(waitDialogClosed());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(panel(), before) << "a cancelled dialog changed the path field or the log";
  screenshot("windows_dialog_cancelled.png");
  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
}

}  // namespace
}  // namespace velkor::testing
