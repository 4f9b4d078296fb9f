// anvil, the real EVM node the batch tests send to, and what they read back from it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/json_rpc.h"
#include "send/amount.h"
#include "support/peer_process.h"

namespace velkor::testing {

// anvil's first development account.
inline const std::string devKey = "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";
inline const std::string devAddress = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
inline const BigInt ether("1000000000000000000");

// `count` fresh addresses, distinct per `series` so tests on one node never share one.
inline std::vector<std::string> evmRecipients(int series, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "0x%08x%032x", 0xba7c0000 + series, i + 1);
    out.push_back(buf);
  }
  return out;
}

inline std::string quantity(const BigInt& v) { return "0x" + v.str(0, std::ios_base::hex); }

class AnvilNode {
 public:
  AnvilNode() : port_(freePort()), process_(PeerProcess::anvil(port_), port_), rpc_(JsonRpcClient::open(url()).value()) {}

  std::string url() const { return process_.url(); }

  nlohmann::json call(const std::string& method, const nlohmann::json& params) {
    auto r = rpc_->call(Context::background(), method, params);
    EXPECT_TRUE(r.has_value()) << method << ": " << r.error().message();
    return r ? *r : nlohmann::json();
  }
  // anvil mines a submitted transaction after answering, and checks funds
  // against the last block: wait until `from` has nothing pending.
  void waitMined(const std::string& from) {
    for (int i = 0; i < 1000; ++i) {
      if (call("eth_getTransactionCount", {from, "latest"}) == call("eth_getTransactionCount", {from, "pending"})) return;
      Context::background().sleepFor(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "transactions of " << from << " still pending";
  }
  BigInt balanceOf(const std::string& address) {
    return BigInt(call("eth_getBalance", {address, "latest"}).get<std::string>());
  }
  void setBalance(const std::string& address, const BigInt& wei) { call("anvil_setBalance", {address, quantity(wei)}); }

 private:
  int port_;
  PeerProcess process_;
  std::unique_ptr<JsonRpcClient> rpc_;
};

}  // namespace velkor::testing
