// The send panel's own endpoint in the real window. velkor_e2e's built-in EVM
// endpoint is a loopback port where these tests put a fault peer that only
// records what reaches it: once an endpoint is typed, nothing may. anvil runs
// on a port of its own behind a forwarding fault peer, whose record shows
// what the typed endpoint carried. The panel's text is read back through the
// clipboard (Ctrl+A, Ctrl+C in the output panel).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "batch/endpoint.h"
#include "panel_window.h"
#include "support/fault_peer.h"
#include "wallet/key_check.h"

namespace velkor::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const BigInt amountWei("1000000000000000");

// The JSON-RPC calls in a recorded request body (one, or a batch).
std::vector<json> calls(const json& request) {
  const json body = json::parse(request["body"].get<std::string>());
  return body.is_array() ? body.get<std::vector<json>>() : std::vector<json>{body};
}

class EndpointWindow : public PanelWindow {
 protected:
  void SetUp() override {
    PanelWindow::SetUp();
    if (HasFatalFailure()) return;
    builtIn_ = std::make_unique<FixedPortPeer>(PeerProcess::node("fault_peer.mjs", FixedPortPeer::port()));
    const int port = freePort();
    anvil_ = std::make_unique<PeerProcess>(PeerProcess::anvil(port), port);
    node_ = std::make_unique<EvmLedger>(anvil_->url());
    proxy_ = std::make_unique<FaultPeer>();
    proxy_->forward(anvil_->url());
    sender_ = addressFromEvmPriv(senderKey).value();
    node_->rpc("anvil_setBalance", json::array({sender_, "0x8ac7230489e80000"}));  // 10 ETH
  }
  void TearDown() override {
    proxy_.reset();
    node_.reset();
    anvil_.reset();
    builtIn_.reset();
    PanelWindow::TearDown();
  }

  json builtInRequests() const { return requestsSeenBy(builtIn_->url()); }
  json typedRequests() const { return requestsSeenBy(proxy_->url("")); }
  // Clicks Send; the log once its first line starts with `first`.
  std::string sendAndReadLog(const std::string& first) {
    click(sendX + sendW / 2, sendY + sendH / 2);
    std::string log;
    poll(15s, [&] { return (log = copyLog()).starts_with(first); });
    return log;
  }

  std::unique_ptr<FixedPortPeer> builtIn_;
  std::unique_ptr<PeerProcess> anvil_;
  std::unique_ptr<EvmLedger> node_;
  std::unique_ptr<FaultPeer> proxy_;
  std::string sender_;
};

TEST_F(EndpointWindow, ATypedEndpointCarriesThePreflightAndTheRunAndTheBuiltInOneHearsNothing) {
  const auto to = recipients(3);
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(to)));
  const std::string key = "SECRET-KEY-771";
  ASSERT_NO_FATAL_FAILURE(replaceText(endpointX, endpointY, proxy_->url("/?apikey=" + key)));
  // Sol gets a text of its own; back on EVM, the EVM text is there again.
  ASSERT_NO_FATAL_FAILURE(click(chainSolX, chainY));
  ASSERT_NO_FATAL_FAILURE(replaceText(endpointX, endpointY, "https://sol.example.org"));
  ASSERT_NO_FATAL_FAILURE(click(chainEvmX, chainY));
  ASSERT_NO_FATAL_FAILURE(rest());
  const std::string idle = sendButton();
  ASSERT_NO_FATAL_FAILURE(click(sendX + sendW / 2, sendY + sendH / 2));
  ASSERT_NO_FATAL_FAILURE(rest());

  const bool paid = poll(30s, [&] {
    for (const std::string& a : to)
      if (node_->balance(a) != amountWei) return false;
    return true;
  });
  const bool ended = poll(10s, [&] { return sendButton() == idle; });
  std::this_thread::sleep_for(200ms);
  screenshot("gui_endpoint_window.png");
  ASSERT_TRUE(paid) << "not every recipient was paid through the typed endpoint";
  EXPECT_TRUE(ended) << "the Send button never read 发送 again";
  EXPECT_EQ(node_->nonce(sender_), to.size());

  std::set<std::string> methods, raw;
  for (const json& request : typedRequests()) {
    EXPECT_EQ(request["url"], "/?apikey=" + key) << "the endpoint is used as typed, query included";
    for (const json& call : calls(request)) {
      methods.insert(call["method"].get<std::string>());
      if (call["method"] == "eth_sendRawTransaction") raw.insert(call["params"][0].get<std::string>());
    }
  }
  EXPECT_TRUE(methods.contains("eth_chainId") && methods.contains("eth_getBalance")) << "the preflight went elsewhere";
  EXPECT_EQ(raw.size(), to.size()) << "the run went elsewhere";
  EXPECT_EQ(builtInRequests(), json::array()) << "a request reached the built-in endpoint";

  const std::string log = copyLog();
  EXPECT_NE(log.find("\nRPC：" + proxy_->url("") + "，链 ID：31337\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(key), std::string::npos) << log;
  // The run's result file, beside the recipient file, holds nothing of the endpoint.
  std::string record;
  for (const auto& entry : std::filesystem::directory_iterator(work_)) {
    if (entry.path().filename().u8string().ends_with(u8"_结果.csv")) record = readFile(entry.path());
  }
  EXPECT_NE(record.find(",成功,0x"), std::string::npos) << record;
  EXPECT_EQ(record.find(key), std::string::npos) << record;
  EXPECT_EQ(record.find("apikey"), std::string::npos) << record;
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
  for (const char* f : {"stdout.txt", "stderr.txt"})
    EXPECT_EQ(readFile(work_ / f).find(key), std::string::npos) << "the endpoint's key reached " << f;
}

TEST_F(EndpointWindow, ARefusedEndpointMakesNoRequestAndIsNeverQuoted) {
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(recipients(2))));
  const std::string node = proxy_->url("");
  const std::string port = node.substr(node.rfind(':') + 1);
  // Each would reach the forwarding peer if it were let through: 0.0.0.0
  // connects to this machine, though it is none of the three loopback names.
  for (const std::string& typed : {"http://0.0.0.0:" + port + "/KEY-IN-PATH-552",
                                  "ftp://127.0.0.1:" + port + "/KEY-IN-PATH-552", std::string("KEY-IN-PATH-552 not a URL")}) {
    SCOPED_TRACE(typed);
    ASSERT_NO_FATAL_FAILURE(replaceText(endpointX, endpointY, typed));
    const std::string log = sendAndReadLog("发送前预检失败：");
    EXPECT_EQ(log, "发送前预检失败：" + std::string(endpointRefused));
  }
  screenshot("gui_endpoint_refused.png");
  EXPECT_EQ(typedRequests(), json::array());
  EXPECT_EQ(builtInRequests(), json::array());
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
}

// An accepted endpoint whose node fails: the error names the node by scheme,
// host and port only, never the key in the path.
TEST_F(EndpointWindow, AnErrorOfTheTypedNodeNeverShowsThePath) {
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(recipients(2))));
  ASSERT_NO_FATAL_FAILURE(replaceText(endpointX, endpointY, proxy_->url("/KEY-IN-PATH-552")));  // anvil: 404
  const std::string log = sendAndReadLog("发送前预检失败：");
  EXPECT_TRUE(log.starts_with("发送前预检失败：")) << log;
  EXPECT_NE(log.find(proxy_->url("")), std::string::npos) << "the node is named: " << log;
  EXPECT_EQ(log.find("KEY-IN-PATH-552"), std::string::npos) << log;
  const json seen = typedRequests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0]["url"], "/KEY-IN-PATH-552");
  EXPECT_EQ(builtInRequests(), json::array());
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
}

}  // namespace
}  // namespace velkor::testing
