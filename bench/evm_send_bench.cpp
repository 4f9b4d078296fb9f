// EVM send speed against a local anvil: 500 transfers through
// EVMTransferSender::Send (eth_gasPrice, signing, eth_sendRawTransaction) and,
// in the same run, the floor: the same two JSON-RPC requests per transfer
// through a bare libcurl loop on one reused handle, with the transactions
// signed beforehand. The two are interleaved in ten rounds, in alternating
// order, so that the node's growing chain and its warm-up weigh on both alike;
// ratio is the median of the rounds' send/bare ratios. Target: ratio at least
// 0.9 (connection reuse, no per-call set-up).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/hex.h"
#include "net/json_rpc.h"
#include "senders/evm/evm_quantity.h"
#include "senders/evm/evm_sender.h"
#include "senders/evm/evm_transaction.h"
#include "support/peer_process.h"

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kTransfers = 500;
constexpr int kRounds = 10;

std::string quantity(const BigInt& v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::string keyHex(int n) {
  std::ostringstream s;
  s << std::hex;
  s.width(64);
  s.fill('0');
  s << (0xbe4c0000 + n);
  return s.str();
}

Secp256k1PrivateKey keyBytes(int n) {
  Secp256k1PrivateKey k{};
  const Bytes b = hexDecode(keyHex(n)).value();
  std::copy(b.begin(), b.end(), k.begin());
  return k;
}

std::string address(int n) { return "0x" + hexEncode(evmAddressBytes(secp256k1PublicKey(keyBytes(n)).value())); }

std::string recipient(int i) {
  std::ostringstream s;
  s << "0x" << std::hex;
  s.width(40);
  s.fill('0');
  s << (0xee0000 + i);
  return s.str();
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The floor: one reused curl handle, two POSTs per transfer, a check that
// each reply carries a result.
class BareLoop {
 public:
  explicit BareLoop(const std::string& url) : h_(curl_easy_init()) {
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &reply_);
  }
  ~BareLoop() {
    curl_easy_cleanup(h_);
    curl_slist_free_all(headers_);
  }
  void post(const std::string& body) {
    reply_.clear();
    curl_easy_setopt(h_, CURLOPT_POSTFIELDS, body.c_str());
    if (curl_easy_perform(h_) != CURLE_OK || reply_.find("\"result\"") == std::string::npos) {
      throw std::runtime_error("bare loop request failed: " + reply_);
    }
  }

 private:
  CURL* h_;
  curl_slist* headers_ = nullptr;
  std::string reply_;
};

void BM_EvmSend(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int anvilPort = testing::freePort();
  const testing::PeerProcess anvil(testing::PeerProcess::anvil(anvilPort), anvilPort);
  auto rpc = JsonRpcClient::open(anvil.url()).value();
  auto call = [&](const char* method, json params) { return rpc->call(Context::background(), method, params).value(); };
  const BigInt amount("1000000000000000");
  for (int n : {1, 2}) call("anvil_setBalance", json::array({address(n), quantity(BigInt("1000000000000000000000"))}));

  // The floor's transactions, signed up front at today's price; the base fee
  // only falls while blocks stay this small, so the price stays good.
  const BigInt chainId = parseEvmQuantity(call("eth_chainId", json::array())).value();
  const BigInt gasPrice = parseEvmQuantity(call("eth_gasPrice", json::array())).value() * 2;
  std::vector<std::string> bareBodies;
  for (int i = 0; i < kTransfers; ++i) {
    const EvmLegacyTransfer tx{.nonce = static_cast<std::uint64_t>(i), .gasPrice = gasPrice,
                               .to = *parseEvmAddress(recipient(i)), .value = amount};
    const auto signed_ = signEvmLegacyTransfer(tx, keyBytes(1), chainId).value();
    bareBodies.push_back(json{{"jsonrpc", "2.0"}, {"id", i}, {"method", "eth_sendRawTransaction"},
                              {"params", json::array({"0x" + hexEncode(signed_.encoding)})}}.dump());
  }
  const std::string gasBody = R"({"jsonrpc":"2.0","id":0,"method":"eth_gasPrice","params":[]})";

  for (auto _ : state) {
    BareLoop bare(anvil.url());
    auto sender = NewEVMTransferSender(anvil.url(), keyHex(2), amount).value();
    Clock::duration bareTime{}, sendTime{};
    std::vector<double> roundRatios;
    // Rounds of 50 transfers each way, in alternating order, so that neither
    // loop always runs first and a moment of host noise spoils one round, not
    // the figure.
    for (int round = 0; round < kRounds; ++round) {
      const int from = round * kTransfers / kRounds, to = (round + 1) * kTransfers / kRounds;
      Clock::duration bareRound{}, sendRound{};
      auto runBare = [&] {
        const auto t0 = Clock::now();
        for (int i = from; i < to; ++i) {
          bare.post(gasBody);
          bare.post(bareBodies[i]);
        }
        bareRound = Clock::now() - t0;
      };
      auto runSend = [&] {
        const auto t0 = Clock::now();
        for (int i = from; i < to; ++i) {
          if (auto r = sender->Send(Context::background(), recipient(i)); !r) return r.error().message();
        }
        sendRound = Clock::now() - t0;
        return std::string();
      };
      std::string failure;
      if (round % 2 == 0) {
        runBare();
        failure = runSend();
      } else {
        failure = runSend();
        runBare();
      }
      if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
      }
      bareTime += bareRound;
      sendTime += sendRound;
      roundRatios.push_back(std::chrono::duration<double>(bareRound) / std::chrono::duration<double>(sendRound));
    }
    std::ranges::sort(roundRatios);
    const double bareRate = kTransfers / std::chrono::duration<double>(bareTime).count();
    const double sendRate = kTransfers / std::chrono::duration<double>(sendTime).count();
    state.SetIterationTime(std::chrono::duration<double>(sendTime).count());
    state.counters["send_per_s"] = sendRate;
    state.counters["bare_per_s"] = bareRate;
    state.counters["ratio"] = (roundRatios[kRounds / 2 - 1] + roundRatios[kRounds / 2]) / 2;  // median of the rounds
  }
  // Every transfer of both loops was accepted by the node.
  if (parseEvmQuantityUint64(call("eth_getTransactionCount", json::array({address(2), "pending"}))).value() !=
      kTransfers) {
    state.SkipWithError("the sender's transfers did not all reach the node");
  }
}
BENCHMARK(BM_EvmSend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
