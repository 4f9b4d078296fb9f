#include "evm_peers.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "codec/hex.h"
#include "crypto/secp256k1.h"
#include "senders/evm/evm_quantity.h"
#include "wallet/key_forms.h"

namespace velkor::testing {

using nlohmann::json;

Anvil& Anvil::shared() {
  static Anvil node;
  return node;
}

Anvil::Anvil()
    : port_(freePort()),
      process_(PeerProcess::anvil(port_, {"--chain-id", std::to_string(anvilChainId)}), port_),
      client_(std::move(JsonRpcClient::open(process_.url()).value())) {}

json Anvil::rpc(const std::string& method, json params) {
  auto r = client_->call(Context::background(), method, params);
  if (!r) throw std::runtime_error(method + ": " + r.error().message());
  return *r;
}

void Anvil::setBalance(const std::string& address, const BigInt& wei) {
  rpc("anvil_setBalance", json::array({address, quantity(wei)}));
}

BigInt Anvil::balance(const std::string& address) {
  return parseEvmQuantity(rpc("eth_getBalance", json::array({address, "latest"}))).value();
}

std::uint64_t Anvil::pendingNonce(const std::string& address) {
  return parseEvmQuantityUint64(rpc("eth_getTransactionCount", json::array({address, "pending"}))).value();
}

std::string Anvil::minedRawTransaction(const std::string& hash) {
  // The node mines right after it accepts a transaction, not before it answers.
  json receipt;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((receipt = rpc("eth_getTransactionReceipt", json::array({hash}))).is_null() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!receipt.is_object() || receipt.value("status", "") != "0x1") {
    throw std::runtime_error("transaction not mined successfully: " + hash + " " + receipt.dump());
  }
  return rpc("eth_getRawTransactionByHash", json::array({hash})).get<std::string>();
}

std::vector<json> decodeTransactions(const std::vector<std::string>& raw) {
  std::string cmd = std::string("cd '") + VELKOR_TEST_PEERS_DIR + "' && node evm_decode_tx.mjs";
  for (const auto& r : raw) cmd += " " + r;  // hex digits only
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run the decoder");
  std::string text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  if (::pclose(pipe) != 0) throw std::runtime_error("decoder failed: " + text);
  return json::parse(text).get<std::vector<json>>();
}

std::string testKeyHex(int n) {
  std::ostringstream s;
  s << std::hex;
  s.width(64);
  s.fill('0');
  s << (0x5eed0000 + n);
  return s.str();
}

std::string testKeyAddress(int n) {
  Secp256k1PrivateKey key{};
  const Bytes bytes = hexDecode(testKeyHex(n)).value();
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return "0x" + hexEncode(evmAddressBytes(secp256k1PublicKey(key).value()));
}

BigInt ether(int whole) { return BigInt(whole) * BigInt("1000000000000000000"); }

std::string quantity(const BigInt& v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

}  // namespace velkor::testing
