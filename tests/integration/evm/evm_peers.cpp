#include "evm_peers.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "codec/hex.h"
#include "crypto/secp256k1.h"
#include "senders/evm/evm_quantity.h"
#include "senders/evm/evm_transaction.h"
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

std::uint64_t Anvil::latestNonce(const std::string& address) {
  return parseEvmQuantityUint64(rpc("eth_getTransactionCount", json::array({address, "latest"}))).value();
}

std::string Anvil::receiptStatus(const std::string& hash) {
  // The node mines right after it accepts a transaction, not before it answers.
  json receipt;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((receipt = rpc("eth_getTransactionReceipt", json::array({hash}))).is_null() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!receipt.is_object()) throw std::runtime_error("transaction not mined: " + hash);
  return receipt.value("status", "");
}

std::string Anvil::minedRawTransaction(const std::string& hash) {
  if (const std::string status = receiptStatus(hash); status != "0x1") {
    throw std::runtime_error("transaction not mined successfully: " + hash + " status " + status);
  }
  return rpc("eth_getRawTransactionByHash", json::array({hash})).get<std::string>();
}

std::string Anvil::sendForeignTransfer(int key, std::uint64_t nonce, const std::string& to, const BigInt& value) {
  Secp256k1PrivateKey bytes{};
  const Bytes decoded = hexDecode(testKeyHex(key)).value();
  std::copy(decoded.begin(), decoded.end(), bytes.begin());
  const BigInt gasPrice = parseEvmQuantity(rpc("eth_gasPrice")).value() * 2;
  const EvmLegacyTransfer tx{.nonce = nonce, .gasPrice = gasPrice, .to = *parseEvmAddress(to), .value = value};
  const auto signed_ = signEvmLegacyTransfer(tx, bytes, BigInt(anvilChainId)).value();
  return rpc("eth_sendRawTransaction", json::array({"0x" + hexEncode(signed_.encoding)})).get<std::string>();
}

ManualMining::ManualMining(int seconds) {
  Anvil::shared().rpc("evm_setAutomine", json::array({false}));
  if (seconds > 0) Anvil::shared().rpc("evm_setIntervalMining", json::array({seconds}));
}

ManualMining::~ManualMining() {
  Anvil::shared().rpc("evm_setIntervalMining", json::array({0}));
  Anvil::shared().rpc("evm_setAutomine", json::array({true}));
}

void ManualMining::mine() { Anvil::shared().rpc("evm_mine"); }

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
