// The peers of the EVM integration tests: a real node (anvil) and an
// independent decoder of signed transactions (ethers); replies no real node
// gives come from the fault peer (support/fault_peer.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/json_rpc.h"
#include "send/amount.h"
#include "support/fault_peer.h"
#include "support/peer_process.h"

namespace velkor::testing {

// Chain ID of the test node; above 2^16 so that v takes three bytes.
inline constexpr std::uint64_t anvilChainId = 1337420;

class Anvil {
 public:
  // One node for the whole test program, started on first use.
  static Anvil& shared();

  std::string url() const { return process_.url(); }
  // Calls the node; a failure throws, which fails the test.
  nlohmann::json rpc(const std::string& method, nlohmann::json params = nlohmann::json::array());
  void setBalance(const std::string& address, const BigInt& wei);
  BigInt balance(const std::string& address);
  std::uint64_t pendingNonce(const std::string& address);
  std::uint64_t latestNonce(const std::string& address);
  // Raw signed bytes of a transaction ("0x…") once it is mined, checking it succeeded.
  std::string minedRawTransaction(const std::string& hash);
  // The receipt's status ("0x1", "0x0"), waiting up to 10 s for it.
  std::string receiptStatus(const std::string& hash);
  // A transfer signed with test key `key` (testKeyHex), submitted outside any
  // sender under test, as another program with the same key would; its hash.
  std::string sendForeignTransfer(int key, std::uint64_t nonce, const std::string& to, const BigInt& value);

 private:
  Anvil();
  int port_;
  PeerProcess process_;
  std::unique_ptr<JsonRpcClient> client_;
};

// The shared node mines only when told (mine()), or every `seconds`, while
// this lives; then on arrival again.
class ManualMining {
 public:
  explicit ManualMining(int seconds = 0);
  ~ManualMining();
  ManualMining(const ManualMining&) = delete;
  ManualMining& operator=(const ManualMining&) = delete;
  void mine();
};

// ethers' reading of signed transactions (tests/peers/evm_decode_tx.mjs).
std::vector<nlohmann::json> decodeTransactions(const std::vector<std::string>& raw);

// A fixed private key per test, as 64 hex digits, and its lower-case address.
std::string testKeyHex(int n);
std::string testKeyAddress(int n);

BigInt ether(int whole);
std::string quantity(const BigInt& v);

}  // namespace velkor::testing
