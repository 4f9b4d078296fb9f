// The batch send end to end in the real window: velkor_e2e is the program
// built with its EVM endpoint on a fixed loopback port, where these tests start
// anvil. A key and an amount are typed, the recipient file is chosen through
// the GTK dialog, and Send pays every recipient, as the node's ledger shows;
// Stop in the middle of a long run leaves the later recipients unpaid. The
// screenshots stay in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "panel_window.h"
#include "wallet/key_check.h"

namespace velkor::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const BigInt amountWei("1000000000000000");

class SendWindow : public PanelWindow {
 protected:
  void SetUp() override {
    PanelWindow::SetUp();
    if (HasFatalFailure()) return;
    sender_ = addressFromEvmPriv(senderKey).value();
    anvil_ = std::make_unique<FixedPortPeer>(PeerProcess::anvil(FixedPortPeer::port()));
    node_ = std::make_unique<EvmLedger>(anvil_->url());
    node_->rpc("anvil_setBalance", json::array({sender_, "0x8ac7230489e80000"}));  // 10 ETH
  }
  void TearDown() override {
    node_.reset();
    anvil_.reset();
    PanelWindow::TearDown();
  }

  std::string sender_;
  std::unique_ptr<FixedPortPeer> anvil_;  // on the port compiled into velkor_e2e
  std::unique_ptr<EvmLedger> node_;
};

TEST_F(SendWindow, SendPaysEveryRecipientOfTheChosenFile) {
  const auto to = recipients(5);
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(to)));
  const std::string idle = sendButton();  // the caption "发送", not hovered
  ASSERT_FALSE(idle.empty());
  ASSERT_NO_FATAL_FAILURE(click(sendX + sendW / 2, sendY + sendH / 2));
  ASSERT_NO_FATAL_FAILURE(rest());

  const bool paid = poll(30s, [&] {
    for (const std::string& a : to)
      if (node_->balance(a) != amountWei) return false;
    return true;
  });
  // The caption reads "发送" again once the task has written its last line.
  const bool ended = poll(10s, [&] { return sendButton() == idle; });
  std::this_thread::sleep_for(200ms);
  screenshot("gui_send_window.png");
  ASSERT_TRUE(paid) << "not every recipient was paid " << amountText;
  EXPECT_TRUE(ended) << "the Send button never read 发送 again";
  EXPECT_EQ(node_->nonce(sender_), to.size()) << "one transaction per recipient, no more";
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
}

TEST_F(SendWindow, StopMidRunLeavesTheLaterRecipientsUnpaid) {
  const auto to = recipients(3000);
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(to)));
  const std::string idle = sendButton();
  ASSERT_FALSE(idle.empty());
  ASSERT_NO_FATAL_FAILURE(click(sendX + sendW / 2, sendY + sendH / 2));
  ASSERT_TRUE(poll(30s, [&] { return node_->nonce(sender_) >= 3; })) << "the run did not start";
  ASSERT_NO_FATAL_FAILURE(click(stopX, stopY));
  ASSERT_NO_FATAL_FAILURE(rest());
  const bool ended = poll(20s, [&] { return sendButton() == idle; });
  std::this_thread::sleep_for(200ms);
  screenshot("gui_send_window_stopped.png");
  ASSERT_TRUE(ended) << "the run did not end after Stop";
  // anvil mines a transaction after it answers: the last one accepted before
  // Stop may still be in its pool.
  EXPECT_TRUE(poll(10s, [&] { return node_->nonce(sender_) == node_->nonce(sender_, "pending"); }));

  const std::uint64_t sent = node_->nonce(sender_);
  ASSERT_LT(sent, to.size()) << "Stop did not stop the run";
  for (std::size_t i = 0; i < sent; ++i) EXPECT_EQ(node_->balance(to[i]), amountWei) << "recipient " << i;
  for (std::size_t i = sent; i < std::min<std::size_t>(sent + 20, to.size()); ++i)
    EXPECT_EQ(node_->balance(to[i]), 0) << "recipient " << i;
  EXPECT_EQ(node_->balance(to.back()), 0);
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
}

}  // namespace
}  // namespace velkor::testing
