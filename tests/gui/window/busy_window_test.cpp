// The window keeps drawing while work goes on behind it, in velkor_e2e against
// a fault peer on its EVM port: a preflight held up by a slow balance reply, a
// second Send during a run, closing the window mid-preflight, and a large
// wallet generation whose figure moves while Send is refused. Screenshots stay
// in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "panel_window.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int countEditorX = 200, countEditorY = 54, evmButtonX = 298, buttonsY = 98;

class BusyWindow : public PanelWindow {
 protected:
  void SetUp() override {
    PanelWindow::SetUp();
    if (HasFatalFailure()) return;
    peer_ = std::make_unique<FixedPortPeer>(PeerProcess::node("fault_peer.mjs", FixedPortPeer::port()));
  }
  void TearDown() override {
    peer_.reset();
    PanelWindow::TearDown();
  }

  // An EVM node whose balance reply comes after `balanceMs` and whose
  // transaction submission never answers. Forgets the requests seen so far.
  void node(int balanceMs) {
    const json balance = {{"mode", "rpc"}, {"replies", {{"eth_getBalance", "0x8ac7230489e80000"}}}};
    const json replies = {
        {"eth_chainId", "0x7a69"},
        {"eth_getTransactionCount", "0x0"},
        {"eth_gasPrice", "0x3b9aca00"},
        {"eth_getBalance", {{"__fault", {{"mode", "delay"}, {"ms", balanceMs}, {"then", balance}}}}},
        {"eth_sendRawTransaction", {{"__fault", {{"mode", "hang"}}}}},
    };
    auto r = http_.send(Context::background(),
                        {.method = "POST", .url = peer_->url("/__fault"), .body = json{{"mode", "rpc"}, {"replies", replies}}.dump()});
    ASSERT_TRUE(r) << r.error().message();
  }
  // The JSON-RPC methods the node was asked since the last node().
  std::vector<std::string> methods() {
    auto r = http_.send(Context::background(), {.method = "GET", .url = peer_->url("/__requests")});
    if (!r) return {"<peer unreachable: " + r.error().message() + ">"};
    std::vector<std::string> out;
    for (const json& request : json::parse(r->body))
      out.push_back(json::parse(request.at("body").get<std::string>()).value("method", ""));
    return out;
  }
  bool asked(const std::string& method) {
    const auto m = methods();
    return std::find(m.begin(), m.end(), method) != m.end();
  }
  void clickSend() { ASSERT_NO_FATAL_FAILURE(click(sendX + sendW / 2, sendY + sendH / 2)); }
  std::string stopButton() const { return display_->capture(stopX - 25, stopY - 8, 50, 16); }

  std::unique_ptr<FixedPortPeer> peer_;
  HttpClient http_;
};

TEST_F(BusyWindow, ASlowPreflightKeepsTheWindowDrawingAndStopOrCloseEndsIt) {
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(recipients(3))));
  const std::string idle = sendButton();
  ASSERT_FALSE(idle.empty());

  // Stop while the node holds the balance reply back.
  constexpr auto balanceDelay = 6s;
  ASSERT_NO_FATAL_FAILURE(node(6000));
  const std::string logBefore = logPanel();
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(clickSend());
  ASSERT_NO_FATAL_FAILURE(rest());
  ASSERT_TRUE(poll(5s, [&] { return asked("eth_getBalance"); })) << "the preflight never asked for the balance";
  EXPECT_TRUE(poll(2s, [&] { return logPanel() != logBefore; })) << "no frame showed the preflight's waiting line";
  EXPECT_NE(sendButton(), idle) << "the Send button should read 发送中... during the preflight";
  // Input still gets frames: the Stop button lights up under the pointer.
  const std::string stopAtRest = stopButton();
  xdotool("mousemove " + std::to_string(stopX) + " " + std::to_string(stopY) + " sleep 0.3");
  EXPECT_NE(stopButton(), stopAtRest) << "no frame answered the pointer while the preflight waited";
  screenshot("gui_busy_preflight.png");
  ASSERT_LT(std::chrono::steady_clock::now() - sent, balanceDelay) << "the machine was too slow to test Stop in the preflight";
  xdotool("click 1");
  EXPECT_TRUE(poll(1s, [&] { return sendButton() == idle; })) << "Stop did not end the preflight within a second";
  // Past the moment the balance would have come: still nothing submitted.
  std::this_thread::sleep_until(sent + balanceDelay + 1s);
  EXPECT_FALSE(asked("eth_sendRawTransaction"));
  ASSERT_NO_FATAL_FAILURE(rest());

  // A preflight that passes starts the run; a second Send during the run asks
  // the node nothing.
  ASSERT_NO_FATAL_FAILURE(node(2000));
  ASSERT_NO_FATAL_FAILURE(clickSend());
  ASSERT_NO_FATAL_FAILURE(rest());
  ASSERT_TRUE(poll(15s, [&] { return asked("eth_sendRawTransaction"); })) << "the run did not start after the preflight";
  const auto before = methods();
  ASSERT_NO_FATAL_FAILURE(clickSend());
  ASSERT_NO_FATAL_FAILURE(rest());
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(methods(), before) << "the second Send reached the node";
  // The node never answered the submissions: a first Stop waits for their
  // outcome on the chain, a second gives up on it and ends the run.
  ASSERT_NO_FATAL_FAILURE(click(stopX, stopY));
  ASSERT_NO_FATAL_FAILURE(rest());
  ASSERT_NO_FATAL_FAILURE(click(stopX, stopY));
  ASSERT_NO_FATAL_FAILURE(rest());
  EXPECT_TRUE(poll(5s, [&] { return sendButton() == idle; })) << "a second Stop did not end the run";

  // Closing the window in the preflight ends the program at once.
  ASSERT_NO_FATAL_FAILURE(node(6000));
  ASSERT_NO_FATAL_FAILURE(clickSend());
  ASSERT_TRUE(poll(5s, [&] { return asked("eth_getBalance"); }));
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit(2s));
  EXPECT_FALSE(asked("eth_sendRawTransaction"));
}

TEST_F(BusyWindow, ALargeGenerationShowsAMovingFigureAndRefusesSend) {
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(recipients(3))));
  ASSERT_NO_FATAL_FAILURE(node(0));
  const std::string idle = sendButton();
  // A few seconds of work on this machine's cores, at most the million that
  // the benchmark checks for memory.
  const int count = static_cast<int>(std::min(1'000'000u, 200'000u * std::max(2u, std::thread::hardware_concurrency())));
  ASSERT_NO_FATAL_FAILURE(typeInto(countEditorX, countEditorY, std::to_string(count)));
  const fs::path last = work_ / "EVM" / "地址+私钥.txt";  // the last of the three files written
  const std::string logBefore = logPanel();
  ASSERT_NO_FATAL_FAILURE(click(evmButtonX, buttonsY));
  ASSERT_NO_FATAL_FAILURE(rest());
  ASSERT_TRUE(poll(5s, [&] { return logPanel() != logBefore; })) << "no frame showed the waiting line";
  const std::string first = logPanel();

  ASSERT_NO_FATAL_FAILURE(clickSend());
  ASSERT_FALSE(fs::exists(last)) << "the generation ended before Send was clicked; raise the count";
  ASSERT_NO_FATAL_FAILURE(rest());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(methods(), std::vector<std::string>{}) << "Send started during the generation";
  EXPECT_EQ(sendButton(), idle);

  EXPECT_TRUE(poll(5s, [&] { return logPanel() != first; })) << "the progress figure did not move";
  EXPECT_FALSE(fs::exists(last)) << "the figure must move while the run goes on; raise the count";
  screenshot("gui_busy_generation.png");

  ASSERT_TRUE(poll(180s, [&] { return fs::exists(last); })) << "the generation did not finish";
  EXPECT_TRUE(poll(30s, [&] {
    std::this_thread::sleep_for(300ms);
    return splitLines(readFile(last)).size() == static_cast<std::size_t>(count);
  }));
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
}

}  // namespace
}  // namespace velkor::testing
