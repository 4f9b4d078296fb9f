// EVM batch send speed against a local anvil (automine), end to end: from the
// press of Send to the completion line, the preflight included, 1,000
// recipients through the real factory, sender and send engine. Each against a
// floor measured in the same run, through the same endpoint.
//   held_50ms  every request held 50 ms by the fault peer in forward mode, as a
//              distant endpoint holds it. Target: at most 8 s. Floor: what a
//              window of 16 transfers takes at least, 16 threads on reused
//              curl handles each sending the next transfer's bytes (signed
//              beforehand) and asking for its receipt until it is there.
//   direct     straight to anvil. Target: no slower than the sender that
//              reported a transfer once the node took it (a gas price read
//              and a submission in series: 770-998 transfers/s). Floor: the
//              bytes of every transfer, signed beforehand, submitted one after
//              another on one reused handle, none waited for.
// Every recipient must be paid once: the completion line must say so and the
// node's nonce must have moved by exactly 1,000 for the send and the floor.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_runner.h"
#include "batch/preflight_run.h"
#include "codec/hex.h"
#include "net/json_rpc.h"
#include "senders/evm/evm_quantity.h"
#include "senders/evm/evm_sender.h"
#include "senders/evm/evm_transaction.h"
#include "support/fault_peer.h"
#include "support/peer_process.h"

namespace {

namespace fs = std::filesystem;
using namespace velkor;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kRecipients = 1000;

std::string quantity(const BigInt& v) { return "0x" + v.str(0, std::ios_base::hex); }

std::string keyHex(int n) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%064x", 0xbe4c0000 + n);
  return buf;
}

Secp256k1PrivateKey keyBytes(int n) {
  Secp256k1PrivateKey k{};
  const Bytes b = hexDecode(keyHex(n)).value();
  std::copy(b.begin(), b.end(), k.begin());
  return k;
}

std::string address(int n) { return "0x" + hexEncode(evmAddressBytes(secp256k1PublicKey(keyBytes(n)).value())); }

// Recipients distinct per series, so runs on one node never pay one twice.
std::string recipient(int series, int i) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "0x%08x%032x", 0xee000000 + series, i + 1);
  return buf;
}

class RecipientFile {
 public:
  explicit RecipientFile(int series)
      : path_(fs::temp_directory_path() /
              ("velkor_bench_evm_" + std::to_string(::getpid()) + "_" + std::to_string(series) + ".txt")) {
    std::ofstream out(path_, std::ios::binary);
    for (int i = 0; i < kRecipients; ++i) out << recipient(series, i) << "\n";
  }
  ~RecipientFile() { fs::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

struct Node {
  Node() : port(testing::freePort()), anvil(testing::PeerProcess::anvil(port), port), rpc(JsonRpcClient::open(anvil.url()).value()) {}
  json call(const std::string& method, const json& params) { return rpc->call(Context::background(), method, params).value(); }
  std::uint64_t nonce(const std::string& who) {
    return parseEvmQuantityUint64(call("eth_getTransactionCount", json::array({who, "pending"}))).value();
  }
  int port;
  testing::PeerProcess anvil;
  std::unique_ptr<JsonRpcClient> rpc;
};

// One press of Send: the preflight, then the run to its last line. Returns
// the error text, empty when every recipient was reported paid.
std::string pressSend(const std::string& url, int key, int series, Clock::duration& took) {
  RecipientFile file(series);
  BatchSendRequest req;
  req.Chain = ChainEVM;
  req.RPCURL = url;
  req.PrivateKey = keyHex(key);
  req.AddressFile = file.path();
  req.Amount = "0.001";
  std::string last;
  const auto t0 = Clock::now();
  auto preflight = buildPreflightSummary(Context::background(), req);
  if (!preflight) return "preflight: " + preflight.error().message();
  if (!preflight->enough) return "preflight: " + preflight->text;
  auto run = RunBatchSend(Context::background(), req, [&](const std::string& line) { last = line; });
  took = Clock::now() - t0;
  if (!run) return "run: " + run.error().message() + " / " + last;
  const std::string done = "发送完成：成功 " + std::to_string(kRecipients) + "，失败 0";
  return last == done ? std::string() : "last line: " + last;
}

void fund(Node& node, int key) {
  node.call("anvil_setBalance", json::array({address(key), quantity(BigInt("1000000000000000000000"))}));
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One reused curl handle, requests one after another.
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
  // The reply's "result"; throws on anything else.
  json post(const std::string& method, const json& params) {
    reply_.clear();
    const std::string body = json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}}.dump();
    curl_easy_setopt(h_, CURLOPT_POSTFIELDS, body.c_str());
    const json reply = curl_easy_perform(h_) == CURLE_OK ? json::parse(reply_, nullptr, false) : json();
    if (!reply.is_object() || !reply.contains("result")) throw std::runtime_error("bare loop: " + reply_);
    return reply["result"];
  }

 private:
  CURL* h_;
  curl_slist* headers_ = nullptr;
  std::string reply_;
};

std::vector<std::string> signedTransfers(Node& node, int key, int series) {
  const BigInt chainId = parseEvmQuantity(node.call("eth_chainId", json::array())).value();
  const BigInt gasPrice = parseEvmQuantity(node.call("eth_gasPrice", json::array())).value() * 2;
  std::vector<std::string> raw;
  for (int i = 0; i < kRecipients; ++i) {
    const EvmLegacyTransfer tx{.nonce = static_cast<std::uint64_t>(i), .gasPrice = gasPrice,
                               .to = *parseEvmAddress(recipient(series, i)), .value = BigInt("1000000000000000")};
    raw.push_back("0x" + hexEncode(signEvmLegacyTransfer(tx, keyBytes(key), chainId).value().encoding));
  }
  return raw;
}

Clock::duration windowFloor(const std::vector<std::string>& raw, const std::string& url) {
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  const auto t0 = Clock::now();
  std::vector<std::thread> window;
  for (std::size_t t = 0; t < evmAccountSlots; ++t) {
    window.emplace_back([&] {
      BareLoop bare(url);
      try {
        for (std::size_t i; (i = next++) < raw.size();) {
          const json hash = bare.post("eth_sendRawTransaction", json::array({raw[i]}));
          while (bare.post("eth_getTransactionReceipt", json::array({hash})).is_null()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
      } catch (const std::exception&) {
        failed = true;
      }
    });
  }
  for (auto& t : window) t.join();
  if (failed) throw std::runtime_error("a floor transfer failed");
  return Clock::now() - t0;
}

Clock::duration submissionFloor(const std::vector<std::string>& raw, const std::string& url) {
  BareLoop bare(url);
  const auto t0 = Clock::now();
  for (const auto& bytes : raw) bare.post("eth_sendRawTransaction", json::array({bytes}));
  return Clock::now() - t0;
}

using Floor = Clock::duration (*)(const std::vector<std::string>& raw, const std::string& url);

// One press of Send through an endpoint that holds each request `holdMs`,
// then the floor through the same endpoint.
void BM_EvmSend(benchmark::State& state, int holdMs, Floor measureFloor) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Node node;
  testing::FaultPeer proxy;
  proxy.forward(node.anvil.url(), {.delayMs = holdMs});
  const std::string url = holdMs > 0 ? proxy.url("/") : node.anvil.url();
  const int sendKey = 1, floorKey = 2;
  for (int key : {sendKey, floorKey}) fund(node, key);
  const auto raw = signedTransfers(node, floorKey, floorKey);
  for (auto _ : state) {
    Clock::duration took{};
    if (auto failure = pressSend(url, sendKey, sendKey, took); !failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    const double seconds = std::chrono::duration<double>(took).count();
    const double floor = std::chrono::duration<double>(measureFloor(raw, url)).count();
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["transfers_per_s"] = kRecipients / seconds;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = floor / seconds;  // the send's rate over the floor's
  }
  for (int key : {sendKey, floorKey}) {
    if (node.nonce(address(key)) != kRecipients) state.SkipWithError("a nonce did not move by 1,000");
  }
}
BENCHMARK_CAPTURE(BM_EvmSend, held_50ms, 50, windowFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_EvmSend, direct, 0, submissionFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
