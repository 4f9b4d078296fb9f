// Sui batch send speed: 1,000 recipients from the preflight to the completion
// line, through the factory's sender and RunBatchSend, against the GraphQL peer
// (tests/peers/sui_peer.mjs) behind the fault peer's forwarding proxy, which
// holds every request `delay_ms` as a distant endpoint would. Afterwards every
// recipient's balance is read back through the peer. Target with 50 ms: at
// most 3 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "batch/preflight_run.h"
#include "batch/sender_factory.h"
#include "net/http_client.h"
#include "support/fault_peer.h"
#include "support/peer_process.h"

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kRecipients = 1000;
constexpr std::uint64_t kAmount = 1'000'000;  // MIST per recipient
constexpr std::uint64_t kCoin = 10'000'000'000'000;  // 10,000 SUI: pays any budget
const std::string kKey = "0x" + std::string(64, '7');

std::string recipient(int i) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "0x%056x%08x", 0xbe, i + 1);
  return buf;
}

class SuiPeer {
 public:
  SuiPeer() : port_(testing::freePort()), process_(testing::PeerProcess::node("sui_peer.mjs", port_), port_) {}
  std::string url() const { return process_.url("/graphql"); }
  json control(const json& message) {
    HttpRequest req{.method = "POST", .url = process_.url("/__control"), .body = message.dump()};
    req.headers = {{"Content-Type", "application/json"}};
    return json::parse(http_.send(Context::background(), req).value().body);
  }

 private:
  int port_;
  testing::PeerProcess process_;
  HttpClient http_;
};

// The recipient file, removed at the end.
struct RecipientFile {
  RecipientFile() : path(std::filesystem::temp_directory_path() / "velkor_sui_bench_recipients.txt") {
    std::ofstream out(path);
    for (int i = 0; i < kRecipients; ++i) out << recipient(i) << "\n";
  }
  ~RecipientFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

void BM_SuiSend(benchmark::State& state) {
  SuiPeer peer;
  testing::FaultPeer proxy;
  proxy.forward(peer.url(), {.delayMs = static_cast<int>(state.range(0))});
  const RecipientFile file;

  BatchSendRequest req;
  req.Chain = ChainSui;
  req.RPCURL = proxy.url("/graphql");
  req.PrivateKey = kKey;
  req.AddressFile = file.path.string();
  req.Amount = "0.001";
  req.SuiObjectID = "0x1";
  const std::string sender = CreateTransferSender(req).value()->SenderAddress();

  for (auto _ : state) {
    peer.control({{"op", "reset"}, {"gasPrice", 1000}});
    req.SuiObjectID = peer.control({{"op", "mint"}, {"owner", sender}, {"balance", std::to_string(kCoin)}})["id"];
    std::string last;
    const auto t0 = Clock::now();
    auto preflight = buildPreflightSummary(Context::background(), req);
    if (!preflight || !preflight->enough) {
      state.SkipWithError(preflight ? preflight->text.c_str() : preflight.error().message().c_str());
      return;
    }
    auto run = RunBatchSend(Context::background(), req, [&](const std::string& line) { last = line; });
    const auto elapsed = Clock::now() - t0;
    if (!run || last != "发送完成：成功 " + std::to_string(kRecipients) + "，失败 0") {
      state.SkipWithError(("run did not complete: " + last).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());

    const json peerState = peer.control({{"op", "state"}});
    for (int i = 0; i < kRecipients; ++i) {
      if (peerState["balances"].value(recipient(i), "") != std::to_string(kAmount)) {
        state.SkipWithError(("recipient not paid exactly once: " + recipient(i)).c_str());
        return;
      }
    }
    state.counters["executions"] = peerState["executions"].get<double>();
    state.counters["requests"] = peerState["queries"].get<double>();
  }
}
BENCHMARK(BM_SuiSend)->ArgName("delay_ms")->Arg(0)->Arg(50)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
